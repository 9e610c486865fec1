#pragma once

#include <string>
#include <vector>

// One step of render quality: the fraction of the window the scene is drawn at, the shadow map's
// edge in texels and the anisotropic filtering level.
struct RenderQuality {
    float renderScale = 1.0f;
    int shadowSize = 2048;
    int anisotropy = 1;

    bool operator==(const RenderQuality& other) const {
        return renderScale == other.renderScale && shadowSize == other.shadowSize &&
               anisotropy == other.anisotropy;
    }
    bool operator!=(const RenderQuality& other) const { return !(*this == other); }
};

// Holds a frame rate by moving between levels of render quality, between frames: first the render
// scale goes down (in one jump to the scale the frame time predicts), then the shadow map's size,
// then the anisotropy; it comes back up in the reverse order. Decisions are taken on the median
// frame of windows of at least `kWindowFrames` frames and `kWindowSeconds` seconds, so single
// stalls do not count. Hysteresis: a level goes down as soon as the median is over the target's
// frame time, but up only when the better level is predicted to stay well below it. An upward
// step that had to be taken back makes the next upward try wait twice as long, and what it cost
// is remembered: that step is not tried again until the frame has room for the cost (a lighter
// scene, a lighter load). After a long steady spell the wait halves. Depends only on the frame
// times fed in, so it is deterministic.
class QualityAdapter {
  public:
    static constexpr int kWindowFrames = 5;
    static constexpr float kWindowSeconds = 0.5f;
    static constexpr float kSlowerBy = 1.0f;   // down when the median exceeds the target times this
    static constexpr float kAimBelow = 0.85f;  // a jump down aims at this fraction of the target
    static constexpr float kRoomToRise = 0.8f; // up when predicted below this fraction
    static constexpr float kRoomForDetail = 0.6f; // shadows and filtering up below this fraction
    static constexpr int kFirstUpWait = 2;        // windows after a change before trying upwards
    static constexpr int kLongestUpWait = 32;
    static constexpr int kSmallestShadow = 512;

    // Adapts to `targetFps` frames per second (above 0), never above `best`, the quality the
    // settings ask for, which is also where it starts.
    QualityAdapter(float targetFps, const RenderQuality& best);

    // Counts one frame of `seconds`. True when the quality changed with it; `quality` then holds
    // the new level and `describe` its console line.
    bool addFrame(float seconds);

    const RenderQuality& quality() const { return mLevels[mLevel]; }
    // "Render quality: scale 0.50, shadow size 2048, anisotropy 4 (frame 52.1 ms, target 33.3 ms)"
    std::string describe() const;

    // All levels from the best (index 0) to the lowest, and the current one's index.
    const std::vector<RenderQuality>& levels() const { return mLevels; }
    std::size_t level() const { return mLevel; }

  private:
    // The level to go to after a window with median frame `median`; the current one to stay.
    std::size_t decide(float median) const;

    float mTargetSeconds;
    std::vector<RenderQuality> mLevels;
    std::size_t mLevel = 0;
    std::vector<float> mWindow;
    float mWindowSeconds = 0.0f;
    bool mSkipNext = false; // the frame after a change pays for rebuilding the targets
    float mLastMedian = 0.0f;
    int mWindowsSinceChange = 0;
    int mUpWait = kFirstUpWait;
    bool mLastWentUp = false;
    // Per level: seconds a frame took more there than on the level below, measured when a step up
    // to it had to be taken back; 0 while unknown.
    std::vector<float> mUpCost;
};
