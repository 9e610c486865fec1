#include "game/Level.h"

#include "game/Player.h"
#include "game/RunListener.h"
#include "physics/DebugDrawer.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/Light.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <limits>

namespace {

// Room for a busy step's events (a few jewel points, an impulse, the sounds) before the list
// would grow; it never shrinks afterwards.
constexpr std::size_t kEventsReserved = 32;

} // namespace

Level::Level(std::string name, std::string file, std::shared_ptr<Camera> camera,
             std::shared_ptr<Player> player, std::vector<std::shared_ptr<GameObject>> objects,
             std::shared_ptr<PhysicsWorld> physicsWorld, std::shared_ptr<Light> light)
    : mName(std::move(name)), mFile(std::move(file)), mCamera(std::move(camera)),
      mPlayer(std::move(player)), mPhysicsWorld(std::move(physicsWorld)),
      mObjects(std::move(objects)), mRecordTime(std::numeric_limits<float>::max()) {
    mLights.push_back(std::move(light));
    mEvents.reserve(kEventsReserved);
    for (const std::shared_ptr<GameObject>& object : mObjects) {
        if (object && object->mCollectible) {
            ++mJewels;
        }
    }
    mFallDepth = std::numeric_limits<float>::lowest();
    float lowest = std::numeric_limits<float>::max();
    const btDiscreteDynamicsWorld* world = mPhysicsWorld ? mPhysicsWorld->getWorld() : nullptr;
    const btCollisionObject* marble =
        mPlayer && mPlayer->mPhysicsObject ? mPlayer->mPhysicsObject->getBody() : nullptr;
    if (world != nullptr) {
        const btCollisionObjectArray& bodies = world->getCollisionObjectArray();
        for (int i = 0; i < bodies.size(); ++i) {
            const btCollisionObject* body = bodies[i];
            if (body == marble || !body->isStaticOrKinematicObject() ||
                !body->hasContactResponse()) {
                continue;
            }
            btVector3 min, max;
            body->getCollisionShape()->getAabb(body->getWorldTransform(), min, max);
            lowest = std::min(lowest, static_cast<float>(min.y()));
        }
    }
    if (lowest != std::numeric_limits<float>::max()) {
        mFallDepth = lowest - kFallMargin;
    }
}

void Level::setListener(RunListener* listener) {
    mListener = listener;
    if (mListener) {
        mListener->show(*this);
    }
}

void Level::takeMarbleEvents() {
    RunEvents& marble = mPlayer->mEvents;
    if (!marble.empty()) {
        mEvents.insert(mEvents.end(), marble.begin(), marble.end());
        marble.clear();
    }
}

void Level::setRecordTime(float seconds) {
    mRecordTime = seconds;
    if (mListener) {
        mListener->show(*this);
    }
}

void Level::setNumber(unsigned number) {
    mNumber = number;
    if (mListener) {
        mListener->show(*this);
    }
}

void Level::update(float step, const std::shared_ptr<DebugDrawer>& debugDrawer) {
    mEvents.clear();
    // What the inputs made the marble do since the last step (a jump) comes first.
    takeMarbleEvents();
    // Read once: no object's update moves the marble before the marble's own, which comes last
    // and does not use it.
    const glm::vec3 marble = mPlayer->getPosition();
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        mObjects[i]->update(step, marble);
    }

    const int substeps = mPhysicsWorld->step(step);
    // When no substep was simulated the previous lines stay.
    if (substeps >= 1 && debugDrawer && debugDrawer->getDebugMode() != 0 &&
        mPhysicsWorld->getWorld()) {
        debugDrawer->mLines.clear();
        mPhysicsWorld->getWorld()->debugDrawWorld();
    }

    processContacts();
    mPlayer->updateSounds();
    takeMarbleEvents();

    if (!mPlayer->mNotMoved && !mFinished) {
        mTime += step;
        mEvents.push_back({RunEvent::Kind::Clock, mTime});
    }
    const bool fallen = mPlayer->getPosition().y < mFallDepth;
    if (fallen != mFallen) {
        mFallen = fallen;
        mEvents.push_back({fallen ? RunEvent::Kind::Fell : RunEvent::Kind::Recovered});
    }

    for (const std::shared_ptr<Light>& light : mLights) {
        if (light) {
            light->update(step);
        }
    }
    // Inputs not taken for a recording by now belong to no one.
    mPlayer->mInputEvents.clear();
    if (mListener) {
        mListener->stepped(*this);
    }
}

void Level::processContacts() {
    mPlayer->mContacts.clear();
    mBodiesToRemove.clear();
    mObjectsToRemove.clear();

    btDiscreteDynamicsWorld* world = mPhysicsWorld->getWorld();
    const std::shared_ptr<PhysicsObject>& marblePhysics = mPlayer->mPhysicsObject;
    if (!world || !marblePhysics) {
        return;
    }
    const btCollisionObject* marble = marblePhysics->getBody();

    btDispatcher* dispatcher = world->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const btCollisionObject* other = nullptr;
        if (manifold->getBody0() == marble) {
            other = manifold->getBody1();
        } else if (manifold->getBody1() == marble) {
            other = manifold->getBody0();
        } else {
            continue;
        }
        const std::shared_ptr<GameObject> object =
            mPhysicsWorld->getObject(btRigidBody::upcast(other));
        if (!object) {
            continue;
        }

        mPoints.clear();
        const int points = manifold->getNumContacts();
        for (int p = 0; p < points; ++p) {
            if (object->mCollectible) {
                mTime -= 1.0f;
                mEvents.push_back({RunEvent::Kind::JewelCollected});
                mBodiesToRemove.push_back(const_cast<btCollisionObject*>(other));
                mObjectsToRemove.push_back(object);
                continue;
            }
            if (!mFinished && object->mWin) {
                mFinished = true;
                // The records hear of it from the listener, which sets the verdict.
                mEvents.push_back({RunEvent::Kind::Finished, mTime});
            }
            if (object->mHasImpulse) {
                mPlayer->applyImpulse(object->mImpulse, object);
                takeMarbleEvents();
            }
            const btVector3& onFirst = manifold->getContactPoint(p).getPositionWorldOnA();
            mPoints.emplace_back(onFirst.x(), onFirst.y(), onFirst.z());
        }
        if (!mPoints.empty()) {
            // An object already entered keeps its first list.
            mPlayer->mContacts.emplace(object, mPoints);
        }
    }

    btCollisionObjectArray& inWorld = world->getCollisionObjectArray();
    for (btCollisionObject* body : mBodiesToRemove) {
        for (int i = inWorld.size() - 1; i >= 0; --i) {
            if (inWorld[i] == body) {
                world->removeCollisionObject(body);
                break;
            }
        }
    }
    for (const std::shared_ptr<GameObject>& object : mObjectsToRemove) {
        auto it = std::find(mObjects.begin(), mObjects.end(), object);
        if (it != mObjects.end()) {
            mObjects.erase(it);
            if (object->mCollectible) {
                ++mJewelsCollected;
                mEvents.push_back({RunEvent::Kind::JewelsCounted,
                                   static_cast<float>(mJewelsCollected),
                                   static_cast<float>(mJewels)});
            }
        }
    }
}
