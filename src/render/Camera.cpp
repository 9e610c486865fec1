#include "render/Camera.h"

#include "config/Config.h"
#include "game/Player.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

Camera::Camera() {
    setProjection(Config::system.width, Config::system.height);
}

glm::mat4 Camera::setProjection(int width, int height) {
    if (width <= 0 || height <= 0) {
        return mProjection;
    }
    mWidth = static_cast<float>(width);
    mHeight = static_cast<float>(height);
    mAspect = mWidth / mHeight;
    mFov = Config::system.fov * 0.017453292f;
    mProjection =
        glm::perspective(mFov, mAspect, Config::system.nearPlane, Config::system.farPlane);
    mNearHalfHeight = std::tan(mFov * 0.5f) * Config::system.nearPlane;
    mNearHalfWidth = mNearHalfHeight * mAspect;
    return mProjection;
}

glm::mat4 Camera::getRotation() const {
    return glm::rotate(glm::rotate(glm::mat4(1.0f), mPitch, glm::vec3(1.0f, 0.0f, 0.0f)), mYaw,
                       glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::mat4 Camera::getView() const {
    return getRotation() * glm::inverse(glm::translate(glm::mat4(1.0f), mPosition));
}

glm::vec3 Camera::getForward() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f));
}

glm::vec3 Camera::getUp() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
}

glm::vec3 Camera::getRight() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

void Camera::move(float x, float y, float z, float dt) {
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        return;
    }
    glm::vec3 v = getForward() * z + getRight() * x + getUp() * y;
    if (glm::length(v) > 1.0f) {
        v = glm::normalize(v);
    }
    mPosition += v * mSpeed * dt;
}

void Camera::update() {
    if (!mTarget) {
        return;
    }
    const glm::vec3 p = mTarget->getPosition();
    const glm::vec3 front = mTarget->getFront();
    const float k = std::cos(mPitch) * mDistance;
    mPosition.x = p.x - front.x * k;
    mPosition.z = p.z - front.z * k;
    // One unit above the marble's centre line.
    mPosition.y = p.y + std::sin(mPitch) * mDistance + 1.0f;
    mYaw = -mTarget->mYaw;
}

void Camera::look(float horizontal, float vertical) {
    if (mTarget) {
        mPitch = std::clamp(mPitch + mLookRate * vertical, mPitchMin, mPitchMax);
        update();
    } else {
        mYaw += mLookRate * horizontal;
        mPitch += mLookRate * vertical;
    }
}

void Camera::setTarget(std::shared_ptr<Player> player) {
    if (player) {
        deselect();
    }
    mTarget = std::move(player);
}

void Camera::deselect() {
    mSelection.reset();
}
