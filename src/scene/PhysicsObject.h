#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

class btCollisionShape;
class btDefaultMotionState;
class btRigidBody;

// What one rigid body needs: its collision shape, motion state and body. Held by its GameObject
// and made only by PhysicsWorld. Destruction deletes the body, then the motion state, then the
// shape; it never removes the body from a world (the world does that before it lets go).
class PhysicsObject {
  public:
    PhysicsObject(std::unique_ptr<btCollisionShape> shape,
                  std::unique_ptr<btDefaultMotionState> motionState,
                  std::unique_ptr<btRigidBody> body, bool kinematic);
    ~PhysicsObject();
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;

    // Moves the body's origin, keeping its rotation. A kinematic body is moved through its motion
    // state (the simulation reads it at the next step); a simulated body is put there at once, its
    // motion state included, so the object reads its new place before the next step.
    void setPosition(float x, float y, float z);

    // Replaces the body's rotation, keeping its origin; kinematic and simulated bodies as above.
    void setRotation(const glm::quat& rotation);
    // The pose as the motion state reports it: what the object draws and where it is.
    glm::vec3 getOrigin() const;
    glm::quat getRotation() const;

    btRigidBody* getBody() const { return mBody.get(); }
    btDefaultMotionState* getMotionState() const { return mMotionState.get(); }
    btCollisionShape* getShape() const { return mShape.get(); }

    // Declared in this order so that they are released body first, shape last.
    std::unique_ptr<btCollisionShape> mShape;
    std::unique_ptr<btDefaultMotionState> mMotionState;
    std::unique_ptr<btRigidBody> mBody;
    // The body had the kinematic flag when it was made (mass 0).
    bool mKinematic = false;
};
