#pragma once

#include "scene/ObjectRole.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

class Animation;
class ExplicitAnimation;
class Model;
class PhysicsObject;
class Shader;

// Every thing in a level: a shared model placed by a local position, rotation and scale, below an
// optional parent whose position and rotation it follows, moved by up to four animations, with
// material overrides, transparency, the flags the rules of a run read and the physical values its
// rigid body is built from. Held by shared pointers; main thread only.
class GameObject {
  public:
    // Most ancestors an object follows. The level loader refuses a deeper parent; the world
    // position and rotation of an object placed deeper (or into a parent loop) by code follow
    // only its nearest `kMaxParentDepth` ancestors.
    static constexpr int kMaxParentDepth = 64;

    GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    virtual ~GameObject();

    // Once per fixed update: advances the animations (the position-driven one from
    // `playerPosition`, the player's world position) and moves a rigid body that follows a parent
    // or an animation.
    virtual void update(float seconds, const glm::vec3& playerPosition);
    // Sets "modelMatrix", the material overrides and "alpha", and draws the model with `shader`,
    // which must be in use. A transparent object draws its inner side first, then its outer side.
    // Returns the number of triangles drawn (0 without a model).
    virtual unsigned render(const std::shared_ptr<Shader>& shader);

    virtual std::shared_ptr<Model> getModel();
    virtual void setModel(std::shared_ptr<Model> model);
    virtual std::shared_ptr<GameObject> getParent();
    virtual void setParent(std::shared_ptr<GameObject> parent);
    // Number of ancestors, counted up to `kMaxParentDepth` + 1 at most (so also in a loop).
    int parentDepth() const;

    // World matrix of the model: from the rigid body's pose when there is a body, else from the
    // world position and rotation; then the scale, and for "box" objects the model's bounding-box
    // centre moved to the origin.
    virtual glm::mat4 getModelMatrix();

    // World position: the parent's position plus the local one (the parent's rotation does not
    // turn it) plus the animated displacements; an undriven rigid body reports its own origin.
    virtual glm::vec3 getPosition();
    virtual void setPosition(float x, float y, float z);
    // Stores the local position and moves the rigid body there (the bounding-box centre added
    // for "box" objects).
    virtual void setPosition(const glm::vec3& position);
    virtual glm::vec3& getLocalPosition();
    // Stores the local position only; the rigid body stays.
    virtual void setLocalPosition(const glm::vec3& position);

    // World rotation: own Euler angles (x applied first), then the parent's, then the rotation
    // animation's. The rigid body is never consulted.
    virtual glm::quat getRotation();
    virtual void setRotation(float x, float y, float z);
    // Stores the Euler angles (radians) and turns the rigid body to them (own angles only).
    virtual void setRotation(const glm::vec3& angles);
    // Stores the angles given in degrees; the rigid body is not touched.
    virtual void setRotationDegrees(float x, float y, float z);
    virtual void setRotationDegrees(const glm::vec3& degrees);
    virtual glm::vec3& getLocalRotation();
    virtual void setLocalRotation(const glm::vec3& angles);

    // `mScale` plus the scale animation's value. Scale never reaches the rigid body.
    virtual glm::vec3 getScale();
    virtual void setScale(float x, float y, float z);
    virtual void setScale(const glm::vec3& scale);
    virtual glm::vec3& getLocalScale();
    virtual void setLocalScale(const glm::vec3& scale);

    void setPositionAnimation(std::shared_ptr<Animation> animation);
    void setRotationAnimation(std::shared_ptr<Animation> animation);
    void setScaleAnimation(std::shared_ptr<Animation> animation);
    void setPosPosAnimation(std::shared_ptr<ExplicitAnimation> animation);
    std::shared_ptr<PhysicsObject> getPhysicsObject() { return mPhysicsObject; }
    void setPhysicsObject(std::shared_ptr<PhysicsObject> physicsObject);

    std::string mName;
    std::shared_ptr<Model> mModel;
    std::shared_ptr<GameObject> mParent;
    std::shared_ptr<Animation> mPositionAnimation; // value: displacement added to the position
    std::shared_ptr<Animation>
        mRotationAnimation;                     // value: Euler angles composed after the rotation
    std::shared_ptr<Animation> mScaleAnimation; // value: added to the scale
    std::shared_ptr<ExplicitAnimation> mPosPosAnimation; // displacement driven by the player
    glm::vec3 mPosition{0.0f};
    glm::vec3 mRotation{0.0f}; // Euler angles about x, y, z in radians
    glm::vec3 mScale{1.0f};
    glm::vec3 mAmbient{1.0f};
    glm::vec3 mDiffuse{1.0f};
    glm::vec3 mSpecular{1.0f};
    float mShininess = 32.0f;
    bool mAmbientSet = false;
    bool mDiffuseSet = false;
    bool mSpecularSet = false;
    bool mShininessSet = false;
    float mMass = 0.0f; // 0 makes a kinematic body
    float mRestitution = 0.2f;
    std::string mCollision; // "box", "sphere", "convex" or empty
    bool mConvexReduce = true;
    std::shared_ptr<PhysicsObject> mPhysicsObject;
    float mAlpha = 1.0f; // below 1 the object is drawn as transparent
    bool mInView = true; // written by the view culling
    bool mCollectible = false;
    bool mWin = false;
    glm::vec3 mImpulse{0.0f};
    bool mHasImpulse = false;
    ObjectRole mRole; // checkpoint, power-up, trapdoor, teleporter, switch

  private:
    // This object and its ancestors, nearest first, at most `kMaxParentDepth` + 1 of them.
    struct Chain {
        GameObject* objects[kMaxParentDepth + 1];
        int count = 0;
    };
    Chain chain();
    // World position and rotation of this object alone, given its parent's (null for none).
    glm::vec3 positionBelow(const glm::vec3* parentPosition);
    glm::quat rotationBelow(const glm::quat* parentRotation);

    // True when a parent or an animation moves the object, so the rigid body must follow.
    bool positionDriven() const;
    // The model's bounding-box centre for "box" objects, else zero.
    glm::vec3 boxCenter() const;

    // Hand-off to the rigid body (the physics layer owns the body). `readBodyPose` reports the
    // motion state's transform and returns false without a body; `moveBody` sets the body's
    // origin; `turnBody` replaces its rotation, both through the motion state of a kinematic body
    // and through the world transform otherwise.
    bool readBodyPose(glm::vec3& origin, glm::quat& rotation) const;
    void moveBody(const glm::vec3& origin);
    void turnBody(const glm::quat& rotation);
};
