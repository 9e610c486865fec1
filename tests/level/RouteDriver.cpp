/*
 * Turns a JSON array of route points into a list of ways and steers the marble along them with the
 * inputs a player could give. The constructor fixes each way's speed and waiting point once; after
 * that one step is decide, apply, the level's own update and stepped, in that order. Inside
 * decide, the kind and stage of the current way yield a wanted horizontal velocity, which is
 * compared with the marble's real one and projected onto its heading as strafe and forward. The
 * index of the current way, its stage and the watched platform carry over between steps, and
 * nextWay resets them together.
 */
#include "level/RouteDriver.h"

#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/JsonRead.h"
#include "physics/PhysicsWorld.h"
#include "scene/Animation.h"
#include "scene/GameObject.h"
#include "scene/Keyframe.h"
#include "scene/Model.h"
#include "scene/PhysicsObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

const float kPi = 3.14159265f;
const float kBrake = 5.0f;     // m/s² the driver plans to brake with before a bend
const float kCrossGain = 2.0f; // m/s of correction per metre off the way
const float kReach = 3.2f;     // how near a platform's centre must come to a route point
const float kTurnRate = 3.0f;  // rad/s the heading follows the way with

glm::vec3 flat(const glm::vec3& v) {
    return glm::vec3(v.x, 0.0f, v.z);
}

// Shortens `v` to `most` and keeps its direction. A zero vector takes the second branch, so
// nothing is divided by zero.
glm::vec3 clampLength(const glm::vec3& v, float most) {
    const float length = glm::length(v);
    return length > most ? v * (most / length) : v;
}

// A key that is absent reads as a null value, which is not numeric, so absent and wrongly typed
// entries both give the fallback.
float numberOr(const Json::Value& value, float fallback) {
    return value.isNumeric() ? value.asFloat() : fallback;
}

// The top of a platform's body at its present pose.
float topOf(GameObject& platform) {
    // Without a model the top is taken to be the position itself. Rotation is not considered, so
    // the result holds for upright bodies.
    const std::shared_ptr<Model> model = platform.getModel();
    const float half = model ? model->mHalfExtents.y * platform.getScale().y : 0.0f;
    return platform.getPosition().y + half;
}

// A platform position `at` (its centre) is within reach of a route point (a marble centre) when
// the point is over the platform's edge region and level with its top.
bool reaches(const glm::vec3& at, float top, const glm::vec3& point, float level = 1.0f) {
    // The half metre leads from the marble's centre down to the surface under it: a point at y 3.5
    // matches a top at 3.0. Distance is measured horizontally, and `level` is the height
    // difference still accepted.
    return glm::length(flat(at - point)) <= kReach && std::fabs(top - (point.y - 0.5f)) < level;
}

} // namespace

glm::vec3 routePoint(const Json::Value& point) {
    glm::vec3 v(0.0f);
    JsonRead("route").vectorOf(point["to"], "route point", v);
    return v;
}

std::shared_ptr<GameObject> groundBelow(const Level& level, const glm::vec3& point, float depth) {
    btDiscreteDynamicsWorld& world = *level.mPhysicsWorld->getWorld();
    // Starting half a metre above the point keeps ground at the point's own height ahead of the
    // ray's start.
    btVector3 from(point.x, point.y + 0.5f, point.z);
    btVector3 to(point.x, point.y - depth, point.z);
    btCollisionWorld::AllHitsRayResultCallback hits(from, to);
    world.rayTest(from, to, hits);
    std::shared_ptr<GameObject> best;
    // Hit fractions run from 0 to 1, so 2 lies beyond them and the first accepted hit is taken.
    // Bullet does not sort the hits by distance, hence the search for the smallest.
    float nearest = 2.0f;
    for (int i = 0; i < hits.m_collisionObjects.size(); ++i) {
        auto object = level.mPhysicsWorld->getObject(
            static_cast<const btRigidBody*>(hits.m_collisionObjects[i]));
        if (object && !object->mCollectible && object != level.mPlayer &&
            hits.m_hitFractions[i] < nearest) {
            nearest = hits.m_hitFractions[i];
            best = object;
        }
    }
    return best;
}

std::shared_ptr<GameObject> rideBetween(const Level& level, const glm::vec3& from,
                                        const glm::vec3& to) {
    for (const auto& object : level.mObjects) {
        if (!object->mPositionAnimation || !object->mPhysicsObject || object->mCollectible) {
            continue;
        }
        const Animation& animation = *object->mPositionAnimation;
        // Taking the animation's current offset off the position gives the point the keyframes are
        // relative to. A platform at x 12 with an offset of 4 has its base at 8, so a keyframe of
        // 10 puts it at 18.
        const glm::vec3 base = object->getPosition() - animation.mValue;
        const float lift = topOf(*object) - object->getPosition().y;
        bool nearFrom = false, nearTo = false;
        // The two ends may be matched by different keyframes, and their order does not matter.
        // Only the keyframe poses are tested, not the path between them.
        for (const auto& keyframe : animation.mKeyframes) {
            const glm::vec3 at = base + keyframe->mValue;
            nearFrom = nearFrom || reaches(at, at.y + lift, from);
            nearTo = nearTo || reaches(at, at.y + lift, to);
        }
        if (nearFrom && nearTo) {
            return object;
        }
    }
    return nullptr;
}

RouteDriver::RouteDriver(Level& level, const Json::Value& route) : mLevel(level) {
    if (!route.isArray()) {
        return;
    }
    mLowest = 1e9f;
    for (Json::ArrayIndex i = 0; i < route.size(); ++i) {
        mLowest = std::min(mLowest, routePoint(route[i]).y);
    }
    // The first entry only supplies the starting position, so a route of n points gives n - 1
    // ways, and the "by" of an entry says how to reach that entry.
    for (Json::ArrayIndex i = 1; i < route.size(); ++i) {
        Way way;
        way.from = routePoint(route[i - 1]);
        way.to = routePoint(route[i]);
        way.by = route[i]["by"].isString() ? route[i]["by"].asString() : "";
        way.speed = numberOr(route[i]["speed"], 0.0f);
        way.use = route[i]["use"].isBool() && route[i]["use"].asBool();
        const Json::Value& phase = route[i]["phase"];
        if (phase.isArray() && phase.size() == 2) {
            way.period = numberOr(phase[0], 0.0f);
            way.phase = numberOr(phase[1], 0.0f);
        }
        // A speed given in the route wins. Otherwise leaps get the speed their flight needs, which
        // is why `from` and `to` must be filled in before this.
        if (way.speed <= 0.0f) {
            way.speed = way.by == "jump"        ? jumpSpeed(way)
                        : way.by == "superjump" ? jumpSpeed(way, Player::kSuperJumpFactor)
                        : way.by == "glide"     ? jumpSpeed(way, 1.0f, Player::kGlideGravity)
                        : way.by == "launch"    ? 5.0f
                                                : 6.0f;
        }
        mWays.push_back(way);
    }
    if (!mWays.empty()) {
        mWays.back().last = true;
    }
    // Platforms are awaited on firm ground: the way before a ride ends there.
    for (std::size_t i = 0; i < mWays.size(); ++i) {
        Way& way = mWays[i];
        way.hold = way.from;
        // The first way has no predecessor to show which direction leads back, so a ride there
        // waits at `from`. In other cases the previous way is made to end at the waiting point,
        // while `from` stays unchanged for judging when the platform has arrived.
        if (way.by == "ride" && i > 0) {
            way.hold = firmGround(way.from, mWays[i - 1].from);
            mWays[i - 1].to = way.hold;
        }
    }
}

// An entry in the contact map may hold an empty list, so the presence of a key alone does not
// count as a touch.
bool RouteDriver::touching() const {
    for (const auto& contact : mLevel.mPlayer->mContacts) {
        if (!contact.second.empty()) {
            return true;
        }
    }
    return false;
}

// The speed to have at the end of way `index`, chosen so that the next way can begin properly. The
// order of the tests matters: a leap that waits for its cycle must be met at a standstill, not at
// its run-up speed.
float RouteDriver::entrySpeed(std::size_t index) const {
    if (index + 1 >= mWays.size()) {
        return 2.0f;
    }
    const Way& way = mWays[index];
    const Way& next = mWays[index + 1];
    if (next.by == "ride" || next.period > 0.0f) {
        return 0.0f;
    }
    if (next.by == "launch") {
        return 1.5f;
    }
    if (next.by == "jump" || next.by == "superjump" || next.by == "glide") {
        return next.speed;
    }
    if (next.by == "teleport") {
        return std::min(way.speed, 3.0f);
    }
    const glm::vec3 a = flat(way.to - way.from), b = flat(next.to - next.from);
    if (glm::length(a) < 1e-3f || glm::length(b) < 1e-3f) {
        return 1.5f;
    }
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, so
    // it is clamped. A 90° bend (1.57 rad) is then entered at 1.5 m/s at most, a 30° one (0.52
    // rad) at 3 m/s at most.
    const float turn =
        std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
    if (turn > kPi / 3.0f) {
        return std::min(next.speed, 1.5f);
    }
    if (turn > kPi / 8.0f) {
        return std::min(next.speed, 3.0f);
    }
    return next.speed;
}

// Splits the marble's offset into a part along the way and a part across it; the first sets the
// speed, the second is steered back to zero. A way without horizontal length has no direction, so
// the marble is just drawn to its start.
glm::vec3 RouteDriver::follow(const Way& way, const glm::vec3& p, float speed,
                              float endSpeed) const {
    const glm::vec3 d = flat(way.to - way.from);
    const float length = glm::length(d);
    const glm::vec3 rel = flat(p - way.from);
    if (length < 1e-3f) {
        return clampLength(-rel * kCrossGain, speed);
    }
    const glm::vec3 dir = d / length;
    const float along = glm::dot(rel, dir);
    const glm::vec3 cross = rel - dir * along;
    const float remaining = std::max(0.0f, length - along);
    // The highest speed from which braking at kBrake still reaches `endSpeed` in the distance
    // left. With 2.5 m to go and an end speed of 0 that is sqrt(2 * 5 * 2.5) = 5 m/s. Past the end
    // it stays at `endSpeed`.
    const float allowed = std::sqrt(endSpeed * endSpeed + 2.0f * kBrake * remaining);
    return dir * std::min(speed, allowed) - cross * kCrossGain;
}

glm::vec3 RouteDriver::firmGround(const glm::vec3& point, const glm::vec3& back) const {
    const glm::vec3 d = flat(back - point);
    if (glm::length(d) < 1e-3f) {
        return point;
    }
    const glm::vec3 dir = glm::normalize(d);
    // Probes every 10 cm for up to 6 m, at the height of `point`. Ground with a position animation
    // or a parent is rejected because it may move. The added 0.7 m keeps the marble off the edge:
    // firm ground found at 1.2 m gives a point 1.9 m back.
    for (float s = 0.0f; s < 6.0f; s += 0.1f) {
        const std::shared_ptr<GameObject> ground = groundBelow(mLevel, point + dir * s, 1.0f);
        if (ground && !ground->mPositionAnimation && !ground->mPosPosAnimation &&
            !ground->getParent()) {
            return point + dir * (s + 0.7f);
        }
    }
    return point;
}

float RouteDriver::jumpSpeed(const Way& way, float impulseFactor, float gravityShare) const {
    // The flight of a held jump back down to the landing height, stepped like the physics.
    const float mass = mLevel.mPlayer->mMass;
    const float g = mLevel.mPhysicsWorld->mGravity.y;
    const float rise = way.to.y - way.from.y;
    const PlayerSettings& settings = mLevel.mSettings.player;
    float y = 0.0f, vy = settings.jumpImpulse.y * impulseFactor / mass, t = 0.0f;
    const float dt = 1.0f / 60.0f;
    // Runs while the marble rises or is still above the landing height; `g` is added, so it has to
    // be negative for the flight to end. The 10 s cap stops a flight that does not come down.
    while (t < 10.0f && (vy > 0.0f || y > rise)) {
        const float force = t < settings.jumpCooldown ? settings.jumpForce.y : 0.0f;
        const float pull = t < Player::kGlideSeconds ? g * gravityShare : g;
        vy += (pull + force / mass) * dt;
        y += vy * dt;
        t += dt;
    }
    // Distance over flight time, with 5 % to spare: 6 m in a flight of 1 s gives 6.3 m/s. The
    // floor of 0.1 s avoids a division by zero when the loop ends at once.
    return glm::length(flat(way.to - way.from)) / std::max(t, 0.1f) * 1.05f;
}

void RouteDriver::skipTeleports(const glm::vec3& p) {
    // The marble may touch the teleporter before the way leading to it is done.
    for (std::size_t i = mWay; i < mWays.size() && i <= mWay + 1; ++i) {
        const Way& way = mWays[i];
        if (way.by == "teleport" && glm::length(flat(p - way.to)) < 1.5f &&
            std::fabs(p.y - way.to.y) < 1.5f) {
            // The index is moved to the teleporter's way first, so that nextWay lands on the one
            // after it even when the marble was still on the way before.
            mWay = i;
            nextWay();
            return;
        }
    }
}

// The platform's last velocity is left in place, so clearing the watched flag is what keeps it
// from being taken for the next platform's.
void RouteDriver::nextWay() {
    ++mWay;
    mStage = 0;
    mUsed = false;
    mPlatform = nullptr;
    mPlatformWatched = false;
}

glm::vec3 RouteDriver::wanted(const Way& way, const glm::vec3& p, const glm::vec3& v,
                              DriverInput& input) {
    const glm::vec3 d = flat(way.to - way.from);
    const float length = glm::length(d);
    const glm::vec3 dir = length > 1e-3f ? d / length : glm::vec3(0.0f);
    const float along = glm::dot(flat(p - way.from), dir);
    const float endSpeed = entrySpeed(mWay);
    const glm::vec3 hold = clampLength(-flat(p - way.from) * kCrossGain, 3.0f);

    const bool leap = way.by == "jump" || way.by == "superjump" || way.by == "glide";
    if (way.by == "roll" || leap) {
        if (mStage == 0 && way.period > 0.0f) {
            // The cycle counts from the driver's own clock. With a period of 4 s and a phase of 1
            // s the marble sets off between 1.0 and 1.3 s of each cycle; if it is not yet at rest
            // near the start by then, it waits for the next one.
            const float cycle = std::fmod(mTime, way.period);
            const bool ready =
                glm::length(flat(p - way.from)) < 0.6f && glm::length(flat(v)) < 1.0f;
            if (!(ready && cycle >= way.phase && cycle < way.phase + 0.3f)) {
                return hold;
            }
        }
        // Leaving stage 0 ends the timing check, so a marble that has set off is not called back
        // when the window closes.
        if (mStage == 0) {
            mStage = 1;
        }
        if (leap) {
            if (mStage == 1) {
                if (touching() && !(mLevel.mPlayer->mJumpTime > 0.0f)) {
                    // A super jump is the power-up's own leap; a glide is used as the marble
                    // jumps, so the whole flight is light.
                    input.jumpPressed = way.by != "superjump";
                    input.usePowerUp = way.by != "jump";
                    mStage = 2;
                }
                // Passing the way's speed as the end speed switches off the braking, which would
                // otherwise cut the leap short.
                return follow(way, p, way.speed, way.speed);
            }
            if (mStage == 2) {
                // In the air: keep the speed, land, then settle towards the end point.
                if (touching() && mLevel.mPlayer->mJumpTime < 0.3f) {
                    mStage = 3;
                }
                return follow(way, p, way.speed, way.speed);
            }
        }
        // The last way is not left here: the marble keeps steering for its end point until the run
        // stops.
        if (!way.last && along >= length - 0.25f) {
            nextWay();
        }
        return follow(way, p, way.speed, endSpeed);
    }

    if (way.by == "ride") {
        if (!mPlatform) {
            mPlatform = rideBetween(mLevel, way.from, way.to);
            if (!mPlatform) {
                return hold;
            }
            // Gives the next decide a position to measure from, so the first velocity covers one
            // step only.
            mPlatformLast = mPlatform->getPosition();
        }
        const glm::vec3 centre = mPlatform->getPosition();
        const float top = topOf(*mPlatform);
        // Level with the ground and (after a step of watching it) slow.
        const bool still = mPlatformWatched && glm::length(mPlatformVelocity) < 0.3f;
        const glm::vec3 toCentre = flat(centre - p);
        switch (mStage) {
        case 0: // wait on firm ground for the platform
            // The platform is compared with `from`, while the marble waits at `hold`. The 0.1 m
            // tolerance is far tighter than the one used to find the platform, so boarding starts
            // only when the tops are nearly flush.
            if (reaches(centre, top, way.from, 0.1f) && still) {
                mStage = 1;
            }
            return clampLength(-flat(p - way.hold) * kCrossGain, 3.0f);
        case 1: // board it
        case 2: // stay on its middle until it reaches the far side
            if (mStage == 1 && glm::length(toCentre) < 0.5f) {
                mStage = 2;
            }
            if (mStage == 2 && reaches(centre, top, way.to, 0.1f) && still) {
                mStage = 3;
            }
            // The platform's own velocity comes first, so the correction towards its middle works
            // relative to the moving surface.
            return flat(mPlatformVelocity) + clampLength(toCentre * 2.5f, 4.0f);
        default: // step off to the end point
            if (glm::length(flat(way.to - p)) < 0.4f) {
                nextWay();
            }
            return clampLength(flat(way.to - p) * 2.0f, 3.0f);
        }
    }

    if (way.by == "teleport") {
        // Onto the teleporter; arriving where it sends the marble ends the way.
        return clampLength(flat(way.from - p) * 2.0f, 3.0f);
    }

    if (way.by == "launch") {
        if (mStage == 0) {
            // Roll onto the pad; its kick starts the flight.
            if (v.y > 2.0f) {
                mStage = 1;
            }
            return clampLength(flat(way.from - p) * 2.0f, 2.0f);
        }
        // The height test keeps a touch well below the end point, such as one on the pad itself,
        // from passing as the landing.
        if (mStage == 1 && touching() && v.y < 0.5f && p.y > way.to.y - 0.3f) {
            mStage = 2;
        }
        if (mStage == 2 && !way.last && (length < 1e-3f || along >= length - 0.25f)) {
            nextWay();
        }
        return follow(way, p, way.speed, endSpeed);
    }
    // A way of any other kind, including one without "by", asks for a standstill.
    return glm::vec3(0.0f);
}

DriverInput RouteDriver::decide(float seconds) {
    Player& marble = *mLevel.mPlayer;
    const glm::vec3 p = marble.getPosition();
    const btVector3 bv = marble.mPhysicsObject->getBody()->getLinearVelocity();
    const glm::vec3 v(bv.x(), bv.y(), bv.z());
    // The velocity is the platform's movement since the last call, so decide must run once per
    // level step and with `seconds` above zero. A second call in the same step would measure no
    // movement and make a moving platform look still.
    if (mPlatform) {
        const glm::vec3 at = mPlatform->getPosition();
        mPlatformVelocity = (at - mPlatformLast) / seconds;
        mPlatformLast = at;
        mPlatformWatched = true;
    }

    DriverInput input;
    input.yaw = marble.mYaw;
    glm::vec3 want(0.0f);
    skipTeleports(p);
    if (mWay < mWays.size()) {
        const Way way = mWays[mWay];
        want = wanted(way, p, v, input);
        // Face along the way, turning at a player's pace.
        const glm::vec3 d = flat(way.to - way.from);
        if (glm::length(d) > 1e-3f) {
            // Yaw 0 faces along -z, matching `front` below; a way along +x gives a yaw of -π/2.
            const float target = std::atan2(-d.x, -d.z);
            // Wraps the difference to the shorter way round: from yaw 3.0 to -3.0 it turns by
            // +0.28 rad, not by -6. The clamp then allows 0.05 rad in a step of 1/60 s.
            const float turn = std::remainder(target - marble.mYaw, 2.0f * kPi);
            input.yaw += std::clamp(turn, -kTurnRate * seconds, kTurnRate * seconds);
            // A push along the heading (super speed) goes the way's way only once it faces it.
            if (way.use && !mUsed && std::fabs(turn) < 0.05f) {
                input.usePowerUp = true;
                mUsed = true;
            }
        }
    }
    // An error of 1.5 m/s or more gives full push and smaller ones a proportional share: wanting 6
    // m/s at 5.4 gives 0.4.
    const glm::vec3 push = clampLength((want - flat(v)) / 1.5f, 1.0f);
    const glm::vec3 front(-std::sin(input.yaw), 0.0f, -std::cos(input.yaw));
    const glm::vec3 right(std::cos(input.yaw), 0.0f, -std::sin(input.yaw));
    input.strafe = glm::dot(push, right);
    input.forward = glm::dot(push, front);
    // Stage 2 means being airborne only for leaps; rides and launches use the same number for
    // something else and must not hold jump.
    const bool inLeap = mStage == 2 && mWay < mWays.size() && mWays[mWay].by != "roll" &&
                        mWays[mWay].by != "ride" && mWays[mWay].by != "launch" &&
                        mWays[mWay].by != "teleport";
    input.jumpHeld = input.jumpPressed || input.usePowerUp || (inLeap && marble.mJumpTime > 0.0f);
    return input;
}

void RouteDriver::apply(const DriverInput& input) {
    Player& marble = *mLevel.mPlayer;
    // Strafe and forward were worked out for this heading, so it has to be set before the move.
    marble.mYaw = input.yaw;
    marble.move(input.strafe, input.forward);
    if (input.jumpPressed) {
        marble.jump();
    }
    if (input.jumpHeld) {
        marble.holdJump();
    }
    if (input.usePowerUp) {
        marble.usePowerUp();
    }
}

void RouteDriver::stepped(float seconds, const DriverInput& input) {
    mTime += seconds;
    // The margin is taken from the lowest point of the whole route: with that at y 1, the marble
    // has fallen once below -3. The flag stays set for the rest of the run.
    if (mLevel.mPlayer->getPosition().y < mLowest - 4.0f) {
        mFell = true;
    }
    mInputs.push_back(input);
}

DriverInput RouteDriver::step(float seconds) {
    const DriverInput input = decide(seconds);
    apply(input);
    mLevel.update(seconds, nullptr);
    stepped(seconds, input);
    return input;
}

// `limit` is compared with the driver's total time, so earlier steps count towards it. Winning
// decides the result, even if the marble fell in the same step.
bool RouteDriver::run(float seconds, float limit) {
    while (!mLevel.mFinished && !mFell && mTime < limit) {
        step(seconds);
    }
    return mLevel.mFinished;
}

std::string RouteDriver::describe() const {
    std::ostringstream out;
    const glm::vec3 p = mLevel.mPlayer->getPosition();
    // Way 0 leads to entry 1 of the route array, hence the added one.
    out << "after " << mTime << " s on route point " << mWay + 1;
    if (mWay < mWays.size()) {
        out << " by " << mWays[mWay].by << " (stage " << mStage << ")";
    }
    out << ", marble at (" << p.x << ", " << p.y << ", " << p.z << ")";
    if (mFell) {
        out << ", fallen";
    }
    return out.str();
}
