#pragma once

#include "scene/Animation.h"

#include <glm/glm.hpp>
#include <memory>

// An animation driven by a position instead of time: the progress is how far the position has
// come along the segment from `mMin` (0) to `mMax` (1), and `mValue` runs from the first
// keyframe's value to the second's by that progress. Objects feed it the player's position.
class ExplicitAnimation : public Animation {
  public:
    // Segment from (0, 0, 0) to (1, 1, 1), no keyframes.
    ExplicitAnimation();
    // An independent copy: keyframe copies, time, factor, points, segment, planes and progress of
    // the source; empty name, speed 1, value (0, 0, 0).
    ExplicitAnimation(const ExplicitAnimation& source);
    ExplicitAnimation& operator=(const ExplicitAnimation&) = delete;

    // The position-driven copy of `source`, or null when `source` is not an ExplicitAnimation
    // (a plain animation has no segment to take); the caller reports the refusal.
    static std::shared_ptr<ExplicitAnimation> copyOf(const Animation& source);

    // Time does not drive this kind: logs once as an error and changes nothing.
    void update(float seconds) override;

    // Recomputes progress and value from `position`. With fewer than two keyframes the value
    // stays as it is.
    void updateFromPosition(const glm::vec3& position);

    // Recomputes segment, axis, length and planes after `mMin` or `mMax` changed. When both
    // points coincide the previous axis is kept, so the progress jumps from 0 to 1 where the
    // position reaches the point along that axis.
    void setSegment();

    glm::vec3 mMin{0.0f};
    glm::vec3 mMax{1.0f};
    glm::vec3 mSegment{1.0f};
    glm::vec3 mAxis{0.0f};
    float mLength = 0.0f;
    glm::vec4 mStartPlane{0.0f}; // through mMin, facing mMax
    glm::vec4 mEndPlane{0.0f};   // through mMax, facing mMin
    float mProgress = 0.0f;
};
