/*
 * Advances a running level by fixed steps and turns what happens into a list of events. `update`
 * moves the objects, lets trapdoors and power-ups react, steps the physics world, then reads the
 * marble's contacts to apply the rules. `processContacts` only arms or records what takes time,
 * and `advanceReactions` carries it out in later steps. `mObjects`, the lists of trapdoors and
 * switch-driven objects and the jewel count describe the same level, so the editing methods at the
 * end change them together. The marble stays last in `mObjects`, and code that inserts relies on
 * finding it there.
 */
#include "game/Level.h"

#include "game/Player.h"
#include "game/RunListener.h"
#include "physics/DebugDrawer.h"
#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/Light.h"
#include "scene/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <limits>

namespace {

// Room for a busy step's events (a few jewel points, an impulse, the sounds) before the list
// would grow; it never shrinks afterwards.
constexpr std::size_t kEventsReserved = 32;

} // namespace

// Derives from the loaded objects what the rules need later: the jewel total, the fall depth, the
// trapdoors with their home positions and the objects that switches drive. A missing marble,
// physics world or list entry is tolerated here.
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
    // With no solid body to measure this value stays, and no finite height lies below it, so the
    // marble can't count as fallen.
    mFallDepth = std::numeric_limits<float>::lowest();
    float lowest = std::numeric_limits<float>::max();
    const btDiscreteDynamicsWorld* world = mPhysicsWorld ? mPhysicsWorld->getWorld() : nullptr;
    const btCollisionObject* marble =
        mPlayer && mPlayer->mPhysicsObject ? mPlayer->mPhysicsObject->getBody() : nullptr;
    if (world != nullptr) {
        const btCollisionObjectArray& bodies = world->getCollisionObjectArray();
        for (int i = 0; i < bodies.size(); ++i) {
            const btCollisionObject* body = bodies[i];
            // Loose bodies would tie the depth to something that can itself drop, and bodies
            // without contact response can't carry the marble.
            if (body == marble || !body->isStaticOrKinematicObject() ||
                !body->hasContactResponse()) {
                continue;
            }
            btVector3 min, max;
            // World-space bounds at the pose the body has now. The depth isn't measured again, so
            // a platform that later travels lower doesn't move it.
            body->getCollisionShape()->getAabb(body->getWorldTransform(), min, max);
            lowest = std::min(lowest, static_cast<float>(min.y()));
        }
    }
    if (lowest != std::numeric_limits<float>::max()) {
        // With the lowest solid body reaching down to y = -3, the marble has fallen once its
        // centre is below -5.
        mFallDepth = lowest - kFallMargin;
    }

    std::size_t returning = 0;
    for (const std::shared_ptr<GameObject>& object : mObjects) {
        if (!object) {
            continue;
        }
        const ObjectRole& role = object->mRole;
        // Zero is a valid delay, so a negative value marks an object that is no trapdoor.
        if (role.trapdoor >= 0.0f && object->mPhysicsObject) {
            mTrapdoors.push_back({object, object->getLocalPosition()});
        }
        if (!role.triggeredBy.empty()) {
            mSwitchDriven.push_back(object);
        }
        if (role.powerUp != ObjectRole::PowerUp::None && role.respawn > 0.0f) {
            ++returning;
        }
    }
    // A power-up leaves `mObjects` while it waits to return, so it can't be in this list twice and
    // the count made above is enough for the objects loaded here.
    mReturning.reserve(returning);
    if (mPlayer) {
        mStartMarble = mPlayer->getPosition();
    }
}

// `setRecordTime` and `setNumber` show the level again, so a listener attached before them still
// ends up with current values.
void Level::setListener(RunListener* listener) {
    mListener = listener;
    if (mListener) {
        mListener->show(*this);
    }
}

// Appends the marble's events and empties its list, so none is delivered twice. Calling it right
// after something made the marble act puts those events at their place in the step's order.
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

// Needs a marble and a physics world. The order matters: reactions come before the physics step,
// so a body removed or put back counts in that same step, and the contacts are read after it. The
// listener comes last, when the list of events is complete.
void Level::update(float step, const std::shared_ptr<DebugDrawer>& debugDrawer) {
    mEvents.clear();
    // What the inputs made the marble do since the last step (a jump) comes first.
    takeMarbleEvents();
    // Read once: no object's update moves the marble before the marble's own, which comes last
    // and does not use it.
    const glm::vec3 marble = mPlayer->getPosition();
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        GameObject& object = *mObjects[i];
        if (object.mRole.waiting) {
            // Held at the start of its animations, as if the level began when its switch is hit.
            object.update(0.0f, mStartMarble);
        } else {
            object.update(step, marble);
        }
    }
    advanceReactions(step);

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

    // A time stop holds the clock while it lasts.
    if (!mPlayer->mNotMoved && !mFinished && !(mPlayer->mTimeStopLeft > 0.0f)) {
        // The contact pass has already run, so the step that wins adds no time: a run at 12.5 s
        // that touches a win object reports 12.5 in `Finished` and gets no further `Clock` event.
        mTime += step;
        mEvents.push_back({RunEvent::Kind::Clock, mTime});
    }
    const bool fallen = mPlayer->getPosition().y < mFallDepth;
    // Only a change is reported, so a marble that keeps falling yields one `Fell`, and one
    // `Recovered` when it is back above the depth.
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

// Works in three stages: walk the contact manifolds and apply the rules, then take collected
// objects out, then teleport. Removal has to wait because taking a body out of a Bullet world
// releases its manifolds, which would change the list being walked.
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
    // Points into the touched object's role. Should that object be collected in this step,
    // `mObjectsToRemove` still holds it, so the pointer lasts until the teleport below.
    const glm::vec3* teleport = nullptr;

    btDispatcher* dispatcher = world->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const btCollisionObject* other = nullptr;
        // Bullet may store the marble as either body of the pair, so both sides are checked.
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
        // Can be zero: a manifold exists while two bounding boxes overlap, even if the shapes
        // don't touch. The rules below therefore ask for at least one point.
        const int points = manifold->getNumContacts();
        const ObjectRole& role = object->mRole;
        if (role.powerUp != ObjectRole::PowerUp::None) {
            // Taken like a jewel, once, and only by a marble with its hands free.
            if (points > 0 && mPlayer->mPowerUp == ObjectRole::PowerUp::None &&
                std::find(mObjectsToRemove.begin(), mObjectsToRemove.end(), object) ==
                    mObjectsToRemove.end()) {
                // Set at once, so of two power-ups touched in the same step the second stays where
                // it is.
                mPlayer->mPowerUp = role.powerUp;
                mEvents.push_back({RunEvent::Kind::PowerUpTaken, static_cast<float>(role.powerUp)});
                mBodiesToRemove.push_back(const_cast<btCollisionObject*>(other));
                mObjectsToRemove.push_back(object);
            }
            // Taken or not, a power-up goes no further: it gives the marble no contact entry and
            // triggers none of the rules below.
            continue;
        }
        if (points > 0) {
            if (role.checkpoint && object != mCheckpoint) {
                reachCheckpoint(object);
            }
            if (role.trapdoor >= 0.0f) {
                for (Trapdoor& trapdoor : mTrapdoors) {
                    // Only an idle trapdoor is armed, so staying on it or touching it again
                    // doesn't restart the countdown.
                    if (trapdoor.object == object && trapdoor.state == Trapdoor::State::Idle) {
                        trapdoor.state = Trapdoor::State::Armed;
                        trapdoor.left = role.trapdoor;
                    }
                }
            }
            // One teleport a step, and only on arrival: a marble still touching the
            // teleporter it came through is not sent again.
            if (role.teleports && !teleport && mPlayer->mPreviousContacts.count(object) == 0) {
                teleport = &role.teleport;
            }
            if (!role.trigger.empty()) {
                releaseSwitch(role.trigger);
            }
        }
        for (int p = 0; p < points; ++p) {
            if (object->mCollectible) {
                mTime -= 1.0f;
                mEvents.push_back({RunEvent::Kind::JewelCollected});
                mBodiesToRemove.push_back(const_cast<btCollisionObject*>(other));
                mObjectsToRemove.push_back(object);
                // Skips the point list, so a jewel doesn't appear among the marble's contacts.
                continue;
            }
            if (!mFinished && object->mWin) {
                mFinished = true;
                // The records hear of it from the listener, which sets the verdict.
                mEvents.push_back({RunEvent::Kind::Finished, mTime});
            }
            if (object->mHasImpulse) {
                mPlayer->applyImpulse(object->mImpulse, object);
                // Fetched inside the loop so that the events of this impulse come before those of
                // the next contact.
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
    // A jewel is listed once for each contact point, so the same body can turn up several times.
    // Looking it up in the world first makes the repeats do nothing.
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
        // A jewel listed for three contact points is found only the first time, so it adds one to
        // `mJewelsCollected`. `mJewels` stays as it is, since it holds the total.
        if (it != mObjects.end()) {
            mObjects.erase(it);
            if (object->mCollectible) {
                ++mJewelsCollected;
                mEvents.push_back({RunEvent::Kind::JewelsCounted,
                                   static_cast<float>(mJewelsCollected),
                                   static_cast<float>(mJewels)});
            }
            if (object->mRole.powerUp != ObjectRole::PowerUp::None &&
                object->mRole.respawn > 0.0f) {
                mReturning.push_back({object, object->mRole.respawn});
            }
        }
    }

    if (teleport) {
        mPlayer->teleport(*teleport);
        mEvents.push_back({RunEvent::Kind::Teleported});
    }
}

// The checkpoint is remembered even when a body is missing. The spawn point then stays as it was
// and no event is sent, and further touches of the same checkpoint don't come here again.
void Level::reachCheckpoint(const std::shared_ptr<GameObject>& checkpoint) {
    mCheckpoint = checkpoint;
    const btRigidBody* body =
        checkpoint->mPhysicsObject ? checkpoint->mPhysicsObject->getBody() : nullptr;
    const btRigidBody* marble =
        mPlayer->mPhysicsObject ? mPlayer->mPhysicsObject->getBody() : nullptr;
    if (!body || !marble) {
        return;
    }
    btVector3 min, max, marbleMin, marbleMax;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), min, max);
    marble->getCollisionShape()->getAabb(marble->getWorldTransform(), marbleMin, marbleMax);
    // On top of it, the marble's lowest point a little above its highest.
    const float radius = 0.5f * static_cast<float>(marbleMax.y() - marbleMin.y());
    // For a checkpoint spanning x from 3 to 5 with its top at y = 2, and a marble 1 unit high, the
    // spawn is at x = 4 and y = 2 + 0.5 + 0.05 = 2.55.
    mPlayer->mSpawn = glm::vec3(0.5f * static_cast<float>(min.x() + max.x()),
                                static_cast<float>(max.y()) + radius + 0.05f,
                                0.5f * static_cast<float>(min.z() + max.z()));
    mPlayer->mHasSpawnYaw = true;
    mPlayer->mSpawnYaw = checkpoint->getLocalRotation().y;
    mEvents.push_back({RunEvent::Kind::Checkpoint});
}

// Released objects stay in the list but no longer wait, so hitting the switch again has no effect.
// The contact pass follows the object updates, so their animations first advance in the next step.
void Level::releaseSwitch(const std::string& name) {
    for (const std::shared_ptr<GameObject>& object : mSwitchDriven) {
        if (object->mRole.waiting && object->mRole.triggeredBy == name) {
            object->mRole.waiting = false;
        }
    }
}

// Runs before the physics step and the contact pass, so a trapdoor touched in one step starts
// counting in the next. Even with a delay of 0 it drops one step after the touch.
void Level::advanceReactions(float step) {
    btDiscreteDynamicsWorld* world = mPhysicsWorld->getWorld();
    if (!world) {
        return;
    }
    for (Trapdoor& trapdoor : mTrapdoors) {
        btRigidBody* body = trapdoor.object->mPhysicsObject->getBody();
        switch (trapdoor.state) {
        case Trapdoor::State::Idle:
            break;
        case Trapdoor::State::Armed:
            trapdoor.left -= step;
            if (trapdoor.left <= 0.0f) {
                world->removeRigidBody(body);
                trapdoor.state = Trapdoor::State::Away;
                trapdoor.left = kTrapdoorAway;
            }
            break;
        case Trapdoor::State::Away: {
            trapdoor.left -= step;
            if (trapdoor.left <= 0.0f) {
                trapdoor.object->setPosition(trapdoor.home);
                world->addRigidBody(body);
                trapdoor.state = Trapdoor::State::Idle;
                break;
            }
            // Sinks out of sight within its first second away; its body is out of the world.
            const float away = std::min(1.0f, kTrapdoorAway - trapdoor.left);
            // Measured from home each time, so no error builds up: 0.25 s after the drop it is 1.5
            // units down, and from 1 s on it rests 6 units down until it returns.
            trapdoor.object->setPosition(trapdoor.home -
                                         glm::vec3(0.0f, kTrapdoorSink * away, 0.0f));
            break;
        }
        }
    }
    // The index moves on only past entries that stay, because erasing one shifts the next into its
    // place.
    for (std::size_t i = 0; i < mReturning.size();) {
        Returning& returning = mReturning[i];
        returning.left -= step;
        if (returning.left > 0.0f) {
            ++i;
            continue;
        }
        if (returning.object->mPhysicsObject) {
            world->addRigidBody(returning.object->mPhysicsObject->getBody());
        }
        // Back among the objects, before the marble, which stays last.
        auto at = mObjects.end();
        if (!mObjects.empty() && mObjects.back() == mPlayer) {
            --at;
        }
        mObjects.insert(at, returning.object);
        mReturning.erase(mReturning.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Does nothing for a null object or one already in the level, which keeps jewels and role lists
// from being counted or filled twice.
void Level::insertObject(const std::shared_ptr<GameObject>& object, std::size_t index) {
    if (!object || std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end()) {
        return;
    }
    // The marble stays last: it is updated after every object it may stand on.
    std::size_t limit = mObjects.size();
    if (limit > 0 && mObjects.back() == mPlayer) {
        --limit;
    }
    // In a level of five objects with the marble at index 4, a requested index of 9 becomes 4 and
    // the marble moves to 5.
    mObjects.insert(mObjects.begin() + static_cast<std::ptrdiff_t>(std::min(index, limit)), object);
    btDiscreteDynamicsWorld* world = mPhysicsWorld ? mPhysicsWorld->getWorld() : nullptr;
    if (world && object->mPhysicsObject) {
        btRigidBody* body = object->mPhysicsObject->getBody();
        // A body has a broadphase handle only while it is in a world, so this avoids adding it a
        // second time.
        if (body->getBroadphaseHandle() == nullptr) {
            world->addRigidBody(body);
        }
    }
    if (object->mCollectible) {
        ++mJewels;
    }
    const ObjectRole& role = object->mRole;
    if (role.trapdoor >= 0.0f && object->mPhysicsObject) {
        mTrapdoors.push_back({object, object->getLocalPosition()});
    }
    if (!role.triggeredBy.empty()) {
        mSwitchDriven.push_back(object);
    }
}

// Refuses the marble as well as null and unlisted objects, returning -1 with nothing changed. The
// index is worked out before the erase, which invalidates the iterator.
int Level::takeObject(const std::shared_ptr<GameObject>& object) {
    const auto found = std::find(mObjects.begin(), mObjects.end(), object);
    if (!object || object == mPlayer || found == mObjects.end()) {
        return -1;
    }
    const int index = static_cast<int>(found - mObjects.begin());
    mObjects.erase(found);
    btDiscreteDynamicsWorld* world = mPhysicsWorld ? mPhysicsWorld->getWorld() : nullptr;
    if (world && object->mPhysicsObject) {
        btRigidBody* body = object->mPhysicsObject->getBody();
        // The body of a trapdoor that is away has already left the world and must not be removed
        // again.
        if (body->getBroadphaseHandle() != nullptr) {
            world->removeRigidBody(body);
        }
    }
    if (object->mCollectible) {
        --mJewels;
    }
    // A trapdoor away would otherwise put its body back; a switch would still start it.
    for (auto it = mTrapdoors.begin(); it != mTrapdoors.end(); ++it) {
        if (it->object == object) {
            if (it->state == Trapdoor::State::Away) {
                // Undoes the sinking, so the object leaves the level at its home position and
                // `insertObject` would record the right home if it is put back.
                object->setPosition(it->home);
            }
            mTrapdoors.erase(it);
            break;
        }
    }
    mSwitchDriven.erase(std::remove(mSwitchDriven.begin(), mSwitchDriven.end(), object),
                        mSwitchDriven.end());
    if (mCheckpoint == object) {
        // Only the reference is dropped; the spawn point already given to the marble isn't touched
        // here.
        mCheckpoint.reset();
    }
    return index;
}

// The count has to be compared before `applyTo` overwrites the old flag. An object outside
// `mObjects` gets its flags without changing the count.
void Level::setFlags(GameObject& object, const ObjectFlags& flags) {
    const bool inLevel =
        std::find_if(mObjects.begin(), mObjects.end(), [&object](const auto& listed) {
            return listed.get() == &object;
        }) != mObjects.end();
    if (inLevel && object.mCollectible != flags.collectible) {
        mJewels += flags.collectible ? 1 : -1;
    }
    flags.applyTo(object);
    if (object.mPhysicsObject) {
        btRigidBody* body = object.mPhysicsObject->getBody();
        // Starts from the present flags and changes a single bit, so a static or kinematic body
        // remains one.
        int bodyFlags = body->getCollisionFlags();
        if (flags.passThrough()) {
            bodyFlags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        } else {
            bodyFlags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        }
        body->setCollisionFlags(bodyFlags);
    }
}
