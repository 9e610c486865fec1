#pragma once

#include "scene/Light.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

// A sun: a colour and a direction (used as given, not normalised). The shadow camera stands at
// -direction * (system.light-far / 2) looking at the world origin with an orthographic projection
// from the light settings. An animation's value, read as Euler angles in radians, turns position
// and direction about the origin. The matrices are current after construction and every change.
class DirectionalLight : public Light {
  public:
    DirectionalLight(const glm::vec3& color, const glm::vec3& direction);

    void update(float seconds) override;
    glm::vec3& getColor() override { return mColor; }
    void setColor(const glm::vec3& color) override { mColor = color; }
    // The turned direction while an animation is attached, else the direction as set.
    glm::vec3& getDirection() override;
    // Also moves the shadow camera to -direction * (system.light-far / 2).
    void setDirection(const glm::vec3& direction) override;
    // The turned position while an animation is attached, else the position as set.
    glm::vec3& getPosition() override;
    // Also sets the direction to -position / (system.light-far / 2).
    void setPosition(const glm::vec3& position) override;
    glm::mat4& getProjectionMatrix() override { return mProjection; }
    glm::mat4& getViewMatrix() override { return mView; }
    glm::mat4& getLightSpaceMatrix() override { return mLightSpace; }
    void setAnimation(std::shared_ptr<Animation> animation) override;
    std::shared_ptr<Animation> getAnimation() override { return mAnimation; }
    glm::quat& getRotation() override { return mAnimationRotation; }

    glm::vec3 mColor;
    glm::vec3 mDirection;
    glm::vec3 mBaseDirection;
    glm::vec3 mPosition;
    glm::vec3 mBasePosition;
    glm::mat4 mView{1.0f};
    glm::mat4 mProjection{1.0f};
    glm::mat4 mLightSpace{1.0f};
    std::shared_ptr<Animation> mAnimation;
    glm::quat mAnimationRotation{1.0f, 0.0f, 0.0f, 0.0f};

  private:
    // Without an animation the current values follow the base values at once.
    void baseChanged();
    // View, projection and light-space matrices from mPosition and the light settings.
    void recompute();
};
