/*
 * Checks the marble's own rules one call at a time: heading, pushes, jumps, impulse pads, respawn
 * and the sounds it reports. The tests put the marble in a real Bullet world but do not step that
 * world, so gravity plays no part and velocities change only by what a test sets or the marble
 * applies. Contacts are written into the marble by hand in place of the contact pass. Sounds pass
 * from the marble's event list through the presenter into the audio table, where play counts and
 * loudness are read.
 */
#include "game/Player.h"
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Log.h"
#include "core/RunPresenter.h"
#include "physics/PhysicsWorld.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"
#include "support/VectorAsserts.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class PlayerTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Empty entries are enough to count plays; a name without an entry would end as a "No
        // sound loaded" error instead.
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect"}) {
            audio.mSounds[name] = Audio::Sound{};
        }
        world.init();
        marble = std::make_shared<Player>();
        marble->setModel(testmodels::ball(0.5f));
        // The order matters: the body has to exist before setupBody() gives it the player settings
        // and respawn() puts it at the spawn point.
        world.addSphere(marble);
        marble->setupBody();
        marble->respawn();
        floor = std::make_shared<GameObject>();
        floor->setModel(testmodels::box({-5, -0.5f, -5}, {5, 0.5f, 5}));
        floor->mCollision = "box";
        world.addBox(floor);
        console.clear();
    }
    // The audio instance is shared by the whole process, so entries left here would still be there
    // for later tests.
    void TearDown() override { audio.mSounds.clear(); }

    btRigidBody* body() const { return marble->mPhysicsObject->getBody(); }
    // Bullet adds up forces until they are cleared or the world steps, so a test that measures one
    // push calls clearForces() first.
    glm::vec3 force() const { return toGlm(body()->getTotalForce()); }
    glm::vec3 velocity() const { return toGlm(body()->getLinearVelocity()); }
    // The marble reports what is heard; the game's presenter plays it.
    void present() {
        presenter.present(nullptr, marble->mEvents);
        // Without this the next plays() or base() would present the same events again and count
        // them twice.
        marble->mEvents.clear();
    }
    // The count runs from the start of the test, not from the previous call, so an unchanged
    // number means nothing new was played.
    int plays(const std::string& name) {
        present();
        return audio.mSounds[name].plays;
    }
    float base(const std::string& name) {
        present();
        return audio.mSounds[name].base;
    }
    // The marble touches `object` at one point, as the contact pass would report it.
    void touch(const std::shared_ptr<GameObject>& object) {
        marble->mContacts[object] = {glm::vec3(0, 0.5f, 0)};
    }

    TempWorkdir dir;
    ConsoleCapture console;
    Audio& audio = Audio::instance();
    RunPresenter presenter;
    PhysicsWorld world;
    std::shared_ptr<Player> marble;
    std::shared_ptr<GameObject> floor;
};

TEST_F(PlayerTest, TakesItsValuesFromThePlayerSettings) {
    // Set before the Player is made, because its constructor already takes mass and spawn from the
    // settings.
    Config::player.mass = 2.5f;
    Config::player.spawn = {1, 2, 3};
    Config::player.friction = 0.7f;
    Config::player.frictionRolling = 0.1f;
    Config::player.dampingLinear = 0.3f;
    Config::player.dampingAngular = 2.0f; // Bullet clamps damping to 1
    Config::player.restitution = 0.4f;
    auto other = std::make_shared<Player>();
    EXPECT_EQ(other->mMass, 2.5f);
    expectNear(other->mSpawn, {1, 2, 3});
    EXPECT_TRUE(other->mNotMoved);
    EXPECT_TRUE(other->mCollision.empty());

    other->setModel(testmodels::ball(0.5f));
    world.addSphere(other);
    other->setupBody();
    other->respawn();
    btRigidBody* b = other->mPhysicsObject->getBody();
    EXPECT_FLOAT_EQ(b->getFriction(), 0.7f);
    EXPECT_FLOAT_EQ(b->getRollingFriction(), 0.1f);
    EXPECT_FLOAT_EQ(b->getLinearDamping(), 0.3f);
    EXPECT_FLOAT_EQ(b->getAngularDamping(), 1.0f);
    EXPECT_FLOAT_EQ(b->getRestitution(), 0.4f);
    EXPECT_FLOAT_EQ(b->getInvMass(), 1.0f / 2.5f);
    // A body that Bullet puts to sleep at rest no longer reacts to forces, so the marble must stay
    // awake to answer a push.
    EXPECT_EQ(b->getActivationState(), DISABLE_DEACTIVATION);
    expectNear(other->getPosition(), {1, 2, 3});
}

TEST_F(PlayerTest, HeadingAxes) {
    // A quarter turn. At yaw 0 the front is -z and the right is +x; a positive yaw turns the front
    // towards -x.
    marble->mYaw = 1.5707964f;
    expectNear(marble->getFront(), {-1, 0, 0});
    expectNear(marble->getRight(), {0, 0, -1});
    marble->mYaw = 0.3f;
    expectNear(marble->getFront(), {-std::sin(0.3f), 0, -std::cos(0.3f)});
    expectNear(marble->getRight(), {std::cos(0.3f), 0, -std::sin(0.3f)});
}

TEST_F(PlayerTest, MovePushesRelativeToTheHeading) {
    const float a = Config::player.acceleration;
    const float half = std::sqrt(0.5f);
    struct Case {
        float yaw, strafe, forward;
        glm::vec3 direction;
    };
    // Input longer than 1 is scaled back to length 1, shorter input keeps its strength: (1, 1) has
    // length 1.41 and becomes (0.71, 0.71), while (0.3, 0.4) has length 0.5 and stays as it is.
    for (const Case& c :
         {Case{0, 1, 1, {half, 0, -half}}, Case{0, 0.5f, 0, {0.5f, 0, 0}},
          Case{0, 0.3f, 0.4f, {0.3f, 0, -0.4f}}, Case{0, -1, 0, {-1, 0, 0}},
          Case{1.5707964f, 0, 1, {-1, 0, 0}}, Case{1.5707964f, 1, -1, {half, 0, -half}}}) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.strafe << " " << c.forward);
        body()->clearForces();
        marble->mYaw = c.yaw;
        marble->move(c.strafe, c.forward);
        expectNear(force(), c.direction * a);
    }
}

TEST_F(PlayerTest, OnlyARealMoveStartsTheClock) {
    marble->move(0, 0);
    EXPECT_TRUE(marble->mNotMoved);
    expectNear(force(), {0, 0, 0});
    marble->move(0, 0.01f);
    EXPECT_FALSE(marble->mNotMoved);
}

TEST_F(PlayerTest, JumpsOnlyWhileTouching) {
    marble->jump(); // in the air
    // Even a jump that finds nothing to push off counts as the first move.
    EXPECT_FALSE(marble->mNotMoved);
    expectNear(velocity(), {0, 0, 0});
    EXPECT_EQ(plays("jump"), 0);
    EXPECT_EQ(marble->mJumpTime, 0.0f);

    marble->mContacts[floor] = {}; // an entry without touching points does not count
    marble->jump();
    EXPECT_EQ(plays("jump"), 0);

    touch(floor); // any touch, a wall at the side too
    marble->jump();
    expectNear(velocity(), Config::player.jumpImpulse / Config::player.mass);
    EXPECT_EQ(plays("jump"), 1);
    EXPECT_EQ(marble->mJumpTime, Config::player.jumpCooldown);
}

TEST_F(PlayerTest, HeldJumpPushesOncePerUpdateWhileTheJumpLasts) {
    marble->holdJump(); // no jump yet
    expectNear(force(), {0, 0, 0});

    touch(floor);
    marble->jump();
    marble->holdJump();
    marble->holdJump();
    // Two calls without an update between them add the force once; update() allows the next push.
    expectNear(force(), Config::player.jumpForce);

    body()->clearForces();
    marble->update(0.25f, marble->getPosition());
    marble->holdJump();
    expectNear(force(), Config::player.jumpForce);

    body()->clearForces();
    marble->update(0.25f, marble->getPosition()); // the jump's 0.5 s are over
    marble->holdJump();
    expectNear(force(), {0, 0, 0});
}

TEST_F(PlayerTest, ImpulseCooldownIsPerSource) {
    auto first = std::make_shared<GameObject>();
    auto second = std::make_shared<GameObject>();
    const glm::vec3 kick(0, 2, 0);
    Config::player.impulseCooldown = 0.5f;

    // Two touching points of one object in one contact pass: one kick.
    marble->applyImpulse(kick, first);
    marble->applyImpulse(kick, first);
    EXPECT_EQ(plays("impulse"), 1);
    expectNear(velocity(), kick);

    marble->update(0.3f, marble->getPosition());
    marble->applyImpulse(kick, first); // same source within its cooldown
    EXPECT_EQ(plays("impulse"), 1);

    // Now 0.4 s after the first kick, still inside the 0.5 s cooldown, so the kicks that follow
    // are due to the change of source and not to elapsed time.
    marble->update(0.1f, marble->getPosition());
    marble->applyImpulse(kick, second); // another source kicks at once
    EXPECT_EQ(plays("impulse"), 2);
    marble->applyImpulse(kick, first); // only the last source is remembered
    EXPECT_EQ(plays("impulse"), 3);
    expectNear(velocity(), kick * 3.0f);

    marble->update(0.6f, marble->getPosition());
    marble->applyImpulse(kick, first); // its cooldown is over
    EXPECT_EQ(plays("impulse"), 4);
}

TEST_F(PlayerTest, RespawnsOnlyBelowMinusTwenty) {
    marble->mSpawn = {1, 3, 1};
    // Exactly -20 is still inside the world; the limit has to be passed, as -20.5 does below.
    marble->setPosition(glm::vec3(0, -20, 0));
    body()->setLinearVelocity(btVector3(1, -30, 0));
    marble->update(1.0f / 60.0f, marble->getPosition());
    expectNear(marble->getPosition(), {0, -20, 0});

    marble->setPosition(glm::vec3(0, -20.5f, 0));
    // Together with the fall speed set above, this shows that a respawn stops both movement and
    // spin.
    body()->setAngularVelocity(btVector3(3, 0, 0));
    marble->update(1.0f / 60.0f, marble->getPosition());
    expectNear(marble->getPosition(), {1, 3, 1});
    expectNear(velocity(), {0, 0, 0});
    expectNear(toGlm(body()->getAngularVelocity()), {0, 0, 0});
}

TEST_F(PlayerTest, RollingLoudnessFollowsTheSpeedAgainstWhatItTouches) {
    Config::audio.maxVelocityRoll = 20.0f;
    Config::audio.volumeRoll = 0.2f;
    struct Case {
        float speed;
        bool touching;
        float loudness;
    };
    // Loudness is speed over the maximum, capped at 1, times the volume: 10 / 20 * 0.2 = 0.1, and
    // 40 is capped to 0.2. The audio side holds it times 100.
    for (const Case& c : {Case{40, true, 0.2f}, Case{10, true, 0.1f}, Case{10, false, 0.0f}}) {
        SCOPED_TRACE(c.speed);
        // Drops the contacts of the previous case; otherwise the last one, meant to be in the air,
        // would still touch the floor.
        marble->update(1.0f / 60.0f, marble->getPosition());
        if (c.touching) {
            touch(floor);
        }
        body()->setLinearVelocity(btVector3(c.speed, 0, 0));
        marble->updateSounds();
        EXPECT_NEAR(base("roll"), c.loudness * 100.0f, 1e-3);
    }
}

TEST_F(PlayerTest, LandingPlaysOneImpactAsLoudAsTheChangeOfVelocity) {
    Config::audio.maxVelocityImpact = 10.0f;
    body()->setLinearVelocity(btVector3(0, -8, 0));
    // Must come between the two velocities: it keeps -8 as the speed to compare with. The change
    // of 8 against a maximum of 10 gives 0.8, read below as 80.
    marble->update(1.0f / 60.0f, marble->getPosition()); // velocity before the step
    body()->setLinearVelocity(btVector3(0, 0, 0));       // came to rest in the step
    touch(floor);
    marble->updateSounds();
    EXPECT_EQ(plays("impact"), 1);
    EXPECT_NEAR(base("impact"), 80.0f, 1e-3);

    // The contact is renewed after each update, so the floor counts as touched before and no new
    // impact is due.
    for (int i = 0; i < 3; ++i) { // staying on the floor
        marble->update(1.0f / 60.0f, marble->getPosition());
        touch(floor);
        marble->updateSounds();
    }
    EXPECT_EQ(plays("impact"), 1);
}

TEST_F(PlayerTest, MissingSoundsAreReportedOnce) {
    audio.mSounds.clear();
    // The log is shared too, so errors it kept from earlier tests must not hide the ones expected
    // here.
    Log::instance().mErrors.clear();
    touch(floor);
    marble->jump();
    marble->updateSounds();
    // Reports rolling a second time, yet the expected output has a single line for it.
    marble->updateSounds();
    present();
    EXPECT_EQ(console.err(), "Error: Audio: No sound loaded: jump\n"
                             "Error: Audio: No sound loaded: roll\n"
                             "Error: Audio: No sound loaded: impact\n");
}

} // namespace
