/*
 * Owns a Bullet body with its shape and motion state, and moves or reads the pose. A kinematic
 * body is moved through its motion state alone; any other body has its world transform,
 * interpolation transform and motion state written together so that they agree. The getters read
 * the motion state and so return a set pose at once.
 */
#include "physics/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>

PhysicsObject::PhysicsObject(std::unique_ptr<btCollisionShape> shape,
                             std::unique_ptr<btDefaultMotionState> motionState,
                             std::unique_ptr<btRigidBody> body, bool kinematic)
    : mShape(std::move(shape)), mMotionState(std::move(motionState)), mBody(std::move(body)),
      mKinematic(kinematic) {}

PhysicsObject::~PhysicsObject() = default;

void PhysicsObject::setPosition(float x, float y, float z) {
    const btVector3 origin(x, y, z);
    if (mKinematic) {
        // Bullet reads a kinematic body's pose from the motion state when it steps, so a pose
        // written to the body itself would be overwritten. Reading the old transform first keeps
        // the rotation.
        btTransform transform;
        mMotionState->getWorldTransform(transform);
        transform.setOrigin(origin);
        mMotionState->setWorldTransform(transform);
        return;
    }
    // The next substep simulates from this transform; rotation and velocities stay as they are.
    mBody->getWorldTransform().setOrigin(origin);
    // Without these the body would be drawn and followed at its old place until the next step,
    // and not at all while the game is paused.
    btTransform interpolation = mBody->getInterpolationWorldTransform();
    interpolation.setOrigin(origin);
    mBody->setInterpolationWorldTransform(interpolation);
    btTransform state;
    mMotionState->getWorldTransform(state);
    state.setOrigin(origin);
    mMotionState->setWorldTransform(state);
}

void PhysicsObject::setRotation(const glm::quat& rotation) {
    // Bullet's quaternion takes w last, glm's constructor takes it first; getRotation swaps them
    // back.
    const btQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (mKinematic) {
        btTransform transform;
        mMotionState->getWorldTransform(transform);
        transform.setRotation(q);
        mMotionState->setWorldTransform(transform);
        return;
    }
    mBody->getWorldTransform().setRotation(q);
    // Bullet refills the motion state from this transform, so without it the old rotation would
    // come back.
    btTransform interpolation = mBody->getInterpolationWorldTransform();
    interpolation.setRotation(q);
    mBody->setInterpolationWorldTransform(interpolation);
    btTransform state;
    mMotionState->getWorldTransform(state);
    state.setRotation(q);
    mMotionState->setWorldTransform(state);
}

// For a moving body this is the interpolated pose Bullet last wrote, which can differ from the
// body's own transform.
glm::vec3 PhysicsObject::getOrigin() const {
    btTransform transform;
    mMotionState->getWorldTransform(transform);
    const btVector3& o = transform.getOrigin();
    return {o.x(), o.y(), o.z()};
}

glm::quat PhysicsObject::getRotation() const {
    btTransform transform;
    mMotionState->getWorldTransform(transform);
    const btQuaternion q = transform.getRotation();
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
