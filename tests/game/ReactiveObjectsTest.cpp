// Objects that react to the marble: checkpoints, power-ups, trapdoors, teleporters and switches,
// played in small levels through the simulation, as a replay or a run script plays them.
#include "audio/AllocationCount.h"
#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "level/JsonRead.h"
#include "physics/PhysicsWorld.h"
#include "run/Ghost.h"
#include "run/ReplayCheck.h"
#include "run/RunScript.h"
#include "run/Simulation.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kind = InputEvent::Kind;
using PowerUp = ObjectRole::PowerUp;

const InputEvent kForward{Kind::Move, 0.0f, 1.0f};

class ReactiveObjectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ModelLoader::clear(); // other tests cache stand-ins under the kit's names
        useRepositorySettings(dir.path() / "levels");
    }
    void TearDown() override { ModelLoader::clear(); }

    // Loads `json` as "levels/<name>" into a new simulation.
    Simulation& play(const std::string& name, const std::string& json) {
        dir.write("levels/" + name, json);
        simulation = std::make_unique<Simulation>(SimulationSettings::current(), nullptr);
        EXPECT_TRUE(simulation->load(name));
        return *simulation;
    }
    Level& level() { return *simulation->level(); }
    Player& marble() { return *simulation->player(); }
    btRigidBody& body() { return *marble().mPhysicsObject->getBody(); }
    glm::vec3 velocity() {
        const btVector3& v = body().getLinearVelocity();
        return glm::vec3(v.x(), v.y(), v.z());
    }
    // One step with `events`; counts what the step reported of `kind`.
    int step(const std::vector<InputEvent>& events, RunEvent::Kind kind = RunEvent::Kind::Jump) {
        simulation->step(events);
        const RunEvents& reported = level().events();
        return static_cast<int>(
            std::count_if(reported.begin(), reported.end(),
                          [kind](const RunEvent& e) { return e.kind == kind; }));
    }
    void steps(int count, const std::vector<InputEvent>& events = {}) {
        for (int i = 0; i < count; ++i) {
            simulation->step(events);
        }
    }
    std::shared_ptr<GameObject> named(const std::string& name) {
        for (const std::shared_ptr<GameObject>& object : level().mObjects) {
            if (object->mName == name) {
                return object;
            }
        }
        return nullptr;
    }
    bool inWorld(const GameObject& object) {
        const btCollisionObjectArray& bodies =
            level().getPhysicsWorld()->getWorld()->getCollisionObjectArray();
        for (int i = 0; i < bodies.size(); ++i) {
            if (bodies[i] == object.mPhysicsObject->getBody()) {
                return true;
            }
        }
        return false;
    }

    TempWorkdir dir;
    std::unique_ptr<Simulation> simulation;
};

// A ledge 3 m up across a 3 m gap, with the goal on it; a super jump where the marble starts.
const char* const kLedgeLevel = R"({
    "player": {"spawn": [0, 1, 4]},
    "objects": [
        {"model": "platform_4x4.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"model": "platform_4x4.obj", "position": [0, -0.5, 4], "collision": "box"},
        {"model": "jewel.obj", "position": [0, 0.5, 4], "powerup": "super-jump",
         "collision": "box"},
        {"model": "platform_4x4.obj", "position": [0, 2.5, -7], "collision": "box"},
        {"model": "goal.obj", "position": [0, 3.1, -7], "win": true, "collision": "box"}
    ]})";

TEST_F(ReactiveObjectsTest, OnlyASuperJumpReachesTheLedge) {
    dir.write("levels/ledge.json", kLedgeLevel);
    const auto script = [](const std::string& press) {
        // Rolling at 4 m/s, the marble jumps at the edge and flies on unpushed.
        return "level ledge.json\nwait 30\nlimit 4\ngoto 0 -1.2 0.3\npush 0 0\n" + press +
               "\nfinish 300\n";
    };
    Replay replay;
    std::ostringstream report;
    EXPECT_FALSE(RunScript::record(script("jump"), replay, report)) << report.str();
    ASSERT_TRUE(RunScript::record(script("use"), replay, report)) << report.str();
    std::string line;
    EXPECT_TRUE(ReplayCheck::verify(replay, line)) << line;

    // Raced as a ghost, its marble is tinted from the power-up's taking to its use.
    ASSERT_TRUE(replay.write("ledge.replay"));
    play("ledge.json", kLedgeLevel);
    std::string why;
    std::unique_ptr<Ghost> ghost = Ghost::load("ledge.replay", level(), why);
    ASSERT_TRUE(ghost) << why;
    int tinted = 0;
    for (std::uint32_t i = 0; i < replay.stepCount(); ++i) {
        ghost->follow(true);
        const GameObject& marble = *ghost->marble();
        if (marble.mDiffuseSet) {
            ++tinted;
            EXPECT_EQ(marble.mDiffuse, Ghost::powerUpTint(PowerUp::SuperJump));
        }
    }
    EXPECT_GT(tinted, 30) << "from the start to the edge";
    EXPECT_FALSE(ghost->marble()->mDiffuseSet) << "used";
}

// A floor with a jewel, then a checkpoint turned 90 degrees, then nothing: pushing forward from
// the spawn takes the jewel, crosses the checkpoint and falls off.
const char* const kCheckpointLevel = R"({
    "player": {"spawn": [0, 1, 8]},
    "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"model": "jewel.obj", "position": [0, 0.5, 4], "collectible": true, "collision": "box"},
        {"name": "checkpoint", "model": "platform_4x4.obj", "position": [0, -0.5, -12],
         "rotation": [0, 90, 0], "checkpoint": true, "collision": "box"}
    ]})";

TEST_F(ReactiveObjectsTest, AFallAfterACheckpointRespawnsOnItWithTheClockAndJewelsKept) {
    play("checkpoint.json", kCheckpointLevel);
    int reached = 0;
    int taken = 0;
    float lowest = 0.0f;
    float timeBefore = 0.0f;
    for (taken = 0; taken < 1200; ++taken) {
        timeBefore = level().mTime;
        reached += step({kForward}, RunEvent::Kind::Checkpoint);
        lowest = std::min(lowest, marble().getPosition().y);
        if (lowest < -19.0f && marble().getPosition().y > 0.0f) {
            break; // respawned
        }
    }
    ASSERT_LT(taken, 1200) << "the marble never fell off and came back";
    EXPECT_EQ(reached, 1) << "one report for the whole roll across it";
    EXPECT_EQ(level().mCheckpoint, named("checkpoint"));
    // On top of it: its top at 0, the marble's radius 0.5 and a little room.
    EXPECT_NEAR(marble().mSpawn.x, 0.0f, 1e-5f);
    EXPECT_NEAR(marble().mSpawn.y, 0.55f, 1e-5f);
    EXPECT_NEAR(marble().mSpawn.z, -12.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(marble().getPosition(), marble().mSpawn), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(marble().mYaw, 90.0f * JsonRead::kRadiansPerDegree);
    // At rest but for the one step of gravity and push since.
    EXPECT_LT(glm::length(velocity()), 0.5f);
    // The clock ran on through the fall, and the jewel stays collected.
    EXPECT_GT(level().mTime, timeBefore);
    EXPECT_EQ(level().mJewelsCollected, 1);

    // A restart begins the level from its spawn point, the checkpoint forgotten.
    simulation->step({{Kind::Restart}});
    EXPECT_FALSE(level().mCheckpoint);
    EXPECT_EQ(marble().mSpawn, glm::vec3(0, 1, 8));
    EXPECT_EQ(level().mJewelsCollected, 0);
    EXPECT_NEAR(marble().getPosition().z, 8.0f, 0.01f);
}

// A power-up where the marble lands, and a second one ahead of it.
std::string powerUpLevel(const std::string& kind, const std::string& second = "glide") {
    return R"({
    "player": {"spawn": [0, 1, 0]},
    "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"name": "first", "model": "jewel.obj", "position": [0, 0.5, 0], "powerup": ")" +
           kind + R"(", "collision": "box"},
        {"name": "second", "model": "jewel.obj", "position": [0, 0.5, -4], "powerup": ")" +
           second + R"(", "respawn": 2, "collision": "box"}
    ]})";
}

TEST_F(ReactiveObjectsTest, APowerUpIsTakenHeldAloneAndComesBackWhenItRespawns) {
    play("powerups.json", powerUpLevel("time-stop"));
    EXPECT_EQ(step({}, RunEvent::Kind::PowerUpTaken), 1);
    EXPECT_EQ(marble().mPowerUp, PowerUp::TimeStop);
    EXPECT_FALSE(named("first")) << "it vanishes like a jewel";
    // Rolling through the second while holding the first leaves it there.
    for (int i = 0; i < 120 && marble().getPosition().z > -6.0f; ++i) {
        EXPECT_EQ(step({kForward}, RunEvent::Kind::PowerUpTaken), 0);
    }
    ASSERT_LT(marble().getPosition().z, -6.0f);
    ASSERT_TRUE(named("second"));
    EXPECT_EQ(marble().mPowerUp, PowerUp::TimeStop);

    // Used, the hands are free: back through the second takes it, and it returns 2 s later.
    EXPECT_EQ(step({{Kind::UsePowerUp}}, RunEvent::Kind::PowerUpUsed), 1);
    EXPECT_EQ(marble().mPowerUp, PowerUp::None);
    const std::shared_ptr<GameObject> second = named("second");
    int takenAt = -1;
    for (int i = 0; i < 600 && takenAt < 0; ++i) {
        marble().mYaw = glm::pi<float>(); // back towards +z
        if (step({kForward}, RunEvent::Kind::PowerUpTaken) == 1) {
            takenAt = i;
        }
    }
    ASSERT_GE(takenAt, 0);
    EXPECT_EQ(marble().mPowerUp, PowerUp::Glide);
    EXPECT_FALSE(named("second"));
    EXPECT_FALSE(inWorld(*second));
    // Counted in steps of float seconds: a step either way of the two seconds.
    steps(118);
    EXPECT_FALSE(named("second"));
    steps(3);
    EXPECT_EQ(named("second"), second);
    EXPECT_TRUE(inWorld(*second));
    EXPECT_EQ(level().mObjects.back(), simulation->player()) << "the marble stays last";
}

// What each power-up does once the marble, resting on the floor, uses it.
TEST_F(ReactiveObjectsTest, EachPowerUpDoesWhatItSays) {
    const float dt = 1.0f / Config::system.updatesPerSecond;
    // Highest point of a jump from rest, above the resting height.
    const auto peak = [&](const InputEvent& press) {
        const float rest = marble().getPosition().y;
        float top = rest;
        simulation->step({press});
        for (int i = 0; i < 180; ++i) {
            simulation->step({});
            top = std::max(top, marble().getPosition().y);
        }
        return top - rest;
    };

    play("super-jump.json", powerUpLevel("super-jump"));
    steps(60);
    const float normal = peak({Kind::Jump});
    ASSERT_EQ(marble().mPowerUp, PowerUp::SuperJump);
    // In the air it is kept for later.
    simulation->step({{Kind::Jump}});
    steps(5);
    simulation->step({{Kind::UsePowerUp}});
    EXPECT_EQ(marble().mPowerUp, PowerUp::SuperJump);
    steps(120);
    const float super = peak({Kind::UsePowerUp});
    EXPECT_EQ(marble().mPowerUp, PowerUp::None);
    EXPECT_GT(super, 3.0f * normal) << normal << " m, then " << super << " m";

    play("super-speed.json", powerUpLevel("super-speed"));
    steps(60);
    marble().mYaw = glm::half_pi<float>(); // along -x
    simulation->step({{Kind::UsePowerUp}});
    EXPECT_GT(-velocity().x, 0.9f * Player::kSuperSpeed);
    EXPECT_NEAR(velocity().z, 0.0f, 0.1f);

    play("glide.json", powerUpLevel("glide"));
    steps(60);
    simulation->step({{Kind::UsePowerUp}});
    EXPECT_FLOAT_EQ(body().getGravity().y(), -10.0f * Player::kGlideGravity);
    const int glideSteps = static_cast<int>(Player::kGlideSeconds / dt);
    steps(glideSteps - 2);
    EXPECT_FLOAT_EQ(body().getGravity().y(), -10.0f * Player::kGlideGravity);
    int over = 0;
    for (int i = 0; i < 4; ++i) {
        over += step({}, RunEvent::Kind::PowerUpOver);
    }
    EXPECT_EQ(over, 1);
    EXPECT_FLOAT_EQ(body().getGravity().y(), -10.0f);

    play("time-stop.json", powerUpLevel("time-stop"));
    steps(60);
    simulation->step({kForward});
    const float before = level().mTime;
    ASSERT_GT(before, 0.0f);
    simulation->step({{Kind::UsePowerUp}});
    const int stopSteps = static_cast<int>(Player::kTimeStopSeconds / dt);
    steps(stopSteps - 2);
    EXPECT_EQ(level().mTime, before) << "the clock stands";
    steps(4);
    EXPECT_GT(level().mTime, before) << "and runs again";
}

// The marble lands on a trapdoor that drops a second after that.
const char* const kTrapdoorLevel = R"({
    "player": {"spawn": [0, 1, 0]},
    "objects": [
        {"name": "trapdoor", "model": "platform_4x4.obj", "position": [0, -0.5, 0],
         "trapdoor": 1, "collision": "box"}
    ]})";

TEST_F(ReactiveObjectsTest, ATrapdoorDropsTheMarbleAfterItsDelayAndComesBack) {
    play("trapdoor.json", kTrapdoorLevel);
    const std::shared_ptr<GameObject> trapdoor = named("trapdoor");
    int touched = 0;
    while (marble().mContacts.count(trapdoor) == 0 && touched < 120) {
        simulation->step({});
        ++touched;
    }
    ASSERT_LT(touched, 120);
    // Counted in steps of float seconds: a step either way.
    const int perSecond = static_cast<int>(Config::system.updatesPerSecond);
    int dropped = 0;
    while (inWorld(*trapdoor) && dropped < 10 * perSecond) {
        EXPECT_GT(marble().getPosition().y, 0.4f) << "it holds until its time";
        simulation->step({});
        ++dropped;
    }
    EXPECT_NEAR(dropped, perSecond, 1) << "its body leaves the world a second after the touch";
    steps(perSecond / 2);
    EXPECT_LT(marble().getPosition().y, -0.5f) << "and the marble falls";
    steps(perSecond / 2);
    EXPECT_LT(trapdoor->getModelMatrix()[3].y, -0.5f - 5.0f) << "sunk out of sight";
    int away = perSecond;
    while (!inWorld(*trapdoor) && away < 10 * perSecond) {
        simulation->step({});
        ++away;
    }
    EXPECT_NEAR(away, Level::kTrapdoorAway * perSecond, 1) << "back three seconds after the drop";
    EXPECT_EQ(trapdoor->getModelMatrix()[3], glm::vec4(0, -0.5f, 0, 1));
}

// A floor and, next to it along +x, a teleporter to a floor far away.
const char* const kTeleportLevel = R"({
    "player": {"spawn": [0, 1, 0], "yaw": -90},
    "objects": [
        {"model": "platform_4x4.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"model": "platform_4x4.obj", "position": [4, -0.5, 0], "teleport": [40, 3, 0],
         "collision": "box"},
        {"model": "platform_20x20.obj", "position": [40, -0.5, 0], "collision": "box"}
    ]})";

TEST_F(ReactiveObjectsTest, ATeleporterMovesTheMarbleToItsPointWithItsVelocity) {
    play("teleport.json", kTeleportLevel);
    int teleports = 0;
    int at = -1;
    glm::vec3 velocityThere(0.0f);
    // Until it has rolled on from its point for a second (it falls off that floor later and
    // starts again at the spawn point).
    for (int i = 0; i < 300 && (at < 0 || i < at + 60); ++i) {
        if (step({kForward}, RunEvent::Kind::Teleported) == 1) {
            ++teleports;
            at = i;
            EXPECT_EQ(marble().getPosition(), glm::vec3(40, 3, 0));
            velocityThere = velocity();
        }
    }
    ASSERT_EQ(teleports, 1);
    EXPECT_GT(velocityThere.x, 1.0f) << "rolling on as fast as before";
    EXPECT_GT(at, 0);
    EXPECT_GT(marble().getPosition().x, 40.0f);
}

// Two gates with the same animation: the reference runs from the start, the other waits for the
// switch that the marble rolls onto.
const char* const kSwitchLevel = R"({
    "player": {"spawn": [0, 1, 8]},
    "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"name": "switch", "model": "platform_4x4.obj", "position": [0, -0.45, -2],
         "trigger": "door", "collision": "box"},
        {"name": "reference", "model": "gate_4x3.obj", "position": [-6, 1.5, -8],
         "collision": "box", "posanimation": [{"position": [0, 1, 0], "duration": 2},
                                              {"position": [0, 4, 0], "duration": 1}]},
        {"name": "gate", "model": "gate_4x3.obj", "position": [6, 1.5, -8],
         "triggered-by": "door", "collision": "box",
         "posanimation": [{"position": [0, 1, 0], "duration": 2},
                          {"position": [0, 4, 0], "duration": 1}]}
    ]})";

TEST_F(ReactiveObjectsTest, AGateMovesOnlyAfterItsSwitchAsIfTheLevelBeganThen) {
    play("switch.json", kSwitchLevel);
    const std::shared_ptr<GameObject> reference = named("reference");
    const std::shared_ptr<GameObject> gate = named("gate");
    const std::shared_ptr<GameObject> button = named("switch");
    std::vector<float> referenceY;
    int touchedAt = -1;
    for (int i = 0; i < 600 && touchedAt < 0; ++i) {
        simulation->step({kForward});
        referenceY.push_back(reference->getPosition().y);
        if (marble().mContacts.count(button) > 0) {
            touchedAt = i;
        } else {
            ASSERT_EQ(gate->getPosition(), glm::vec3(6, 2.5f, -8)) << "waiting at its start";
            ASSERT_EQ(gate->getModelMatrix()[3], glm::vec4(6, 2.5f, -8, 1));
        }
    }
    ASSERT_GT(touchedAt, 30) << "the reference has moved by then";
    ASSERT_TRUE(gate->mRole.waiting == false);
    while (referenceY.size() < 400) {
        simulation->step({});
        referenceY.push_back(reference->getPosition().y);
    }
    // Rebuild and play on: k steps after the switch, the gate stands where the reference stood
    // k steps after the level began.
    play("switch.json", kSwitchLevel);
    for (int i = 0; i <= touchedAt; ++i) {
        simulation->step({kForward});
    }
    const std::shared_ptr<GameObject> gateAgain = named("gate");
    for (std::size_t k = 0; k < 300; ++k) {
        simulation->step({});
        ASSERT_EQ(gateAgain->getPosition().y, referenceY[k]) << "step " << k << " after";
    }
}

// Every kind at work in one level: warm steps allocate nothing, and a run script that uses a
// power-up records it, replays it and verifies.
const char* const kAllKindsLevel = R"({
    "player": {"spawn": [0, 1, 4]},
    "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},
        {"model": "jewel.obj", "position": [0, 0.5, 4], "powerup": "glide", "respawn": 30,
         "collision": "box"},
        {"model": "platform_4x4.obj", "position": [0, -0.45, 4], "checkpoint": true,
         "trigger": "door", "collision": "box"},
        {"model": "platform_4x4.obj", "position": [6, -0.45, 4], "trapdoor": 100,
         "collision": "box"},
        {"model": "platform_4x4.obj", "position": [-6, -0.45, 4], "teleport": [-6, 1, -4],
         "collision": "box"},
        {"model": "gate_4x3.obj", "position": [6, 1.5, -8], "triggered-by": "door",
         "collision": "box", "posanimation": [{"position": [0, 1, 0], "duration": 2},
                                              {"position": [0, 4, 0], "duration": 1}]},
        {"model": "goal.obj", "position": [0, 0.1, -6], "win": true, "collision": "box"}
    ]})";

TEST_F(ReactiveObjectsTest, WarmStepsWithEveryKindAllocateNothing) {
    play("all.json", kAllKindsLevel);
    // Taken, on the checkpoint (which is the switch), gliding, the trapdoor armed, then warm.
    steps(40);
    ASSERT_EQ(marble().mPowerUp, PowerUp::Glide);
    simulation->step({{Kind::UsePowerUp}});
    marble().mYaw = -glm::half_pi<float>(); // along +x, onto the trapdoor
    steps(60, {kForward});
    ASSERT_TRUE(level().mCheckpoint);
    const std::vector<InputEvent> inputs = {{Kind::Move, 0.0f, 0.2f}, {Kind::HoldJump}};
    const long before = allocationCount();
    steps(120, inputs);
    EXPECT_EQ(allocationCount() - before, 0);
}

TEST_F(ReactiveObjectsTest, ScriptedUsesAreRecordedAndVerify) {
    dir.write("levels/all.json", kAllKindsLevel);
    Replay replay;
    std::ostringstream report;
    ASSERT_TRUE(RunScript::record(
        "level all.json\nwait 30\nuse\nrun 1\ngoto 0 -6 0.5\nfinish 300\n", replay, report))
        << report.str();
    int uses = 0;
    Replay::Cursor cursor(replay);
    while (const std::vector<InputEvent>* events = cursor.next()) {
        uses += static_cast<int>(
            std::count(events->begin(), events->end(), InputEvent{Kind::UsePowerUp}));
    }
    EXPECT_EQ(uses, 1);
    Replay read;
    ASSERT_TRUE(read.decode(replay.encode()).ok());
    std::string line;
    EXPECT_TRUE(ReplayCheck::verify(read, line)) << line;

    // `use` takes nothing after it.
    EXPECT_FALSE(RunScript::record("level all.json\nuse 3\n", replay, report));
}

} // namespace
