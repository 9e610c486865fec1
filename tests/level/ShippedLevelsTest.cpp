// Checks that every shipped level can be played: it loads without a complaint, the marble rests
// on solid ground at its spawn point, and its "route" (a member the game ignores) leads from the
// spawn point to a win object over ground, over gaps no wider than a measured jump, on moving
// platforms long enough for their gap, or up by an impulse pad strong enough for the step.
#include "config/Config.h"
#include "game/InputEvent.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "level/JsonRead.h"
#include "level/LevelCatalog.h"
#include "level/LevelLoader.h"
#include "level/RouteDriver.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "run/ReplayCheck.h"
#include "run/Simulation.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/GameObject.h"
#include "scene/Keyframe.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtx/string_cast.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const float kStep = 1.0f / 60.0f;

struct Jump {
    float distance = 0.0f; // horizontal, from take-off back to take-off height
    float height = 0.0f;   // highest rise above take-off
};

std::shared_ptr<Level> loadLevel(std::uint32_t index) {
    auto camera = std::make_shared<Camera>();
    auto player = std::make_shared<Player>();
    camera->setTarget(player);
    LevelLoader loader(camera, player);
    return loader.loadLevel(index, player);
}

// Level `index` as the game starts it right after level `previous`, with the same loader.
std::shared_ptr<Level> loadLevelAfter(std::uint32_t previous, std::uint32_t index) {
    auto camera = std::make_shared<Camera>();
    auto player = std::make_shared<Player>();
    camera->setTarget(player);
    LevelLoader loader(camera, player);
    loader.loadLevel(previous, player);
    player = std::make_shared<Player>();
    camera->setTarget(player);
    return loader.loadLevel(index, player);
}

// A run-up of 1.5 s from rest on open ground under `gravity` with a marble of `mass`, then a held
// jump while still pushing forward: how far and how high the marble gets before it is back at
// take-off height. With `powerUp` the marble leaps with it: a super jump instead of the jump, or
// a glide used as it jumps.
Jump measureJump(const glm::vec3& gravity, float mass,
                 ObjectRole::PowerUp powerUp = ObjectRole::PowerUp::None) {
    TempWorkdir dir;
    useRepositorySettings(dir.path());
    dir.write("levels.json", R"(["range.json"])");
    dir.write("range.json", R"({"world": {"gravity": [)" + std::to_string(gravity.x) + "," +
                                std::to_string(gravity.y) + "," + std::to_string(gravity.z) +
                                R"(]}, "player": {"spawn": [0, 1, 80], "mass": )" +
                                std::to_string(mass) + R"(},
        "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                     "scale": [10, 1, 10], "collision": "box"}]})");
    ConsoleCapture console;
    std::shared_ptr<Level> level = loadLevel(0);
    Player& marble = *level->mPlayer;
    for (int i = 0; i < 90; ++i) {
        marble.move(0.0f, 1.0f);
        level->update(kStep, nullptr);
    }
    const glm::vec3 takeOff = marble.getPosition();
    if (powerUp != ObjectRole::PowerUp::SuperJump) {
        marble.jump();
    }
    if (powerUp != ObjectRole::PowerUp::None) {
        marble.mPowerUp = powerUp;
        marble.usePowerUp();
    }
    Jump jump;
    for (int i = 0; i < 600; ++i) {
        marble.move(0.0f, 1.0f);
        if (marble.mJumpTime > 0.0f) {
            marble.holdJump();
        }
        level->update(kStep, nullptr);
        const glm::vec3 p = marble.getPosition();
        jump.height = std::max(jump.height, p.y - takeOff.y);
        if (i > 5 && p.y <= takeOff.y + 0.01f) {
            jump.distance = glm::length(glm::vec2(p.x - takeOff.x, p.z - takeOff.z));
            break;
        }
    }
    return jump;
}

class ShippedLevels : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Other tests cache stand-in models under the kit's names ("marble.obj").
        ModelLoader::clear();
        if (!fs::exists(sourceDir() / "res/models/marble.obj")) {
            GTEST_SKIP() << "the model kit is not generated";
        }
        std::ifstream in(sourceDir() / "res/levels/levels.json");
        Json::CharReaderBuilder builder;
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(builder, in, &index, &errors)) << errors;
        ASSERT_GE(index.size(), 5u);
    }
    void TearDown() override {
        Config::reset();
        ModelLoader::clear();
    }

    Json::Value levelFile(const std::string& name) const {
        Json::Value root;
        std::string errors;
        JsonRead::FileStatus status =
            JsonRead::parseFile((sourceDir() / "res/levels" / name).string(), root, errors);
        EXPECT_EQ(status, JsonRead::FileStatus::Ok) << name;
        return root;
    }

    Json::Value index;
};

TEST_F(ShippedLevels, LoadCleanlyAndHoldJewelsAndAGoal) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        ConsoleCapture console;
        std::shared_ptr<Level> level = loadLevel(i);
        const std::string name = index[i].asString();
        EXPECT_EQ(level->mFile, name);
        EXPECT_NE(console.out().find("Successfully loaded"), std::string::npos) << name;
        for (const char* problem : {"Level loader", "PhysicsWorld", "Assimp", "Texture"}) {
            EXPECT_EQ(console.err().find(problem), std::string::npos) << name << console.err();
        }
        int jewels = 0, goals = 0;
        for (const auto& object : level->mObjects) {
            jewels += object->mCollectible;
            goals += object->mWin;
            if (object->mCollision != "") {
                EXPECT_TRUE(object->mPhysicsObject) << name << " " << object->mName;
            }
        }
        EXPECT_GE(jewels, 3) << name;
        EXPECT_EQ(goals, 1) << name;
    }
}

TEST_F(ShippedLevels, EveryTimeDrivenAnimationRuns) {
    // A negative speed holds an animation at its first keyframe for good: nothing may stand still
    // by mistake.
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        ConsoleCapture console;
        std::shared_ptr<Level> level = loadLevel(i);
        std::vector<std::pair<std::string, Animation*>> animations;
        for (const auto& object : level->mObjects) {
            for (const auto& animation : {object->mPositionAnimation, object->mRotationAnimation,
                                          object->mScaleAnimation}) {
                if (animation) {
                    animations.emplace_back(object->mName + " at " +
                                                glm::to_string(object->mPosition),
                                            animation.get());
                    EXPECT_GT(animation->mSpeed, 0.0f) << level->mFile << " " << object->mName;
                }
            }
        }
        // What waits for a switch stands still on purpose until then: its switch is pressed
        // here, and it must move from then on.
        for (const auto& object : level->mObjects) {
            object->mRole.waiting = false;
        }
        std::vector<glm::vec3> first;
        std::vector<bool> moved(animations.size(), false);
        // Eight seconds: the longest wait of a shipped animation is six.
        for (int step = 0; step < 480; ++step) {
            level->update(kStep, nullptr);
            for (std::size_t a = 0; a < animations.size(); ++a) {
                if (step == 0) {
                    first.push_back(animations[a].second->mValue);
                } else if (animations[a].second->mValue != first[a]) {
                    moved[a] = true;
                }
            }
        }
        for (std::size_t a = 0; a < animations.size(); ++a) {
            EXPECT_TRUE(moved[a]) << level->mFile << " " << animations[a].first;
        }
    }
}

TEST_F(ShippedLevels, MarbleRestsAtItsSpawnPoint) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        ConsoleCapture console;
        std::shared_ptr<Level> level = loadLevel(i);
        const glm::vec3 spawn = level->mPlayer->mSpawn;
        for (int step = 0; step < 240; ++step) {
            level->update(kStep, nullptr);
        }
        const glm::vec3 p = level->mPlayer->getPosition();
        EXPECT_LT(glm::length(glm::vec2(p.x - spawn.x, p.z - spawn.z)), 0.5f) << level->mFile;
        EXPECT_NEAR(p.y, spawn.y - 0.5f, 0.6f) << level->mFile;
        EXPECT_TRUE(groundBelow(*level, p, 1.0f)) << level->mFile;
        EXPECT_FALSE(level->mFinished) << level->mFile;
    }
}

// The route played for real: a scripted marble steered along it, with the input layer's calls,
// reaches the goal without falling off. Each level is also played right after the level before it
// in the index, as the game plays them: what a level sets for itself ("acceleration", "jump",
// "jumpcooldown") must not reach the next one.
TEST_F(ShippedLevels, ScriptedMarbleFinishesAlongTheRoute) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        const std::string name = index[i].asString();
        for (bool afterPrevious : {false, true}) {
            useRepositorySettings(sourceDir() / "res/levels");
            ConsoleCapture console;
            const PlayerSettings fromFile = Config::player;
            std::shared_ptr<Level> level =
                afterPrevious ? loadLevelAfter((i + index.size() - 1) % index.size(), i)
                              : loadLevel(i);
            if (!levelFile(name)["player"].isMember("acceleration")) {
                EXPECT_EQ(Config::player.acceleration, fromFile.acceleration) << name;
                EXPECT_EQ(Config::player.jumpImpulse, fromFile.jumpImpulse) << name;
                EXPECT_EQ(Config::player.jumpCooldown, fromFile.jumpCooldown) << name;
            }
            RouteDriver driver(*level, levelFile(name)["route"]);
            EXPECT_TRUE(driver.run(kStep, 180.0f))
                << name << (afterPrevious ? " after the previous level" : "") << ": "
                << driver.describe();
        }
    }
}

// Records the reference run of every level that has none, or whose run no longer verifies, from
// its route with the scripted marble, into res/levels/replays/ beside the others. Run by hand
// after changing a level: level_tests --gtest_also_run_disabled_tests
// --gtest_filter='*RecordMissingReferenceRuns'.
TEST_F(ShippedLevels, DISABLED_RecordMissingReferenceRuns) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        const std::string name = index[i].asString();
        const fs::path file =
            sourceDir() / "res/levels/replays" / fs::path(name).replace_extension(".replay");
        useRepositorySettings(sourceDir() / "res/levels");
        std::string verdict;
        if (fs::exists(file) && ReplayCheck::verifyFile(file.string(), verdict)) {
            continue;
        }
        Simulation simulation(SimulationSettings::current(), nullptr);
        simulation.mTakesLevelSettings = true;
        ASSERT_TRUE(simulation.load(name)) << name;
        Replay replay;
        replay.mLevel = name;
        replay.mLevelHash = simulation.level()->mContentHash;
        replay.mSettings = simulation.settings();
        RouteDriver driver(*simulation.level(), levelFile(name)["route"]);
        std::vector<InputEvent> events;
        const float step = simulation.stepSeconds();
        for (float t = 0.0f; t < 180.0f && !simulation.level()->mFinished && !driver.fell();
             t += step) {
            const DriverInput input = driver.decide(step);
            events.clear();
            if (input.yaw != simulation.player()->mYaw) {
                events.push_back({InputEvent::Kind::Yaw, input.yaw});
            }
            if (input.strafe != 0.0f || input.forward != 0.0f) {
                events.push_back({InputEvent::Kind::Move, input.strafe, input.forward});
            }
            if (input.jumpPressed) {
                events.push_back({InputEvent::Kind::Jump});
            }
            if (input.jumpHeld) {
                events.push_back({InputEvent::Kind::HoldJump});
            }
            if (input.usePowerUp) {
                events.push_back({InputEvent::Kind::UsePowerUp});
            }
            simulation.step(events);
            replay.addStep(events);
            driver.stepped(step, input);
        }
        ASSERT_TRUE(simulation.level()->mFinished) << name << ": " << driver.describe();
        replay.mFinished = true;
        replay.mFinishTime = simulation.level()->mTime;
        ASSERT_TRUE(replay.write(file.string())) << file;
        EXPECT_TRUE(ReplayCheck::verifyFile(file.string(), verdict)) << verdict;
        std::cout << "Recorded " << file.filename().string() << ": " << replay.stepCount()
                  << " steps, " << replay.mFinishTime << " s" << std::endl;
    }
}

TEST_F(ShippedLevels, RouteLeadsToTheGoal) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        const std::string name = index[i].asString();
        SCOPED_TRACE(name);
        useRepositorySettings(sourceDir() / "res/levels");
        ConsoleCapture console;
        std::shared_ptr<Level> level = loadLevel(i);
        const glm::vec3 gravity = level->mPhysicsWorld->mGravity;
        const Jump jump = measureJump(gravity, level->mPlayer->mMass);
        bool measuredPowerUps = false;
        Jump superJump, glide;
        useRepositorySettings(sourceDir() / "res/levels");
        const Json::Value route = levelFile(name)["route"];
        ASSERT_TRUE(route.isArray() && route.size() >= 2);

        const glm::vec3 start = routePoint(route[0]);
        const glm::vec3 spawn = level->mPlayer->mSpawn;
        EXPECT_LT(glm::length(glm::vec2(start.x - spawn.x, start.z - spawn.z)), 0.5f);

        for (Json::ArrayIndex r = 1; r < route.size(); ++r) {
            const glm::vec3 from = routePoint(route[r - 1]);
            const glm::vec3 to = routePoint(route[r]);
            const std::string by = route[r]["by"].isString() ? route[r]["by"].asString() : "";
            SCOPED_TRACE("route point " + std::to_string(r) + " by " + by);
            EXPECT_TRUE(groundBelow(*level, from, 1.0f));
            EXPECT_TRUE(groundBelow(*level, to, 1.0f));
            // The longest stretch without ground along the way, sampled every 10 cm.
            const float length = glm::length(glm::vec2(to.x - from.x, to.z - from.z));
            float gap = 0.0f, open = 0.0f;
            for (float s = 0.0f; s <= length; s += 0.1f) {
                const glm::vec3 p = from + (to - from) * (length > 0.0f ? s / length : 0.0f);
                open = groundBelow(*level, p, 1.5f) ? 0.0f : open + 0.1f;
                gap = std::max(gap, open);
            }
            if (by == "roll") {
                EXPECT_EQ(gap, 0.0f);
                EXPECT_LE(to.y - from.y, 2.5f); // up ramps only
            } else if (by == "jump") {
                EXPECT_GT(gap, 0.0f);
                EXPECT_LE(gap, 0.7f * jump.distance) << "jump reach " << jump.distance;
                EXPECT_LE(to.y - from.y, 0.7f * jump.height);
            } else if (by == "superjump" || by == "glide") {
                // A leap with a power-up that the level holds, within its measured reach.
                const ObjectRole::PowerUp kind =
                    by == "glide" ? ObjectRole::PowerUp::Glide : ObjectRole::PowerUp::SuperJump;
                bool offered = false;
                for (const auto& object : level->mObjects) {
                    offered = offered || object->mRole.powerUp == kind;
                }
                EXPECT_TRUE(offered) << "no such power-up in the level";
                if (!measuredPowerUps) {
                    const float mass = level->mPlayer->mMass;
                    superJump = measureJump(gravity, mass, ObjectRole::PowerUp::SuperJump);
                    glide = measureJump(gravity, mass, ObjectRole::PowerUp::Glide);
                    useRepositorySettings(sourceDir() / "res/levels");
                    measuredPowerUps = true;
                }
                const Jump& leap = kind == ObjectRole::PowerUp::Glide ? glide : superJump;
                EXPECT_LE(gap, 0.7f * leap.distance) << by << " reach " << leap.distance;
                EXPECT_LE(to.y - from.y, 0.7f * leap.height) << by << " height " << leap.height;
            } else if (by == "teleport") {
                // A teleporter under the first point sends the marble to the second.
                bool sends = false;
                for (const auto& object : level->mObjects) {
                    const glm::vec3 at = object->getPosition();
                    sends = sends || (object->mRole.teleports &&
                                      glm::length(glm::vec2(at.x - from.x, at.z - from.z)) < 1.5f &&
                                      glm::length(object->mRole.teleport - to) < 1.0f);
                }
                EXPECT_TRUE(sends) << "no teleporter from here to there";
            } else if (by == "ride") {
                // A platform moved by a time-driven animation carries the marble across the gap.
                EXPECT_GT(gap, 0.0f);
                EXPECT_TRUE(rideBetween(*level, from, to));
            } else if (by == "launch") {
                // An impulse pad near the start throws the marble higher than the step.
                float best = 0.0f;
                for (const auto& object : level->mObjects) {
                    const glm::vec3 at = object->getPosition();
                    if (object->mHasImpulse &&
                        glm::length(glm::vec2(at.x - from.x, at.z - from.z)) < 2.0f) {
                        const float v = object->mImpulse.y / level->mPlayer->mMass;
                        best = std::max(best, v * v / (2.0f * -gravity.y));
                    }
                }
                EXPECT_GE(best, to.y - from.y + 0.5f);
            } else {
                ADD_FAILURE() << "unknown way";
            }
        }

        // Every position-driven gate is out of the marble's way once the marble reaches it:
        // moved at least 2 m from where it stands closed.
        for (const auto& object : level->mObjects) {
            if (object->mPosPosAnimation && !object->mPosPosAnimation->mKeyframes.empty()) {
                ExplicitAnimation gate(*object->mPosPosAnimation);
                const glm::vec3 closed = gate.mKeyframes.front()->mValue;
                gate.updateFromPosition(object->getPosition());
                EXPECT_GE(glm::length(gate.mValue - closed), 2.0f) << object->mName;
            }
        }
        // The route ends on the goal.
        const glm::vec3 end = routePoint(route[route.size() - 1]);
        bool reached = false;
        for (const auto& object : level->mObjects) {
            const glm::vec3 at = object->getPosition();
            reached = reached || (object->mWin && glm::length(at - end) < 2.0f);
        }
        EXPECT_TRUE(reached);
    }
}

// How a run that only holds forward from the start ended: it stops when it wins, falls or has
// run a minute.
struct ForwardRun {
    bool won = false;
    float time = 0.0f; // the level's clock at the end
    std::string over;  // where the marble first went over a goal, empty if it never did
    bool fell = false;
};

ForwardRun holdForward(const std::string& name) {
    ForwardRun run;
    Simulation simulation(SimulationSettings::current(), nullptr);
    simulation.mTakesLevelSettings = true;
    EXPECT_TRUE(simulation.load(name));
    const std::shared_ptr<Level> level = simulation.level();
    if (!level) {
        return run;
    }
    std::vector<std::shared_ptr<GameObject>> goals;
    for (const auto& object : level->mObjects) {
        if (object->mWin && object->getPhysicsObject()) {
            goals.push_back(object);
        }
    }
    EXPECT_FALSE(goals.empty());
    if (goals.empty()) {
        return run;
    }
    const std::vector<InputEvent> forward = {{InputEvent::Kind::Move, 0.0f, 1.0f}};
    for (float t = 0.0f; t < 60.0f && !level->mFinished && !run.fell;
         t += simulation.stepSeconds()) {
        simulation.step(forward);
        const glm::vec3 p = simulation.player()->getPosition();
        for (const auto& goal : goals) {
            btVector3 low, high;
            goal->getPhysicsObject()->getBody()->getAabb(low, high);
            if (run.over.empty() && p.x >= low.x() && p.x <= high.x() && p.z >= low.z() &&
                p.z <= high.z() && p.y > high.y()) {
                run.over = std::to_string(t) + " s in, at " + glm::to_string(p);
            }
        }
        run.fell = p.y < level->fallDepth();
    }
    run.won = level->mFinished;
    run.time = level->mTime;
    return run;
}

// A player who only holds forward must never see the marble sail over a goal: each level's goal
// is one a run at full speed touches (a backstop, a goal across the way, a goal in a hollow). A
// run that holds forward from the start ends when it wins, falls or has run a minute; once the
// marble's centre has been over a goal's footprint, the run must end in a win (a bounce off the
// backstop may bring it back onto the goal). A run that never gets there (off an edge, against
// a wall) proves nothing about the goal, so First Roll, whose way runs straight ahead, must be
// won by holding forward.
TEST_F(ShippedLevels, HoldingForwardNeverFliesOverTheGoal) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        const std::string name = index[i].asString();
        SCOPED_TRACE(name);
        const ForwardRun run = holdForward(name);
        if (!run.over.empty()) {
            EXPECT_TRUE(run.won) << "the marble went over the goal " << run.over
                                 << " and the run ended "
                                 << (run.fell ? "in a fall" : "without a win");
        }
        if (name == "01_first_roll.json") {
            EXPECT_TRUE(run.won) << "holding forward wins the straight first level";
        }
    }
}

// A gold medal takes skill: on every level with a gold time, a run that only holds forward from
// the start either does not finish or finishes over the gold time. A level where it earns gold
// needs a better line than straight ahead (a jewel off the way, a jump, a pad, a turn).
TEST_F(ShippedLevels, HoldingForwardNeverEarnsGold) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        const std::string name = index[i].asString();
        SCOPED_TRACE(name);
        const float gold = LevelCatalog::goldTime(name);
        if (gold <= 0.0f) {
            continue;
        }
        const ForwardRun run = holdForward(name);
        if (run.won) {
            EXPECT_NE(LevelCatalog::medal(run.time, LevelCatalog::parTime(name), gold),
                      LevelCatalog::Medal::Gold)
                << "holding forward finishes after " << run.time
                << " s, at or under the gold time of " << gold << " s";
        }
    }
}

// Every level ships with a recorded run that finishes it: a level edit that breaks its run fails
// here with the level's name. Re-record with `pebblerun --record` (see res/levels/README.md).
TEST_F(ShippedLevels, EveryLevelHasAReferenceRunThatFinishesIt) {
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        useRepositorySettings(sourceDir() / "res/levels");
        const std::string name = index[i].asString();
        const fs::path run =
            sourceDir() / "res/levels/replays" / fs::path(name).replace_extension(".replay");
        ASSERT_TRUE(fs::exists(run)) << "no reference run for " << name << ": " << run;
        std::string line;
        EXPECT_TRUE(ReplayCheck::verifyFile(run.string(), line)) << line;
        EXPECT_NE(line.find(name + " finished after "), std::string::npos) << line;
    }
}

} // namespace
