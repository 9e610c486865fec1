#include "physics/PhysicsWorld.h"

#include "config/Config.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/PhysicsObject.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace {

// Bullet's broadphase tree reorders its nodes by comparing their addresses, so the order in which
// new contact manifolds are found, and with it the order the solver works through them, changes
// with where the allocator put things: the same inputs could end in a different bit, enough to
// let a marble that barely rests on a slope roll away in one run and not in the next. Sorting the
// manifolds by the bodies' creation numbers after every collision pass makes the order, and so
// the whole step, depend on the level alone.
class DeterministicWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void performDiscreteCollisionDetection() override {
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        btDispatcher* dispatcher = getDispatcher();
        const int count = dispatcher->getNumManifolds();
        if (count < 2) {
            return;
        }
        btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
        std::stable_sort(manifolds, manifolds + count,
                         [](const btPersistentManifold* a, const btPersistentManifold* b) {
                             const int a0 = creationNumber(a->getBody0());
                             const int b0 = creationNumber(b->getBody0());
                             if (a0 != b0) {
                                 return a0 < b0;
                             }
                             return creationNumber(a->getBody1()) < creationNumber(b->getBody1());
                         });
        // The dispatcher finds a manifold by this index when it releases it.
        for (int i = 0; i < count; ++i) {
            manifolds[i]->m_index1a = i;
        }
    }

  private:
    // The broadphase numbers its proxies in the order the bodies entered the world.
    static int creationNumber(const btCollisionObject* body) {
        const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
        return proxy ? proxy->m_uniqueId : -1;
    }
};

btVector3 toBullet(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}

// The model to build a shape from; logs (once) and yields null when the object has none.
std::shared_ptr<Model> modelOf(GameObject& object, ConsoleSink& console) {
    std::shared_ptr<Model> model = object.getModel();
    if (!model) {
        console.errorOnce("PhysicsWorld: No physics object generated: no model: " + object.mName);
    }
    return model;
}

} // namespace

PhysicsWorld::PhysicsWorld() : mMaxSubsteps(Config::system.physicsSubsteps) {}

PhysicsWorld::~PhysicsWorld() {
    if (mWorld) {
        btCollisionObjectArray objects = mWorld->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i) {
            mWorld->removeCollisionObject(objects[i]);
        }
    }
    mWorld.reset();
    mSolver.reset();
    mBroadphase.reset();
    mDispatcher.reset();
    mConfiguration.reset();
    // Only now that no world holds them may the bodies go.
    mObjects.clear();
    mBodies.clear();
}

void PhysicsWorld::setGravity(const glm::vec3& gravity) {
    mGravity = gravity;
    if (mWorld) {
        mWorld->setGravity(toBullet(gravity));
    }
}

void PhysicsWorld::init() {
    if (mWorld) {
        return;
    }
    mConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
    mDispatcher = std::make_unique<btCollisionDispatcher>(mConfiguration.get());
    mBroadphase = std::make_unique<btDbvtBroadphase>();
    mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
    mWorld = std::make_unique<DeterministicWorld>(mDispatcher.get(), mBroadphase.get(),
                                                  mSolver.get(), mConfiguration.get());
    mWorld->setGravity(toBullet(mGravity));
}

void PhysicsWorld::addBox(const std::shared_ptr<GameObject>& object) {
    const std::shared_ptr<Model> model = modelOf(*object, *mConsole);
    if (!model) {
        return;
    }
    addRigidBody(std::make_unique<btBoxShape>(toBullet(model->mHalfExtents * object->getScale())),
                 object);
}

void PhysicsWorld::addSphere(const std::shared_ptr<GameObject>& object) {
    const std::shared_ptr<Model> model = modelOf(*object, *mConsole);
    if (!model) {
        return;
    }
    addRigidBody(std::make_unique<btSphereShape>(model->mRadius * object->getScale().x), object);
}

void PhysicsWorld::addBodyOfItsKind(const std::shared_ptr<GameObject>& object) {
    if (object->mCollision == "box") {
        addBox(object);
    } else if (object->mCollision == "sphere") {
        addSphere(object);
    } else if (object->mCollision == "convex") {
        addConvex(object);
    }
}

void PhysicsWorld::addConvex(const std::shared_ptr<GameObject>& object) {
    const std::shared_ptr<Model> model = modelOf(*object, *mConsole);
    if (!model) {
        return;
    }
    // The hull is built from the model as it is: the object's scale does not reach it.
    auto hull = std::make_unique<btConvexHullShape>();
    for (const std::shared_ptr<Mesh>& mesh : model->getMeshes()) {
        if (mesh->mVertices.empty()) {
            continue;
        }
        for (unsigned int index : mesh->mIndices) {
            if (index < mesh->mVertices.size()) {
                hull->addPoint(toBullet(mesh->mVertices[index].position), false);
            }
        }
    }
    // Same bounds as recalculating after every point, without the quadratic cost.
    hull->recalcLocalAabb();
    if (hull->getNumPoints() == 0) {
        mConsole->errorOnce("PhysicsWorld: No physics object generated: no vertices: " +
                            object->mName);
        return;
    }
    if (object->mConvexReduce) {
        btShapeHull reduced(hull.get());
        reduced.buildHull(hull->getMargin());
        auto shape = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < reduced.numVertices(); ++i) {
            shape->addPoint(reduced.getVertexPointer()[i], false);
        }
        shape->recalcLocalAabb();
        hull = std::move(shape);
    }
    addRigidBody(std::move(hull), object);
}

void PhysicsWorld::addRigidBody(std::unique_ptr<btCollisionShape> shape,
                                const std::shared_ptr<GameObject>& object) {
    init();
    const std::shared_ptr<Model> model = object->getModel();
    const bool isBox = object->mCollision == "box";

    // Bullet's yaw-pitch-roll: yaw about y, pitch about x, roll about z.
    const glm::vec3& angles = object->getLocalRotation();
    glm::vec3 origin = object->getPosition();
    if (isBox) {
        origin += model->mCenter;
    }
    const btTransform pose(btQuaternion(angles.y, angles.x, angles.z), toBullet(origin));
    auto motionState = std::make_unique<btDefaultMotionState>(pose);

    const btScalar mass = object->mMass;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mass != 0.0f) {
        if (object->mCollision == "convex") {
            // The hull is unscaled; its inertia follows the scaled bounding box instead.
            btBoxShape box(toBullet(model->mHalfExtents * object->getScale()));
            box.calculateLocalInertia(mass, inertia);
        } else {
            shape->calculateLocalInertia(mass, inertia);
        }
    }

    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState.get(), shape.get(), inertia);
    auto body = std::make_unique<btRigidBody>(info);
    btRigidBody* raw = body.get();
    mObjects[raw] = object;
    raw->setRestitution(object->mRestitution);
    int flags = raw->getCollisionFlags();
    if (object->mCollectible || object->mRole.powerUp != ObjectRole::PowerUp::None) {
        // The marble passes through jewels and power-ups; their contacts are still reported.
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    if (mass == 0.0f) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    raw->setCollisionFlags(flags);
    raw->setActivationState(DISABLE_DEACTIVATION);

    const bool kinematic = raw->isKinematicObject();
    auto physicsObject = std::make_shared<PhysicsObject>(std::move(shape), std::move(motionState),
                                                         std::move(body), kinematic);
    mBodies.push_back(physicsObject);
    object->setPhysicsObject(physicsObject);
    mWorld->addRigidBody(raw);
}

int PhysicsWorld::step(float seconds) {
    if (!mWorld) {
        return 0;
    }
    // Without at least one substep the world would stand still (or Bullet would take the whole
    // time in one variable step).
    const int maxSubsteps = std::max(1, mMaxSubsteps);
    const int due = mWorld->stepSimulation(seconds, maxSubsteps, 1.0f / 60.0f);
    // Bullet reports the substeps that were due, also those it dropped.
    return std::min(due, maxSubsteps);
}

std::shared_ptr<GameObject> PhysicsWorld::getObject(const btRigidBody* body) const {
    auto it = mObjects.find(body);
    return it == mObjects.end() ? nullptr : it->second;
}
