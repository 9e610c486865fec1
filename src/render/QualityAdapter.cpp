#include "render/QualityAdapter.h"

#include "config/Config.h"

#include <algorithm>
#include <cstdio>

namespace {

// The render scales the adapter steps through, from full size down to the smallest allowed.
constexpr float kScales[] = {1.0f, 0.85f, 0.7f, 0.6f, 0.5f, 0.42f, 0.35f, 0.3f, 0.25f};

// Pixel work grows with the square of the scale; the rest of the frame is assumed to grow alike,
// which errs on the safe side going up and on the bold side going down.
float scaled(float seconds, float from, float to) {
    const float ratio = to / from;
    return seconds * ratio * ratio;
}

} // namespace

QualityAdapter::QualityAdapter(float targetFps, const RenderQuality& best)
    : mTargetSeconds(1.0f / targetFps) {
    RenderQuality level = best;
    level.renderScale = std::clamp(best.renderScale, SystemSettings::kMinRenderScale, 1.0f);
    mLevels.push_back(level);
    for (const float scale : kScales) {
        if (scale < level.renderScale - 0.01f) {
            level.renderScale = scale;
            mLevels.push_back(level);
        }
    }
    while (level.shadowSize / 2 >= kSmallestShadow) {
        level.shadowSize /= 2;
        mLevels.push_back(level);
    }
    while (level.anisotropy > 1) {
        level.anisotropy /= 2;
        mLevels.push_back(level);
    }
    mWindow.reserve(64);
    mUpCost.assign(mLevels.size(), 0.0f);
}

bool QualityAdapter::addFrame(float seconds) {
    if (mSkipNext) {
        mSkipNext = false;
        return false;
    }
    mWindow.push_back(seconds);
    mWindowSeconds += seconds;
    if (mWindow.size() < static_cast<std::size_t>(kWindowFrames) ||
        mWindowSeconds < kWindowSeconds) {
        return false;
    }
    const auto middle = mWindow.begin() + static_cast<std::ptrdiff_t>(mWindow.size() / 2);
    std::nth_element(mWindow.begin(), middle, mWindow.end());
    const float median = *middle;
    mWindow.clear();
    mWindowSeconds = 0.0f;
    ++mWindowsSinceChange;

    const std::size_t next = decide(median);
    if (next == mLevel) {
        if (mWindowsSinceChange > 2 * kLongestUpWait) {
            // Long steady: a later try upwards need not wait as long as the last bounce asked.
            mUpWait = std::max(kFirstUpWait, mUpWait / 2);
            mWindowsSinceChange = 0;
        }
        return false;
    }
    const bool up = next < mLevel;
    if (!up && mLastWentUp && mWindowsSinceChange <= 2) {
        // The last step up could not be held: wait longer before the next one, and remember what
        // it cost over the frame it came from.
        mUpWait = std::min(kLongestUpWait, mUpWait * 2);
        mUpCost[mLevel] = std::max(mUpCost[mLevel], median - mLastMedian);
    }
    mLastWentUp = up;
    mLevel = next;
    mLastMedian = median;
    mWindowsSinceChange = 0;
    mSkipNext = true;
    return true;
}

std::size_t QualityAdapter::decide(float median) const {
    const RenderQuality& now = mLevels[mLevel];
    if (median > mTargetSeconds * kSlowerBy) {
        if (mLevel + 1 >= mLevels.size()) {
            return mLevel;
        }
        // Among the scales, jump to the first one predicted to fit; shadows and filtering go one
        // step at a time, as their cost cannot be predicted from the frame.
        std::size_t next = mLevel + 1;
        while (next + 1 < mLevels.size() && mLevels[next + 1].shadowSize == now.shadowSize &&
               mLevels[next + 1].anisotropy == now.anisotropy &&
               scaled(median, now.renderScale, mLevels[next].renderScale) >
                   mTargetSeconds * kAimBelow) {
            ++next;
        }
        return next;
    }
    if (mLevel == 0 || mWindowsSinceChange < mUpWait) {
        return mLevel;
    }
    const RenderQuality& better = mLevels[mLevel - 1];
    const float cost = mUpCost[mLevel - 1];
    if (cost > 0.0f && median + cost >= mTargetSeconds * kRoomToRise) {
        return mLevel; // it was tried, and there is still no room for what it cost
    }
    if (better.renderScale != now.renderScale) {
        return scaled(median, now.renderScale, better.renderScale) < mTargetSeconds * kRoomToRise
                   ? mLevel - 1
                   : mLevel;
    }
    return median < mTargetSeconds * kRoomForDetail ? mLevel - 1 : mLevel;
}

std::string QualityAdapter::describe() const {
    const RenderQuality& q = quality();
    char line[160];
    std::snprintf(line, sizeof(line),
                  "Render quality: scale %.2f, shadow size %d, anisotropy %d (frame %.1f ms, "
                  "target %.1f ms)",
                  static_cast<double>(q.renderScale), q.shadowSize, q.anisotropy,
                  static_cast<double>(mLastMedian * 1000.0f),
                  static_cast<double>(mTargetSeconds * 1000.0f));
    return line;
}
