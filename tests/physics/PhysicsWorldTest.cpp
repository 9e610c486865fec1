/*
 * Checks how game objects become Bullet rigid bodies and how poses pass between the two. A test
 * builds an object, sets its scale, mass and flags, and hands it to a world through one of the add
 * calls. It then steps the simulation and compares the object's position with the body's
 * transform. The fixture supplies an initialised world, while tests about start-up, time left over
 * between steps or teardown create their own.
 */
#include "physics/PhysicsWorld.h"
#include "config/Config.h"
#include "core/Log.h"
#include "scene/GameObject.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"
#include "support/VectorAsserts.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

// Reads the stored points without local scaling, so a scaled hull still reports its model-space
// top. A hull without points yields -1e9.
float highest(const btConvexHullShape& hull) {
    float y = -1e9f;
    for (int i = 0; i < hull.getNumPoints(); ++i) {
        y = std::max(y, hull.getUnscaledPoints()[i].y());
    }
    return y;
}

// The world is declared last and so destroyed first, while the console capture and the working
// directory still exist.
class PhysicsWorldTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        world.init();
    }

    // Only prepares the object; the caller must still pass it to an add call. Scale and flags are
    // set between the two, because the body is built from what the object holds at that moment.
    // The counter gives each object its own name.
    std::shared_ptr<GameObject> object(std::shared_ptr<Model> model, const std::string& collision,
                                       float mass, const glm::vec3& position) {
        auto o = std::make_shared<GameObject>();
        o->mName = "object" + std::to_string(++mCount);
        o->setModel(std::move(model));
        o->mCollision = collision;
        o->mMass = mass;
        o->setPosition(position);
        return o;
    }
    // A marble of radius 0.5 and mass 1 at `position`.
    std::shared_ptr<GameObject> marble(const glm::vec3& position) {
        auto o = object(testmodels::ball(0.5f), "sphere", 1.0f, position);
        world.addSphere(o);
        return o;
    }
    // Steps of exactly 1/60 s keep the result independent of substep interpolation. The count is
    // truncated: 0.5 s gives 30 steps, 3 s gives 180.
    void run(float seconds) {
        for (int i = 0; i < int(seconds * 60.0f); ++i) {
            world.step(1.0f / 60.0f);
        }
    }
    // Needs an object that already has a physics object; after a refused add the pointer is null.
    static btRigidBody* body(const std::shared_ptr<GameObject>& o) {
        return o->getPhysicsObject()->getBody();
    }

    TempWorkdir dir;
    ConsoleCapture console;
    PhysicsWorld world;
    int mCount = 0;
};

TEST_F(PhysicsWorldTest, GravityBeforeAndAfterInit) {
    PhysicsWorld late;
    EXPECT_EQ(late.getWorld(), nullptr);
    // Gravity set while there is no Bullet world has to be remembered and applied by init; set
    // later, it has to reach the running world directly.
    late.setGravity({0, -3, 1});
    late.init();
    expectNear(toGlm(late.getWorld()->getGravity()), {0, -3, 1});
    late.setGravity({0, -20, 0});
    expectNear(toGlm(late.getWorld()->getGravity()), {0, -20, 0});
    expectNear(late.mGravity, {0, -20, 0});
    // The fixture's world keeps its default, so gravity belongs to each world rather than being
    // shared.
    expectNear(toGlm(world.getWorld()->getGravity()), {0, -10, 0});
}

TEST_F(PhysicsWorldTest, MarbleDroppedOnABoxRestsOnItsTop) {
    // Model bounds (-1, 0, -1)..(1, 2, 1) scaled by (2, 1, 1): half extents (2, 1, 1), centred at
    // (0, 1, 0), so the top is at y = 2.
    auto floor = object(testmodels::box({-1, 0, -1}, {1, 2, 1}), "box", 0.0f, {0, 0, 0});
    floor->setScale(2, 1, 1);
    world.addBox(floor);
    const auto* shape = static_cast<const btBoxShape*>(body(floor)->getCollisionShape());
    expectNear(toGlm(shape->getHalfExtentsWithMargin()), {2, 1, 1});
    // The object was placed at the origin; adding it as a box moved it to the centre of its scaled
    // bounds, so object and body share one origin.
    expectNear(floor->getPosition(), {0, 1, 0});
    expectNear(toGlm(body(floor)->getWorldTransform().getOrigin()), {0, 1, 0});

    auto ball = marble({1.5f, 4, 0});
    run(3.0f);
    // The top at 2 plus the radius 0.5 gives 2.5. At x = 1.5 the marble lies outside the unscaled
    // half width of 1, so it would miss a floor that ignored the scale.
    expectNear(ball->getPosition(), {1.5f, 2.5f, 0}, 0.02f);
    EXPECT_LT(body(ball)->getLinearVelocity().length(), 0.05f);
}

// With an empty collision kind the bounds' centre (0, 1, 0) is not added: the body stays at (3, 0,
// 0) instead of (3, 1, 0).
TEST_F(PhysicsWorldTest, BoxOperationOnAnObjectWithoutBoxKindIsCentredOnTheObject) {
    auto platform = object(testmodels::box({-1, 0, -1}, {1, 2, 1}), "", 0.0f, {3, 0, 0});
    world.addBox(platform);
    expectNear(toGlm(body(platform)->getWorldTransform().getOrigin()), {3, 0, 0});
}

TEST_F(PhysicsWorldTest, SphereRadiusFollowsTheXScale) {
    auto o = object(testmodels::ball(0.5f), "sphere", 1.0f, {0, 0, 0});
    o->setScale(3, 1, 1);
    // Model radius 0.5 times x scale 3 gives 1.5; the y and z scales of 1 have no say.
    world.addSphere(o);
    const auto* shape = static_cast<const btSphereShape*>(body(o)->getCollisionShape());
    EXPECT_FLOAT_EQ(shape->getRadius(), 1.5f);
}

TEST_F(PhysicsWorldTest, ConvexHullIsUnscaledButItsInertiaFollowsTheScaledBox) {
    auto rock = object(testmodels::box({-1, -1, -1}, {1, 1, 1}), "convex", 2.0f, {0, 0, 0});
    rock->setScale(2, 2, 2);
    rock->mConvexReduce = false;
    world.addConvex(rock);
    const auto* hull = static_cast<const btConvexHullShape*>(body(rock)->getCollisionShape());
    EXPECT_EQ(hull->getNumPoints(), 36); // every index of the 12 triangles
    EXPECT_FLOAT_EQ(highest(*hull), 1.0f);

    btVector3 expected;
    // For mass 2 and edges of 4 each axis gets 2 / 12 * (16 + 16) = 5.33. The unscaled box with
    // edges of 2 would give 1.33, well outside the tolerance.
    btBoxShape(btVector3(2, 2, 2)).calculateLocalInertia(2.0f, expected);
    expectNear(toGlm(body(rock)->getLocalInertia()), toGlm(expected), 1e-3f);

    // Reduced: the hull keeps only its corners.
    auto reduced = object(testmodels::box({-1, -1, -1}, {1, 1, 1}), "convex", 0.0f, {10, 0, 0});
    world.addConvex(reduced);
    const auto* small = static_cast<const btConvexHullShape*>(body(reduced)->getCollisionShape());
    EXPECT_LE(small->getNumPoints(), 42);
    // The reduced points already include the collision margin, so the top lies that much above the
    // model's 1.
    EXPECT_NEAR(highest(*small), 1.0f + small->getMargin(), 1e-3);
    expectNear(toGlm(body(reduced)->getLocalInertia()), {0, 0, 0});
}

TEST_F(PhysicsWorldTest, ReductionShrinksADenseHull) {
    auto ball = object(testmodels::sphere(1.0f, 16, 8), "convex", 1.0f, {0, 0, 0});
    ball->mConvexReduce = false;
    world.addConvex(ball);
    // Without reduction each of the 16 * 8 cells contributes two triangles, so 768 indices become
    // points, duplicates included.
    EXPECT_EQ(
        static_cast<const btConvexHullShape*>(body(ball)->getCollisionShape())->getNumPoints(),
        16 * 8 * 6);
    auto reduced = object(testmodels::sphere(1.0f, 16, 8), "convex", 1.0f, {5, 0, 0});
    world.addConvex(reduced);
    EXPECT_LE(
        static_cast<const btConvexHullShape*>(body(reduced)->getCollisionShape())->getNumPoints(),
        42);
}

TEST_F(PhysicsWorldTest, ScaledConvexCollidesWithTheUnscaledHull) {
    auto rock = object(testmodels::box({-1, -1, -1}, {1, 1, 1}), "convex", 0.0f, {0, 0, 0});
    rock->setScale(2, 2, 2);
    world.addConvex(rock);
    auto ball = marble({0, 3, 0});
    run(3.0f);
    // Hull top 1 plus radius 0.5; a scaled hull would hold the marble at 2.5. The tolerance is
    // wide enough for the margin that reduction adds to the points.
    EXPECT_NEAR(ball->getPosition().y, 1.5f, 0.1f); // on the hull's top at 1, not at 2
}

TEST_F(PhysicsWorldTest, BodyPoseFlagsAndMaterial) {
    auto o = object(testmodels::ball(1.0f), "sphere", 0.0f, {1, 2, 3});
    o->setRotation(0.3f, 0.5f, 0.7f);
    o->mRestitution = 0.6f;
    world.addSphere(o);
    btRigidBody* b = body(o);

    // Yaw about y, pitch about x, roll about z: Ry * Rx * Rz.
    const glm::quat expected = glm::angleAxis(0.5f, glm::vec3(0, 1, 0)) *
                               glm::angleAxis(0.3f, glm::vec3(1, 0, 0)) *
                               glm::angleAxis(0.7f, glm::vec3(0, 0, 1));
    const btQuaternion q = b->getWorldTransform().getRotation();
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1. The
    // w component goes first for glm, whereas Bullet's own constructor takes it last.
    EXPECT_NEAR(std::abs(glm::dot(expected, glm::quat(q.w(), q.x(), q.y(), q.z()))), 1.0f, 1e-5);

    // Mass 0 makes the body kinematic rather than static: forces do not move it, but the game may.
    // It must not fall asleep either, hence the disabled deactivation below.
    EXPECT_TRUE(b->isKinematicObject());
    EXPECT_TRUE(o->getPhysicsObject()->mKinematic);
    EXPECT_EQ(b->getInvMass(), 0.0f);
    EXPECT_EQ(b->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_FLOAT_EQ(b->getRestitution(), 0.6f);
    EXPECT_FLOAT_EQ(b->getFriction(), 0.5f);
    EXPECT_EQ(b->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE, 0);
    EXPECT_EQ(world.getObject(b), o);

    auto jewel = object(testmodels::ball(1.0f), "sphere", 1.0f, {0, 0, 0});
    jewel->mCollectible = true;
    world.addSphere(jewel);
    // Bullet still finds contacts for such a body but does not resolve them. The jewel has mass 1,
    // which shows that the flag comes from being collectible and not from being kinematic.
    EXPECT_NE(body(jewel)->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE, 0);
    EXPECT_FALSE(body(jewel)->isKinematicObject());
    EXPECT_EQ(world.getWorld()->getNumCollisionObjects(), 2);
}

TEST_F(PhysicsWorldTest, KinematicBodiesKeepThePoseTheGameGivesThem) {
    auto platform = object(testmodels::box({-2, -0.5f, -2}, {2, 0.5f, 2}), "box", 0.0f, {0, 0, 0});
    world.addBox(platform);
    auto ball = marble({0, 2, 0});
    for (int i = 0; i < 120; ++i) {
        // Lifted a little every update, as an animation would; the marble rides on it.
        platform->setPosition(0, i * 0.01f, 0);
        // The new pose is set before the step, which must carry it to the body and leave the
        // object where the game put it.
        world.step(1.0f / 60.0f);
        expectNear(toGlm(body(platform)->getWorldTransform().getOrigin()), {0, i * 0.01f, 0});
        expectNear(platform->getPosition(), {0, i * 0.01f, 0});
    }
    const btQuaternion q = body(platform)->getWorldTransform().getRotation();
    EXPECT_FLOAT_EQ(q.w(), 1.0f);
    // The last pass has i = 119, so the platform is at 1.19; half its height and the marble's
    // radius add 0.5 each, giving 2.19.
    EXPECT_NEAR(ball->getPosition().y, 1.19f + 1.0f, 0.05f);

    platform->setRotation(0, 0.5f, 0);
    // A kinematic body takes its pose during a step, so the turn is read only after one.
    world.step(1.0f / 60.0f);
    const btQuaternion turned = body(platform)->getWorldTransform().getRotation();
    EXPECT_NEAR(turned.getAngle(), 0.5f, 1e-5);
}

TEST_F(PhysicsWorldTest, SimulatedBodyIsPutInPlaceAtOnce) {
    auto ball = marble({0, 5, 0});
    run(0.5f);
    // No step follows: the simulated body itself must move at once, or the object would go on
    // reading the place it had fallen to.
    ball->setPosition(glm::vec3(7, 8, 9));
    expectNear(ball->getPosition(), {7, 8, 9});
    expectNear(toGlm(body(ball)->getWorldTransform().getOrigin()), {7, 8, 9});
}

TEST_F(PhysicsWorldTest, JewelsDoNotPushTheMarbleButReportContacts) {
    auto floor = object(testmodels::box({-5, -0.5f, -5}, {5, 0.5f, 5}), "box", 0.0f, {0, 0, 0});
    world.addBox(floor);
    auto jewel = object(testmodels::ball(0.5f), "sphere", 0.0f, {0, 2, 0});
    jewel->mCollectible = true;
    world.addSphere(jewel);
    auto ball = marble({0, 4, 0});

    // Counts steps with contact, not separate touches; one pass through the jewel can add many.
    int touching = 0;
    for (int i = 0; i < 180; ++i) {
        world.step(1.0f / 60.0f);
        btDispatcher* dispatcher = world.getWorld()->getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            // Bullet does not promise which of the two bodies comes first in a manifold, so both
            // orders are tried.
            const bool pair =
                (manifold->getBody0() == body(jewel) && manifold->getBody1() == body(ball)) ||
                (manifold->getBody1() == body(jewel) && manifold->getBody0() == body(ball));
            // A manifold can exist as soon as the bounding boxes overlap, before the shapes touch,
            // so only one with contact points counts.
            if (pair && manifold->getNumContacts() > 0) {
                ++touching;
            }
        }
    }
    EXPECT_GT(touching, 0);
    EXPECT_NEAR(ball->getPosition().y, 1.0f, 0.02f); // fell through the jewel onto the floor
    expectNear(jewel->getPosition(), {0, 2, 0});
}

// Looking up a body that was never added, or a null one, gives no object instead of failing.
TEST_F(PhysicsWorldTest, ForeignBodyHasNoObject) {
    btSphereShape shape(1.0f);
    btRigidBody foreign(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &shape));
    EXPECT_EQ(world.getObject(&foreign), nullptr);
    EXPECT_EQ(world.getObject(nullptr), nullptr);
}

TEST_F(PhysicsWorldTest, SubstepsAreCapped) {
    world.setMaxSubsteps(10);
    auto ball = marble({0, 100, 0});
    // Half a second asks for 30 substeps; the cap lets 10 run, and the return value is the number
    // carried out.
    EXPECT_EQ(world.step(0.5f), 10);
    // Ten substeps of 1/60 s of free fall; the other twenty are dropped.
    EXPECT_NEAR(body(ball)->getLinearVelocity().y(), -10.0f * 10.0f / 60.0f, 1e-3);

    PhysicsWorld fresh;
    EXPECT_EQ(fresh.step(1.0f / 60.0f), 0); // no world yet
    fresh.init();
    // Half a substep is kept for the next call, so the second one completes it. The time passed
    // before init was not kept, or this first call would already return 1.
    EXPECT_EQ(fresh.step(1.0f / 120.0f), 0);
    EXPECT_EQ(fresh.step(1.0f / 120.0f), 1);
}

TEST_F(PhysicsWorldTest, ObjectWithoutModelGetsNoBody) {
    for (int i = 0; i < 2; ++i) {
        auto bare = object(nullptr, "box", 1.0f, {0, 0, 0});
        // Both rounds share one name, overriding the unique one, so their messages are identical:
        // six refused adds must print a single line.
        bare->mName = "crate";
        world.addBox(bare);
        world.addSphere(bare);
        world.addConvex(bare);
        EXPECT_EQ(bare->getPhysicsObject(), nullptr);
    }
    EXPECT_EQ(console.err(), "Error: PhysicsWorld: No physics object generated: no model: crate\n");
    EXPECT_EQ(world.getWorld()->getNumCollisionObjects(), 0);
}

TEST_F(PhysicsWorldTest, TearDownLeavesObjectsHeldElsewhereUsable) {
    std::shared_ptr<GameObject> survivor;
    {
        // The inner scope destroys the world while the survivor is still held outside it.
        PhysicsWorld level;
        level.init();
        auto floor = object(testmodels::box({-1, -1, -1}, {1, 1, 1}), "box", 0.0f, {0, 0, 0});
        level.addBox(floor);
        survivor = object(testmodels::ball(0.5f), "sphere", 1.0f, {0, 3, 0});
        level.addSphere(survivor);
        // An object that lets go of its body while the world still holds it.
        auto fickle = object(testmodels::ball(0.5f), "sphere", 1.0f, {3, 3, 0});
        level.addSphere(fickle);
        // The body stays in the simulation after its object has dropped it, so the steps below and
        // the teardown must cope with an object that has none.
        fickle->setPhysicsObject(nullptr);
        for (int i = 0; i < 10; ++i) {
            level.step(1.0f / 60.0f);
        }
    }
    // The world is gone; the object still reads its body's last pose.
    EXPECT_LT(survivor->getPosition().y, 3.0f);
    // A cleared handle shows that the body was taken out of the Bullet world before that went
    // away; a stale one would point into freed memory.
    EXPECT_EQ(survivor->getPhysicsObject()->getBody()->getBroadphaseHandle(), nullptr);
}

} // namespace
