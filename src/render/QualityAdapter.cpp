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

// Whether `a` and `b` differ in nothing but the render scale.
bool sameDetail(const RenderQuality& a, const RenderQuality& b) {
    return a.samples == b.samples && a.shadowSize == b.shadowSize && a.anisotropy == b.anisotropy &&
           a.blurAmount == b.blurAmount && a.surfaceDetail == b.surfaceDetail;
}

} // namespace

QualityAdapter::QualityAdapter(float targetFps, const RenderQuality& best)
    : mTargetSeconds(1.0f / targetFps) {
    buildLevels(best);
    mWindow.reserve(64);
}

void QualityAdapter::buildLevels(const RenderQuality& best) {
    mLevels.clear();
    RenderQuality level = best;
    level.renderScale = std::clamp(best.renderScale, SystemSettings::kMinRenderScale, 1.0f);
    level.samples = std::max(level.samples, 1);
    level.anisotropy = std::max(level.anisotropy, 1);
    level.blurAmount = std::max(level.blurAmount, 0);
    mLevels.push_back(level);
    // Measured on a software renderer at 1280 x 720: filtering and samples cost most and show
    // least; the blur and the shadow map's detail next; a smaller picture shows most of all.
    // The blur targets keep their size: an eighth of the scene instead of a quarter saved a
    // twentieth of the frame after the pass pair at full scale and nothing measurable at half
    // scale (they shrink with the scene), and it doubles the glow's reach on the screen.
    while (level.anisotropy > 1) {
        level.anisotropy /= 2;
        mLevels.push_back(level);
    }
    while (level.samples > 1) {
        level.samples /= 2;
        mLevels.push_back(level);
    }
    if (level.blurAmount > 1) {
        level.blurAmount = 1; // one pass pair still glows
        mLevels.push_back(level);
    }
    while (level.shadowSize / 2 >= kSmallestShadow) {
        level.shadowSize /= 2;
        mLevels.push_back(level);
    }
    // The normal and specular maps' detail and the wide shadow filter were over a quarter of the
    // scene pass, and their detail is the first to go in a picture drawn smaller and scaled up.
    if (level.surfaceDetail) {
        level.surfaceDetail = false;
        mLevels.push_back(level);
    }
    for (const float scale : kScales) {
        if (scale < level.renderScale - 0.01f) {
            level.renderScale = scale;
            mLevels.push_back(level);
        }
    }
    mUpCost.assign(mLevels.size(), 0.0f);
}

bool QualityAdapter::setBest(const RenderQuality& best) {
    const RenderQuality before = quality();
    // The current quality with the chosen settings in place of the adapter's.
    RenderQuality wanted = before;
    const RenderQuality& old = mLevels.front();
    if (best.samples != old.samples) {
        wanted.samples = best.samples;
    }
    if (best.shadowSize != old.shadowSize) {
        wanted.shadowSize = best.shadowSize;
    }
    if (best.anisotropy != old.anisotropy) {
        wanted.anisotropy = best.anisotropy;
    }
    if (best.blurAmount != old.blurAmount) {
        wanted.blurAmount = best.blurAmount;
    }
    if (best.renderScale != old.renderScale) {
        wanted.renderScale = best.renderScale;
    }
    buildLevels(best);
    mLevel = mLevels.size() - 1;
    for (std::size_t i = 0; i < mLevels.size(); ++i) {
        if (mLevels[i].atMost(wanted)) {
            mLevel = i;
            break;
        }
    }
    mWindow.clear();
    mWindowSeconds = 0.0f;
    mWindowsSinceChange = 0;
    mLastWentUp = false;
    mOverBefore = 0;
    return quality() != before;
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

    const bool over = median > mTargetSeconds * kSlowerBy;
    std::size_t next = decide(median);
    if (next > mLevel && mOverBefore == 0 && median <= mTargetSeconds * kClearlyOver) {
        next = mLevel; // a little over once: wait for the next windows
    }
    mOverBefore = ((mOverBefore << 1) | (over ? 1u : 0u)) & 3u;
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
    mOverBefore = 0; // the next level's windows judge it afresh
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
        // Among the scales, jump to the first one predicted to fit; the other settings go one
        // step at a time, as their cost cannot be predicted from the frame.
        std::size_t next = mLevel + 1;
        if (median > mTargetSeconds * kFarOver) {
            // No single one of the other settings makes up for a frame this slow (all of them
            // together saved about two thirds of a software frame): they go together.
            while (next + 1 < mLevels.size() && mLevels[next + 1].renderScale == now.renderScale) {
                ++next;
            }
        }
        while (next + 1 < mLevels.size() && sameDetail(mLevels[next + 1], now) &&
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
    char line[200];
    std::snprintf(line, sizeof(line),
                  "Render quality: scale %.2f, samples %d, shadow size %d, anisotropy %d, blur "
                  "amount %d, surface detail %s (frame %.1f ms, target %.1f ms)",
                  static_cast<double>(q.renderScale), q.samples, q.shadowSize, q.anisotropy,
                  q.blurAmount, q.surfaceDetail ? "on" : "off",
                  static_cast<double>(mLastMedian * 1000.0f),
                  static_cast<double>(mTargetSeconds * 1000.0f));
    return line;
}
