/*
 * Keeps a base position and direction as set, beside a current pair from which the shadow matrices
 * are built. Without an animation the setters copy base to current at once; with one, `update`
 * turns the base pair by the animation's value, so a newly set base reaches the current pair at
 * the next `update`. Both ways end in `recompute`, which reads only the position of the pair.
 */
#include "scene/DirectionalLight.h"

#include "config/Config.h"
#include "scene/Animation.h"

#include <glm/gtc/matrix_transform.hpp>

DirectionalLight::DirectionalLight(const glm::vec3& color, const glm::vec3& direction)
    : mColor(color), mDirection(direction), mBaseDirection(direction),
      mPosition(-direction * (Config::system.lightFar / 2.0f)), mBasePosition(mPosition) {
    recompute();
}

void DirectionalLight::update(float seconds) {
    if (!mAnimation) {
        return;
    }
    mAnimation->update(seconds);
    // The value is an absolute rotation of the base values, not an increment.
    mAnimationRotation = glm::quat(mAnimation->mValue);
    // Turning the base pair afresh each time keeps rounding errors from building up over many
    // updates.
    mPosition = mAnimationRotation * mBasePosition;
    mDirection = mAnimationRotation * mBaseDirection;
    recompute();
}

glm::vec3& DirectionalLight::getDirection() {
    return mAnimation ? mDirection : mBaseDirection;
}

void DirectionalLight::setDirection(const glm::vec3& direction) {
    mBaseDirection = direction;
    mBasePosition = -direction * (Config::system.lightFar / 2.0f);
    baseChanged();
}

glm::vec3& DirectionalLight::getPosition() {
    return mAnimation ? mPosition : mBasePosition;
}

void DirectionalLight::setPosition(const glm::vec3& position) {
    mBasePosition = position;
    // Inverse of `setDirection`: with a lightFar of 100, position (0, 50, 0) gives direction (0,
    // -1, 0).
    mBaseDirection = -position / (Config::system.lightFar / 2.0f);
    baseChanged();
}

void DirectionalLight::setAnimation(std::shared_ptr<Animation> animation) {
    mAnimation = std::move(animation);
}

void DirectionalLight::baseChanged() {
    if (!mAnimation) {
        mPosition = mBasePosition;
        mDirection = mBaseDirection;
    }
    recompute();
}

void DirectionalLight::recompute() {
    const glm::vec3 center(0.0f);
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Looking straight up or down the usual up vector gives no side direction; any horizontal
    // up serves a shadow camera that is square and looks at the origin.
    const glm::vec3 forward = center - mPosition;
    // Scaling the limit by the length of `forward` makes this a test of the angle alone, whatever
    // lightFar is.
    if (glm::length(glm::cross(forward, up)) <= 1e-6f * glm::length(forward)) {
        up = glm::vec3(0.0f, 0.0f, -1.0f);
    }
    mView = glm::lookAt(mPosition, center, up);
    const float size = Config::system.lightSize;
    mProjection =
        glm::ortho(-size, size, -size, size, Config::system.lightNear, Config::system.lightFar);
    mLightSpace = mProjection * mView;
}
