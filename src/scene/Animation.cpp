#include "scene/Animation.h"

#include "core/Log.h"

#include <cmath>

namespace {

// Beyond this many whole periods in one step the time is reduced arithmetically: subtracting a
// small duration from a huge float time changes nothing and would never finish.
constexpr float kManyPeriods = 4096.0f;

} // namespace

Animation::Animation(const Animation& source)
    : mName(source.mName + " copy"), mFactor(source.mFactor) {
    for (const auto& keyframe : source.mKeyframes) {
        Animation::addKeyframe(std::make_shared<Keyframe>(*keyframe));
    }
    mTime = source.mTime;
}

void Animation::addKeyframe(std::shared_ptr<Keyframe> keyframe) {
    mKeyframes.push_back(keyframe);
    mTotal += keyframe->mDuration;
    if (mKeyframes.size() == 1) {
        // The single keyframe runs from its value v to 2v; the copies then accumulate.
        mDuration = keyframe->mDuration;
        mCurrent = std::make_shared<Keyframe>(*keyframe);
        mNext = std::make_shared<Keyframe>(*keyframe);
        mNext->mValue = keyframe->mValue * 2.0f;
    } else if (mKeyframes.size() == 2) {
        mCurrent = mKeyframes[0];
        mNext = mKeyframes[1];
        mIndex = 1;
    }
}

void Animation::update(float seconds) {
    if (mKeyframes.empty()) {
        Log::errorOnce("Animation aborting: no keyframe");
        return;
    }
    if (mKeyframes.size() >= 2 && mTotal <= 0.0f) {
        Log::errorOnce("Animation aborting: The total duration is <= 0.");
        return;
    }
    mTime += mSpeed * seconds;
    if (!std::isfinite(mTime)) {
        mTime = 0.0f;
    }
    if (mTime <= 0.0f) {
        mValue = mCurrent->mValue;
        return;
    }
    float duration = 0.0f;
    if (mKeyframes.size() >= 2) {
        advanceLoop();
        duration = mDuration;
    } else {
        if (!advanceSingle()) {
            return;
        }
        duration = mCurrent->mDuration;
    }
    mValue = mCurrent->mInterpolation(mCurrent->mValue, mNext->mValue, mTime / duration);
}

void Animation::advanceLoop() {
    // A whole loop leads back to the same keyframe, so whole loops can be dropped at once.
    if (mTime >= mTotal * kManyPeriods) {
        mTime = std::fmod(mTime, mTotal);
    }
    const int count = static_cast<int>(mKeyframes.size());
    while (mTime >= mDuration) {
        mTime -= mDuration;
        mIndex = (mIndex + 1) % count;
        mCurrent = mNext;
        mDuration = mCurrent->mDuration;
        mNext = mKeyframes[mIndex];
    }
}

bool Animation::advanceSingle() {
    const float duration = mCurrent->mDuration;
    if (duration <= 0.0f) {
        Log::errorOnce("Animation aborting: The only keyframe has a duration of <= 0.");
        return false;
    }
    const glm::vec3 step = mKeyframes[0]->mValue;
    if (mTime >= duration * kManyPeriods) {
        const float periods = std::floor(mTime / duration);
        mTime = std::fmax(mTime - periods * duration, 0.0f);
        mCurrent->mValue += step * periods;
        mNext->mValue += step * periods;
    }
    while (mTime >= duration) {
        mTime -= duration;
        mCurrent->mValue += step;
        mNext->mValue += step;
    }
    return true;
}

void Animation::setFactor(const glm::vec3& factor) {
    glm::vec3 ratio;
    for (int i = 0; i < 3; ++i) {
        // A zero factor has already wiped that component; keep it at zero instead of NaN.
        ratio[i] = mFactor[i] != 0.0f ? factor[i] / mFactor[i] : 0.0f;
    }
    mFactor = factor;
    for (auto& keyframe : mKeyframes) {
        keyframe->mValue *= ratio;
    }
    if (mKeyframes.size() == 1) {
        mCurrent->mValue *= ratio;
        mNext->mValue *= ratio;
    }
}
