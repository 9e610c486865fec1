#pragma once

#include "scene/Keyframe.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

// A loop of keyframes driven by time. `mValue` runs from each keyframe's value to the next one's
// over the first one's duration, and from the last keyframe back to the first. A single keyframe
// does not loop but accumulates: every period adds its value once more (endless travel or spin).
// Users read `mValue` after `update`; the level loader writes `mTime` (a start offset, negative
// for a delay), `mSpeed` and `mName` directly.
class Animation {
  public:
    Animation() = default;
    // An independent copy for another user: fresh copies of the keyframes (added in order), the
    // source's time and factor, the name with " copy" appended, speed 1 and value (0, 0, 0).
    Animation(const Animation& source);
    Animation& operator=(const Animation&) = delete;

    // Appends a keyframe (shared, not copied) and adds its duration to the total.
    virtual void addKeyframe(std::shared_ptr<Keyframe> keyframe);
    // Advances by `seconds` times the speed and recomputes `mValue`. An animation without
    // keyframes or with a zero total duration logs once and keeps its value. The work of one
    // update is bounded whatever the time, speed and durations; a time that is not a finite
    // number restarts the current keyframe, and accumulated values stay within the float range.
    virtual void update(float seconds);
    virtual ~Animation() = default;

    // Scales the keyframe values so that they are the values as added times `factor`,
    // whatever factor was set before.
    void setFactor(const glm::vec3& factor);

    std::string mName;
    std::vector<std::shared_ptr<Keyframe>> mKeyframes;
    std::shared_ptr<Keyframe> mCurrent; // keyframe the value runs from
    std::shared_ptr<Keyframe> mNext;    // keyframe the value runs to
    int mIndex = 0;                     // position of mNext in mKeyframes
    float mTime = 0.0f;                 // seconds spent in mCurrent
    float mDuration = 0.0f;             // duration of mCurrent
    float mTotal = 0.0f;                // sum of all durations
    glm::vec3 mValue{0.0f};
    glm::vec3 mFactor{1.0f};
    float mSpeed = 1.0f;

  private:
    // Start of each keyframe within the loop and the loop's length, summed in double precision
    // as the keyframes are added.
    std::vector<double> mStarts;
    double mLoopLength = 0.0;

    void advanceLoop();
    // Puts the current keyframe and `mTime` where `time`, counted from the start of the
    // keyframe before `nextIndex`, falls in the loop: found by its remainder in double precision
    // instead of keyframe by keyframe.
    void seekLoop(int nextIndex, float time);
    // Returns false when the only keyframe cannot run (zero duration).
    bool advanceSingle();
};
