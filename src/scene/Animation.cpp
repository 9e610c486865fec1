#include "scene/Animation.h"

#include "core/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Beyond this many whole periods in one step the time is reduced arithmetically: subtracting a
// small duration from a huge float time changes nothing and would never finish.
constexpr float kManyPeriods = 4096.0f;

// Keyframes one update steps through one by one; past them the keyframe the time falls in is
// looked up instead. Ordinary play crosses one or two a step, so only absurd start times and
// speeds, or durations below the rounding step of the time, ever get that far.
constexpr int kMaxSteps = 4096;

// `value` + `step` * `periods`, held at the float range: endless travel must not turn into
// infinities (or NaN where a component of the step is 0).
glm::vec3 accumulate(const glm::vec3& value, const glm::vec3& step, double periods) {
    glm::vec3 result;
    for (int i = 0; i < 3; ++i) {
        const double sum = static_cast<double>(value[i]) + static_cast<double>(step[i]) * periods;
        result[i] = static_cast<float>(std::clamp(sum, -double(FLT_MAX), double(FLT_MAX)));
    }
    return result;
}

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
    mStarts.push_back(mLoopLength);
    mLoopLength += static_cast<double>(keyframe->mDuration);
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
    const int startIndex = mIndex;
    const float startTime = mTime;
    for (int steps = 0; mTime >= mDuration; ++steps) {
        if (steps == kMaxSteps) {
            seekLoop(startIndex, startTime);
            return;
        }
        mTime -= mDuration;
        mIndex = (mIndex + 1) % count;
        mCurrent = mNext;
        mDuration = mCurrent->mDuration;
        mNext = mKeyframes[mIndex];
    }
}

void Animation::seekLoop(int nextIndex, float time) {
    const int count = static_cast<int>(mKeyframes.size());
    if (mStarts.size() != mKeyframes.size()) {
        // Keyframes were put into the list directly: count their starts once.
        mStarts.clear();
        mLoopLength = 0.0;
        for (const auto& keyframe : mKeyframes) {
            mStarts.push_back(mLoopLength);
            mLoopLength += static_cast<double>(keyframe->mDuration);
        }
    }
    // The time from the start of the first keyframe, in double precision, where subtracting a
    // duration always counts.
    const int current = (nextIndex + count - 1) % count;
    double phase = mStarts[current] + static_cast<double>(time);
    phase = mLoopLength > 0.0 && std::isfinite(phase) ? std::fmod(phase, mLoopLength) : 0.0;
    // The last keyframe starting at or before that time holds it (keyframes of zero duration
    // share their start with the next one and are passed over).
    const auto after = std::upper_bound(mStarts.begin(), mStarts.end(), phase);
    const int index = after == mStarts.begin() ? 0 : static_cast<int>(after - mStarts.begin()) - 1;
    mCurrent = mKeyframes[index];
    mIndex = (index + 1) % count;
    mNext = mKeyframes[mIndex];
    mDuration = mCurrent->mDuration;
    mTime = static_cast<float>(phase - mStarts[index]);
}

bool Animation::advanceSingle() {
    const float duration = mCurrent->mDuration;
    if (duration <= 0.0f) {
        Log::errorOnce("Animation aborting: The only keyframe has a duration of <= 0.");
        return false;
    }
    const glm::vec3 step = mKeyframes[0]->mValue;
    if (mTime >= duration * kManyPeriods) {
        // In double precision with an exact remainder: in float the remainder of a time huge
        // against the duration is off by many periods, which the walk below could never take.
        const double time = mTime;
        const double rest = std::fmod(time, static_cast<double>(duration));
        const double periods = std::round((time - rest) / static_cast<double>(duration));
        mTime = static_cast<float>(rest);
        mCurrent->mValue = accumulate(mCurrent->mValue, step, periods);
        mNext->mValue = accumulate(mNext->mValue, step, periods);
    }
    while (mTime >= duration) {
        mTime -= duration;
        mCurrent->mValue = accumulate(mCurrent->mValue, step, 1.0);
        mNext->mValue = accumulate(mNext->mValue, step, 1.0);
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
