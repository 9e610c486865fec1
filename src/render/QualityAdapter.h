#pragma once

#include <string>
#include <vector>

// One step of render quality: the fraction of the window the scene is drawn at, the multisampling
// samples, the shadow map's edge in texels, the anisotropic filtering level, the bloom blur's
// horizontal-and-vertical pass pairs, and the surface detail: normal maps and shadow edges
// filtered over 4x4 texels, or (false) neither, a step of the adapter alone.
struct RenderQuality {
    float renderScale = 1.0f;
    int samples = 1;
    int shadowSize = 2048;
    int anisotropy = 1;
    int blurAmount = 2;
    bool surfaceDetail = true;

    bool operator==(const RenderQuality& other) const {
        return renderScale == other.renderScale && samples == other.samples &&
               shadowSize == other.shadowSize && anisotropy == other.anisotropy &&
               blurAmount == other.blurAmount && surfaceDetail == other.surfaceDetail;
    }
    bool operator!=(const RenderQuality& other) const { return !(*this == other); }
    // True when no part of this is better than in `other`.
    bool atMost(const RenderQuality& other) const {
        return renderScale <= other.renderScale && samples <= other.samples &&
               shadowSize <= other.shadowSize && anisotropy <= other.anisotropy &&
               blurAmount <= other.blurAmount && surfaceDetail <= other.surfaceDetail;
    }
};

// Holds a frame rate by moving between levels of render quality, between frames. The levels give
// up first what costs a software renderer most and shows least, and the picture's sharpness last:
// anisotropic filtering (halved down to 1), multisampling (halved down to 1 sample), the bloom
// blur down to one pass pair, the shadow map's size down to `kSmallestShadow`, the surface
// detail, and only then the render scale (in one jump to the scale the frame time predicts). The
// settings before the scale go one step at a time, or all in one step while the frame is over
// `kFarOver` times the target's. It comes back up in the reverse order, one step at a time.
// Decisions are taken on the median frame of windows of at least `kWindowFrames` frames and
// `kWindowSeconds` seconds, so single stalls do not count. Hysteresis: a level goes down as soon as
// the median is over the target's frame time (a little over: when one of the two windows before
// was over too), but up only when the better level is predicted to stay well below it. An upward
// step that had to be taken back makes the next upward try wait twice as long, and what it cost is
// remembered: that step is not tried again until the frame has room for the cost (a lighter scene,
// a lighter load). After a long steady spell the wait halves. Depends only on the frame times fed
// in, so it is deterministic.
class QualityAdapter {
  public:
    static constexpr int kWindowFrames = 5;
    static constexpr float kWindowSeconds = 0.5f;
    static constexpr float kSlowerBy = 1.0f; // down when the median exceeds the target times this
    // ... by more than this, or in one of the two windows before too: a single window a little over
    // is more often the machine's other work than the picture, and a needless step down costs
    // seconds of a smaller picture before there is room to come back.
    static constexpr float kClearlyOver = 1.2f;
    static constexpr float kAimBelow = 0.85f; // a jump down aims at this fraction of the target
    static constexpr float kFarOver = 2.0f;   // above this many target frames, all but the scale go
    static constexpr float kRoomToRise = 0.8f;    // up when predicted below this fraction
    static constexpr float kRoomForDetail = 0.6f; // the other settings up below this fraction
    static constexpr int kFirstUpWait = 2;        // windows after a change before trying upwards
    static constexpr int kLongestUpWait = 32;
    static constexpr int kSmallestShadow = 512;

    // Adapts to `targetFps` frames per second (above 0), never above `best`, the quality the
    // settings ask for, which is also where it starts.
    QualityAdapter(float targetFps, const RenderQuality& best);

    // Counts one frame of `seconds`. True when the quality changed with it; `quality` then holds
    // the new level and `describe` its console line.
    bool addFrame(float seconds);

    // Makes `best` the new ceiling (a player chose a setting, or the settings were read again),
    // keeping what the adapter had given up: the new level is the best one that is nowhere better
    // than the current quality with the chosen settings put in. True when the quality changed.
    bool setBest(const RenderQuality& best);

    const RenderQuality& quality() const { return mLevels[mLevel]; }
    // "Render quality: scale 0.50, samples 1, shadow size 512, anisotropy 1, blur amount 1,
    // surface detail off (frame 52.1 ms, target 33.3 ms)": every setting the adapter sets, the
    // changed ones included.
    std::string describe() const;

    // All levels from the best (index 0) to the lowest, and the current one's index.
    const std::vector<RenderQuality>& levels() const { return mLevels; }
    std::size_t level() const { return mLevel; }

  private:
    // The level to go to after a window with median frame `median`; the current one to stay.
    std::size_t decide(float median) const;
    // Fills `mLevels` from `best` down.
    void buildLevels(const RenderQuality& best);

    float mTargetSeconds;
    std::vector<RenderQuality> mLevels;
    std::size_t mLevel = 0;
    std::vector<float> mWindow;
    float mWindowSeconds = 0.0f;
    bool mSkipNext = false; // the frame after a change pays for rebuilding the targets
    float mLastMedian = 0.0f;
    int mWindowsSinceChange = 0;
    // Whether the medians of the two windows before the last one's were over the target's frame
    // time (bit 0 the latest), on the current level.
    unsigned mOverBefore = 0;
    int mUpWait = kFirstUpWait;
    bool mLastWentUp = false;
    // Per level: seconds a frame took more there than on the level below, measured when a step up
    // to it had to be taken back; 0 while unknown.
    std::vector<float> mUpCost;
};
