#include "scene/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>

PhysicsObject::PhysicsObject(std::unique_ptr<btCollisionShape> shape,
                             std::unique_ptr<btDefaultMotionState> motionState,
                             std::unique_ptr<btRigidBody> body, bool kinematic)
    : mShape(std::move(shape)), mMotionState(std::move(motionState)), mBody(std::move(body)),
      mKinematic(kinematic) {}

PhysicsObject::~PhysicsObject() = default;

// Bodies are made with an identity centre-of-mass offset, so the motion state's graphics transform
// is the pose itself: it is read and written directly, sparing an inverse and a product per call.
void PhysicsObject::setPosition(float x, float y, float z) {
    const btVector3 origin(x, y, z);
    if (mKinematic) {
        mMotionState->m_graphicsWorldTrans.setOrigin(origin);
        return;
    }
    mBody->getWorldTransform().setOrigin(origin);
    // Without these the body would be drawn and followed at its old place until the next step,
    // and not at all while the game is paused.
    btTransform interpolation = mBody->getInterpolationWorldTransform();
    interpolation.setOrigin(origin);
    mBody->setInterpolationWorldTransform(interpolation);
    mMotionState->m_graphicsWorldTrans.setOrigin(origin);
}

void PhysicsObject::setRotation(const glm::quat& rotation) {
    const btQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (mKinematic) {
        mMotionState->m_graphicsWorldTrans.setRotation(q);
        return;
    }
    mBody->getWorldTransform().setRotation(q);
    btTransform interpolation = mBody->getInterpolationWorldTransform();
    interpolation.setRotation(q);
    mBody->setInterpolationWorldTransform(interpolation);
    mMotionState->m_graphicsWorldTrans.setRotation(q);
}

glm::vec3 PhysicsObject::getOrigin() const {
    const btVector3& o = mMotionState->m_graphicsWorldTrans.getOrigin();
    return {o.x(), o.y(), o.z()};
}

glm::quat PhysicsObject::getRotation() const {
    btQuaternion q;
    mMotionState->m_graphicsWorldTrans.getBasis().getRotation(q);
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
