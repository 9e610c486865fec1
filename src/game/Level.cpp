#include "game/Level.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "game/Player.h"
#include "game/Record.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Light.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

Level::Level(std::string name, std::string file, std::shared_ptr<Camera> camera,
             std::shared_ptr<Player> player, std::vector<std::shared_ptr<GameObject>> objects,
             std::shared_ptr<PhysicsWorld> physicsWorld, std::shared_ptr<Light> light)
    : mName(std::move(name)), mFile(std::move(file)), mCamera(std::move(camera)),
      mPlayer(std::move(player)), mPhysicsWorld(std::move(physicsWorld)),
      mObjects(std::move(objects)), mRecordTime(std::numeric_limits<float>::max()) {
    mLights.push_back(std::move(light));
}

Level::~Level() = default;

void Level::setRecordTime(float seconds) {
    mRecordTime = seconds;
}

void Level::update(float step, const std::shared_ptr<DebugDrawer>& debugDrawer) {
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        mObjects[i]->update(step, mPlayer->getPosition());
    }

    const int substeps = mPhysicsWorld->step(step);
    // The debug lines of the world are collected here once a drawer is attached; when no substep
    // was simulated the previous lines stay.
    (void)debugDrawer;
    (void)substeps;

    processContacts();
    mPlayer->updateSounds();

    if (!mPlayer->mNotMoved && !mFinished) {
        mTime += step;
    }

    for (const std::shared_ptr<Light>& light : mLights) {
        if (light) {
            light->update(step);
        }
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
                std::cout << "Jewel collected. -1 seconds to time!" << std::endl;
                Audio::instance().playSound("collect");
                mBodiesToRemove.push_back(const_cast<btCollisionObject*>(other));
                mObjectsToRemove.push_back(object);
                continue;
            }
            if (!mFinished && object->mWin) {
                mFinished = true;
                std::cout << "Level " << mFile << " finished after " << mTime << " s." << std::endl;
                if (Record::instance().submit(mFile, mTime)) {
                    std::cout << "Congratulations! That's a new record!" << std::endl;
                }
            }
            if (object->mHasImpulse) {
                mPlayer->applyImpulse(object->mImpulse, object);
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
        }
    }
}
