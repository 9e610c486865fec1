#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

class Animation;

// A light of the level as the passes read it: colour, direction, the shadow camera's position and
// matrices, and an optional animation that turns it. DirectionalLight is the one kind.
class Light {
  public:
    // Advances the animation by `seconds` and turns the light; nothing without an animation.
    virtual void update(float seconds) = 0;
    virtual glm::vec3& getColor() = 0;
    virtual void setColor(const glm::vec3& color) = 0;
    virtual glm::vec3& getDirection() = 0;
    virtual void setDirection(const glm::vec3& direction) = 0;
    virtual glm::vec3& getPosition() = 0;
    virtual void setPosition(const glm::vec3& position) = 0;
    virtual glm::mat4& getProjectionMatrix() = 0;
    virtual glm::mat4& getViewMatrix() = 0;
    // Projection times view of the shadow camera.
    virtual glm::mat4& getLightSpaceMatrix() = 0;
    virtual void setAnimation(std::shared_ptr<Animation> animation) = 0;
    virtual std::shared_ptr<Animation> getAnimation() = 0;
    // The rotation last built from the animation's value (identity before the first).
    virtual glm::quat& getRotation() = 0;
    virtual ~Light() = default;
};
