/*
 * Drives the value by a position in space instead of time. Two parallel planes, through `mMin` and
 * `mMax`, stand across the line joining them, and the progress between them blends the first two
 * keyframes. `setSegment` derives the planes, so it has to run after either corner changes and
 * before `updateFromPosition`.
 */
#include "scene/ExplicitAnimation.h"

#include "core/Log.h"

ExplicitAnimation::ExplicitAnimation() {
    setSegment();
}

ExplicitAnimation::ExplicitAnimation(const ExplicitAnimation& source)
    : Animation(source), mMin(source.mMin), mMax(source.mMax), mSegment(source.mSegment),
      mAxis(source.mAxis), mLength(source.mLength), mStartPlane(source.mStartPlane),
      mEndPlane(source.mEndPlane), mProgress(source.mProgress) {
    // The base copy has set the name with " copy" appended.
    mName.clear();
}

std::shared_ptr<ExplicitAnimation> ExplicitAnimation::copyOf(const Animation& source) {
    const auto* explicitSource = dynamic_cast<const ExplicitAnimation*>(&source);
    if (explicitSource == nullptr) {
        return nullptr;
    }
    return std::make_shared<ExplicitAnimation>(*explicitSource);
}

void ExplicitAnimation::update(float) {
    Log::errorOnce("ExplicitAnimation: Update with float value not supported.");
}

void ExplicitAnimation::updateFromPosition(const glm::vec3& position) {
    if (mKeyframes.size() < 2) {
        return;
    }
    const glm::vec4 point(position, 1.0f);
    const float past = glm::dot(mStartPlane, point);
    const float before = glm::dot(mEndPlane, point);
    if (past < 0.0f) {
        mProgress = 0.0f;
    } else if (before < 0.0f || mLength <= 0.0f) {
        // With zero length this also avoids dividing by zero: the value switches at the plane.
        mProgress = 1.0f;
    } else {
        // From x = 0 to x = 10, a point at x = 4 gives 4 / 10 = 0.4.
        mProgress = past / mLength;
    }
    const Keyframe& first = *mKeyframes[0];
    mValue = first.mInterpolation(first.mValue, mKeyframes[1]->mValue, mProgress);
}

void ExplicitAnimation::setSegment() {
    mSegment = mMax - mMin;
    mLength = glm::length(mSegment);
    if (mLength > 0.0f) {
        mAxis = mSegment / mLength;
    } else if (mAxis == glm::vec3(0.0f)) {
        // Coinciding corners give no direction, so an axis already set stays, else the diagonal
        // serves.
        mAxis = glm::normalize(glm::vec3(1.0f));
    }
    mStartPlane = glm::vec4(mAxis, -glm::dot(mAxis, mMin));
    mEndPlane = glm::vec4(-mAxis, glm::dot(mAxis, mMax));
}
