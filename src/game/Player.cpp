/*
 * Turns input into forces and impulses on the marble's Bullet body and keeps the timers, contacts,
 * power-ups and events around them. Jumps and power-up uses are logged even when they are refused,
 * so a replay through `applyInput` makes the same decisions again. `jump` and the super jump look
 * in `mContacts` for something to stand on, and `update` empties it, so they need the last contact
 * pass still in place. `updateSounds` belongs after the physics step and the contact pass, as it
 * compares both with what `update` kept.
 */
#include "game/Player.h"

#include "config/Config.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

btVector3 toBullet(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}

btRigidBody* bodyOf(const GameObject& object) {
    return object.mPhysicsObject ? object.mPhysicsObject->getBody() : nullptr;
}

} // namespace

Player::Player() {
    mEvents.reserve(8);
    useSettings(Config::player);
    setModel(ModelLoader::getModel("marble.obj"));
}

Player::~Player() = default;

void Player::useSettings(const PlayerSettings& settings) {
    mSettings = settings;
    mSpawn = settings.spawn;
    mMass = settings.mass;
}

void Player::update(float seconds, const glm::vec3& /*position*/) {
    mJumpTime -= seconds;
    mJumpForceApplied = false;
    mImpulseTime -= seconds;

    // The contacts of one update ago; the contact pass fills mContacts anew.
    mPreviousContacts.swap(mContacts);
    // After the swap this holds the contacts of two updates ago, which would otherwise count as
    // touching.
    mContacts.clear();

    btRigidBody* body = bodyOf(*this);
    mPreviousVelocity = body ? toGlm(body->getLinearVelocity()) : glm::vec3(0.0f);

    // What lasts of a power-up runs out here, before the physics step.
    if (mGlideLeft > 0.0f) {
        // The outer test passes only while time is left, so the end is handled once: 4 seconds in
        // steps of 0.5 reach 0 in the eighth update, which restores gravity and reports it.
        mGlideLeft -= seconds;
        if (mGlideLeft <= 0.0f) {
            setGravityShare(1.0f);
            mEvents.push_back(
                {RunEvent::Kind::PowerUpOver, static_cast<float>(ObjectRole::PowerUp::Glide)});
        }
    }
    if (mTimeStopLeft > 0.0f) {
        mTimeStopLeft -= seconds;
        if (mTimeStopLeft <= 0.0f) {
            mEvents.push_back(
                {RunEvent::Kind::PowerUpOver, static_cast<float>(ObjectRole::PowerUp::TimeStop)});
        }
    }

    if (getPosition().y < -20.0f) {
        respawn();
    }
    GameObject::update(seconds, getPosition());
}

void Player::move(float strafe, float forward) {
    if (strafe == 0.0f && forward == 0.0f) {
        return;
    }
    mNotMoved = false;
    logYaw();
    // The raw values are logged, not the limited push, so a replay goes through the same
    // arithmetic.
    mInputEvents.push_back({InputEvent::Kind::Move, strafe, forward});
    const glm::vec3 right = getRight();
    const glm::vec3 front = getFront();
    glm::vec3 d(right.x * strafe + front.x * forward, 0.0f, right.z * strafe + front.z * forward);
    // A replay may hold inputs far beyond any control's reach; their sum overflows into a force
    // of no number that would take the marble with it. The same direction, scaled down, is
    // pushed instead (every input a control gives keeps its exact old result).
    if (!std::isfinite(glm::dot(d, d))) {
        // For 1e30 and 5e29 the squares overflow a float; divided by the larger size they become 1
        // and 0.5, and the length limit below does the rest.
        const float scale = std::max(std::fabs(strafe), std::fabs(forward));
        d = glm::vec3(right.x * (strafe / scale) + front.x * (forward / scale), 0.0f,
                      right.z * (strafe / scale) + front.z * (forward / scale));
    }
    // A diagonal is no faster than a straight push; smaller inputs stay smaller.
    if (glm::length(d) > 1.0f) {
        // Strafe 1 and forward 1 have length 1.41 and become 0.71 each; 0.5 and 0.5 have length
        // 0.71 and pass unchanged.
        d = glm::normalize(d);
    }
    if (btRigidBody* body = bodyOf(*this)) {
        // The setting is used as a force, so a heavier marble gains speed more slowly.
        body->applyCentralForce(toBullet(d * mSettings.acceleration));
    }
}

void Player::jump() {
    mNotMoved = false;
    mInputEvents.push_back({InputEvent::Kind::Jump});
    const bool touching = std::any_of(mContacts.begin(), mContacts.end(),
                                      [](const auto& contact) { return !contact.second.empty(); });
    if (!touching) {
        return;
    }
    btRigidBody* body = bodyOf(*this);
    if (body && !body->isKinematicObject()) {
        body->applyCentralImpulse(toBullet(mSettings.jumpImpulse));
    }
    mEvents.push_back({RunEvent::Kind::Jump});
    mJumpTime = mSettings.jumpCooldown;
}

void Player::holdJump() {
    mInputEvents.push_back({InputEvent::Kind::HoldJump});
    // Only the time after a jump counts, and several calls in one update push once; `update`
    // clears the flag.
    if (mJumpTime <= 0.0f || mJumpForceApplied) {
        return;
    }
    btRigidBody* body = bodyOf(*this);
    if (body && !body->isKinematicObject()) {
        body->applyCentralForce(toBullet(mSettings.jumpForce));
    }
    mJumpForceApplied = true;
}

void Player::applyImpulse(glm::vec3 impulse, const std::shared_ptr<GameObject>& source) {
    // Only the latest source is remembered, so another object kicks at once even during the
    // cooldown. Holding the pointer keeps the source alive, so a new object cannot take its
    // address and pass for it.
    if (mImpulseTime > 0.0f && source == mLastImpulseSource) {
        return;
    }
    mLastImpulseSource = source;
    mImpulseTime = mSettings.impulseCooldown;
    btRigidBody* body = bodyOf(*this);
    if (body && !body->isKinematicObject()) {
        body->applyCentralImpulse(toBullet(impulse));
    }
    mEvents.push_back({RunEvent::Kind::Impulse});
}

void Player::respawn() {
    ++mRespawns;
    if (mHasSpawnYaw) {
        mYaw = mSpawnYaw;
    }
    setPosition(mSpawn);
    // The marble must not start again with the speed of its fall. Jump time, a held power-up and a
    // running glide are not reset.
    if (btRigidBody* body = bodyOf(*this)) {
        body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    }
}

void Player::usePowerUp() {
    mInputEvents.push_back({InputEvent::Kind::UsePowerUp});
    const ObjectRole::PowerUp held = mPowerUp;
    btRigidBody* body = bodyOf(*this);
    if (held == ObjectRole::PowerUp::None || !body || body->isKinematicObject()) {
        return;
    }
    switch (held) {
    case ObjectRole::PowerUp::SuperJump: {
        const bool touching =
            std::any_of(mContacts.begin(), mContacts.end(),
                        [](const auto& contact) { return !contact.second.empty(); });
        if (!touching) {
            return; // kept for the next time the marble stands on something
        }
        body->applyCentralImpulse(toBullet(mSettings.jumpImpulse * kSuperJumpFactor));
        mJumpTime = mSettings.jumpCooldown;
        break;
    }
    case ObjectRole::PowerUp::SuperSpeed:
        // Dividing by the inverse mass multiplies by the mass, so the gain in speed does not
        // depend on it: at mass 2 the impulse is 12 / 0.5 = 24, and 24 / 2 is 12 units per second.
        body->applyCentralImpulse(toBullet(getFront() * (kSuperSpeed / body->getInvMass())));
        break;
    case ObjectRole::PowerUp::Glide:
        // A glide begun during another must not save the reduced gravity as the normal one: from
        // 10 it would come back as 3 for good.
        if (!(mGlideLeft > 0.0f)) {
            mGravity = toGlm(body->getGravity());
        }
        mGlideLeft = kGlideSeconds;
        setGravityShare(kGlideGravity);
        break;
    case ObjectRole::PowerUp::TimeStop:
        mTimeStopLeft = kTimeStopSeconds;
        break;
    case ObjectRole::PowerUp::None:
        break;
    }
    mNotMoved = false;
    mPowerUp = ObjectRole::PowerUp::None;
    mEvents.push_back({RunEvent::Kind::PowerUpUsed, static_cast<float>(held)});
}

void Player::setGravityShare(float share) {
    if (btRigidBody* body = bodyOf(*this)) {
        // Taken from the saved gravity, not the present one, so repeated calls do not compound.
        body->setGravity(toBullet(mGravity * share));
    }
}

void Player::teleport(const glm::vec3& position) {
    btRigidBody* body = bodyOf(*this);
    // Read first and written back after `setPosition`, so the speed survives whatever the move
    // does to the body.
    const btVector3 linear = body ? body->getLinearVelocity() : btVector3(0.0f, 0.0f, 0.0f);
    const btVector3 angular = body ? body->getAngularVelocity() : btVector3(0.0f, 0.0f, 0.0f);
    setPosition(position);
    if (body) {
        body->setLinearVelocity(linear);
        body->setAngularVelocity(angular);
    }
}

void Player::setupBody() {
    btRigidBody* body = bodyOf(*this);
    if (!body) {
        return;
    }
    const PlayerSettings& settings = mSettings;
    // Bullet puts slow bodies to sleep, and a force alone does not wake one, so a resting marble
    // would ignore `move`.
    body->setActivationState(DISABLE_DEACTIVATION);
    body->setRestitution(settings.restitution);
    body->setDamping(settings.dampingLinear, settings.dampingAngular);
    body->setFriction(settings.friction);
    body->setRollingFriction(settings.frictionRolling);
}

void Player::updateSounds() {
    btRigidBody* body = bodyOf(*this);
    const glm::vec3 v = body ? toGlm(body->getLinearVelocity()) : glm::vec3(0.0f);

    float fastest = 0.0f;
    bool newContact = false;
    for (const auto& contact : mContacts) {
        const btRigidBody* other = bodyOf(*contact.first);
        const glm::vec3 otherVelocity = other ? toGlm(other->getLinearVelocity()) : glm::vec3(0.0f);
        // Speed is relative to the touched object: on a platform that moves at 3, a marble moving
        // along with it at 3 rolls at 0.
        fastest = std::max(fastest, glm::length(v - otherVelocity));
        if (mPreviousContacts.count(contact.first) == 0) {
            newContact = true;
        }
    }

    mEvents.push_back({RunEvent::Kind::Roll, fastest});
    if (newContact) {
        // The change of velocity across this update's physics step.
        mEvents.push_back({RunEvent::Kind::Impact, glm::length(v - mPreviousVelocity)});
    }
}

glm::mat4 Player::getYawMatrix() const {
    return glm::rotate(glm::mat4(1.0f), mYaw, glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::vec3 Player::getFront() const {
    return glm::vec3(getYawMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f));
}

glm::vec3 Player::getRight() const {
    return glm::vec3(getYawMatrix() * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

void Player::applyInput(const InputEvent& event) {
    switch (event.kind) {
    case InputEvent::Kind::Yaw:
        mYaw = event.a;
        break;
    case InputEvent::Kind::Move:
        move(event.a, event.b);
        break;
    case InputEvent::Kind::Jump:
        jump();
        break;
    case InputEvent::Kind::HoldJump:
        holdJump();
        break;
    case InputEvent::Kind::UsePowerUp:
        usePowerUp();
        break;
    case InputEvent::Kind::Restart:
        break;
    }
}

void Player::beginInputLog() {
    mInputEvents.clear();
    // The starting heading is not logged, so a replay must begin from the same one.
    mLoggedYaw = mYaw;
}

void Player::takeInputEvents(std::vector<InputEvent>& out) {
    logYaw();
    out.clear();
    // The caller's emptied vector comes back as the new log, with its storage.
    out.swap(mInputEvents);
}

void Player::logYaw() {
    // Compared by bits, so that -0 and 0 count as different and a heading that is not a number is
    // not logged again and again.
    if (std::memcmp(&mYaw, &mLoggedYaw, sizeof mYaw) != 0) {
        mInputEvents.push_back({InputEvent::Kind::Yaw, mYaw});
        mLoggedYaw = mYaw;
    }
}
