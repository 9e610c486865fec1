#pragma once

#include "core/ConsoleSink.h"

#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionShape;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btRigidBody;
class GameObject;
class PhysicsObject;

// The rigid-body world of one level. Builds a body for an object from its model, scale, pose, mass
// and restitution ("box", "sphere" or "convex"), gives it to the object, and maps every body back
// to its object. Destroyed with its level; it removes every body from the Bullet world before any
// of them is deleted.
class PhysicsWorld {
  public:
    // Takes its substep limit from `system.physics-substeps`; a level sets its own with
    // `setMaxSubsteps` before the first step.
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Stores the gravity (units per second squared) and hands it to the Bullet world once it
    // exists, so a level can set it before `init`.
    void setGravity(const glm::vec3& gravity);
    // Creates the Bullet world with the stored gravity. Called once, before bodies are added
    // (adding a body to a world that was not initialised initialises it).
    void init();

    // Build a body of that kind for the object and give it to the object (`setPhysicsObject`).
    // An object without a model gets none; the error goes once to `mConsole`.
    void addBox(const std::shared_ptr<GameObject>& object);
    void addSphere(const std::shared_ptr<GameObject>& object);
    void addConvex(const std::shared_ptr<GameObject>& object);
    // The body the object's "collision" kind names ("box", "sphere" or "convex"); none for any
    // other kind. The loader and the editor's added objects build bodies alike through this.
    void addBodyOfItsKind(const std::shared_ptr<GameObject>& object);

    // The most substeps one `step` simulates (below 1 counts as 1).
    void setMaxSubsteps(int substeps) { mMaxSubsteps = substeps; }
    // One fixed update of the simulation: `seconds` in substeps of 1/60 s, at most the limit set
    // (the rest of the time is dropped). Returns the number of substeps simulated; 0 before
    // `init`.
    int step(float seconds);

    // The object whose body this is, or empty for a body not made here.
    std::shared_ptr<GameObject> getObject(const btRigidBody* body) const;
    // The Bullet world, for stepping, contacts, ray tests and debug drawing; null before `init`.
    btDiscreteDynamicsWorld* getWorld() const { return mWorld.get(); }

    std::unique_ptr<btCollisionConfiguration> mConfiguration;
    std::unique_ptr<btCollisionDispatcher> mDispatcher;
    std::unique_ptr<btBroadphaseInterface> mBroadphase;
    std::unique_ptr<btConstraintSolver> mSolver;
    std::unique_ptr<btDiscreteDynamicsWorld> mWorld;
    glm::vec3 mGravity{0.0f, -10.0f, 0.0f};
    // Every body made here with its object; the strong references keep the objects, and through
    // them the bodies, alive as long as the world.
    std::map<const btRigidBody*, std::shared_ptr<GameObject>> mObjects;
    // Where the bodies that cannot be made are reported: the console of the load building them.
    ConsoleSink* mConsole = &ConsoleSink::console();

  private:
    int mMaxSubsteps;

    void addRigidBody(std::unique_ptr<btCollisionShape> shape,
                      const std::shared_ptr<GameObject>& object);

    // Every body made here, also if its object later lets go of it: no body may be deleted while
    // the Bullet world still holds it.
    std::vector<std::shared_ptr<PhysicsObject>> mBodies;
};
