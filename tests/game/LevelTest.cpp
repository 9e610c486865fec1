#include "game/Level.h"
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Log.h"
#include "core/RunPresenter.h"
#include "game/Player.h"
#include "game/Record.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/TextRenderer.h"
#include "scene/DirectionalLight.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <btBulletDynamicsCommon.h>
#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace {

constexpr float kStep = 1.0f / 60.0f;

std::string text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// Builds small levels the way the loader does: objects with bodies in load order, the marble
// appended last with its body set up and respawned.
class LevelTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect"}) {
            audio.mSounds[name] = Audio::Sound{};
        }
        Record::instance().mRecords.clear();
        camera = std::make_shared<Camera>();
    }
    void TearDown() override { audio.mSounds.clear(); }

    void startLevel() {
        world = std::make_shared<PhysicsWorld>();
        world->init();
        objects.clear();
        marble = std::make_shared<Player>();
        marble->setModel(testmodels::ball(0.5f));
    }
    std::shared_ptr<GameObject> add(const std::string& name, std::shared_ptr<Model> model,
                                    const std::string& collision, const glm::vec3& position) {
        auto o = std::make_shared<GameObject>();
        o->mName = name;
        o->setModel(std::move(model));
        o->mCollision = collision;
        o->setPosition(position);
        objects.push_back(o);
        return o;
    }
    void body(const std::shared_ptr<GameObject>& o) {
        if (o->mCollision == "sphere") {
            world->addSphere(o);
        } else {
            world->addBox(o);
        }
    }
    std::shared_ptr<Level> finishLevel(const std::string& file, const glm::vec3& spawn) {
        objects.push_back(marble);
        world->addSphere(marble);
        marble->setupBody();
        marble->mSpawn = spawn;
        marble->respawn();
        auto light = std::make_shared<DirectionalLight>(glm::vec3(1), glm::vec3(-0.5f, -1, -0.75f));
        auto level = std::make_shared<Level>("Slope", file, camera, marble, objects, world, light);
        // Shown, heard and kept in the records as in play.
        level->setListener(&presenter);
        console.clear();
        return level;
    }

    // A ramp falling towards +x, a jewel on its middle (optional) and a win platform below its
    // lower end. The marble starts resting near the top and rolls down by gravity alone.
    std::shared_ptr<Level> slope(const std::string& file, bool withJewel) {
        startLevel();
        auto ramp = add("ramp", testmodels::box({-5, -0.25f, -2}, {5, 0.25f, 2}), "box", {0, 0, 0});
        ramp->setRotation(0, 0, -0.5f);
        body(ramp);
        if (withJewel) {
            jewel = add("jewel", testmodels::ball(0.3f), "sphere", {0, 0.85f, 0});
            jewel->mCollectible = true;
            body(jewel);
        }
        goal =
            add("goal", testmodels::box({-2, -0.25f, -2}, {2, 0.25f, 2}), "box", {6.5f, -3.2f, 0});
        goal->mWin = true;
        body(goal);
        return finishLevel(file, {-3.5f, 3, 0});
    }

    // Runs until the level is won (or `limit` updates passed); returns the updates run.
    int runUntilFinished(Level& level, int limit = 900) {
        int steps = 0;
        while (!level.mFinished && steps < limit) {
            level.update(kStep, nullptr);
            ++steps;
        }
        return steps;
    }

    TempWorkdir dir;
    ConsoleCapture console;
    Audio& audio = Audio::instance();
    RunPresenter presenter;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<PhysicsWorld> world;
    std::vector<std::shared_ptr<GameObject>> objects;
    std::shared_ptr<Player> marble;
    std::shared_ptr<GameObject> jewel;
    std::shared_ptr<GameObject> goal;
};

TEST_F(LevelTest, StartsWithTheClockStoppedAndNoRecord) {
    auto level = slope("slope.json", true);
    EXPECT_EQ(level->mName, "Slope");
    EXPECT_EQ(level->mFile, "slope.json");
    EXPECT_EQ(level->mTime, 0.0f);
    EXPECT_EQ(level->mRecordTime, std::numeric_limits<float>::max());
    EXPECT_FALSE(level->mFinished);
    EXPECT_EQ(level->mLights.size(), 1u);
    EXPECT_EQ(level->getObjects().back(), marble);
    EXPECT_EQ(level->getPhysicsWorld(), world);

    // The overlay names the level, shows the stopped clock and no record.
    const auto& lines = TextRenderer::instance().mTexts;
    EXPECT_EQ(lines.at("levelName").text, "Level: Slope");
    EXPECT_EQ(lines.at("levelTime").text, "Time: 0.00 s");
    EXPECT_EQ(lines.count("recordTime"), 0u);
    level->setRecordTime(12.5f);
    EXPECT_EQ(level->mRecordTime, 12.5f);
    EXPECT_EQ(lines.at("recordTime").text, "Record: 12.50 s");
    // The next level shows no record until the loader sets one.
    slope("other.json", false);
    EXPECT_EQ(lines.count("recordTime"), 0u);
}

TEST_F(LevelTest, MarbleRollsThroughAJewelIntoTheGoalAndSetsARecord) {
    auto level = slope("slope.json", true);
    level->setRecordTime(99.0f);
    EXPECT_EQ(TextRenderer::instance().mTexts.at("jewels").text, "Jewels: 0/1");
    marble->jump(); // in the air: starts the clock, no push
    const int steps = runUntilFinished(*level);
    ASSERT_TRUE(level->mFinished) << console.out();

    const std::string out = console.out();
    EXPECT_EQ(count(out, "Jewel collected. -1 seconds to time!\n"), 1) << out;
    // The finishing step's time counts as well: the clock advances after the contact pass.
    float expected = 0.0f;
    for (int i = 0; i < steps - 1; ++i) {
        expected += kStep;
    }
    EXPECT_NEAR(level->mTime, expected - 1.0f, 1e-4);
    const std::string finish = "Level slope.json finished after " + text(level->mTime) + " s.\n";
    EXPECT_EQ(out, "Jewel collected. -1 seconds to time!\n" + finish +
                       "Congratulations! That's a new record!\n");
    const auto& lines = TextRenderer::instance().mTexts;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", double(level->mTime));
    EXPECT_EQ(lines.at("levelTime").text, "Time: " + std::string(time) + " s - New record!");
    EXPECT_EQ(audio.mSounds["collect"].plays, 1);
    // The HUD counts the jewel and shows the new record at once, not at the next load.
    EXPECT_EQ(lines.at("jewels").text, "Jewels: 1/1");
    EXPECT_EQ(level->mJewelsCollected, 1);
    EXPECT_EQ(lines.at("recordTime").text, "Record: " + std::string(time) + " s");
    EXPECT_EQ(level->mRecordTime, level->mTime);

    // The jewel is gone from the level and from the physics world; it never was a contact.
    EXPECT_EQ(std::count(level->mObjects.begin(), level->mObjects.end(), jewel), 0);
    EXPECT_EQ(world->getWorld()->getCollisionObjectArray().findLinearSearch(
                  jewel->mPhysicsObject->getBody()),
              world->getWorld()->getNumCollisionObjects());
    EXPECT_EQ(marble->mContacts.count(jewel), 0u);
    EXPECT_EQ(marble->mContacts.count(goal), 1u);

    EXPECT_TRUE(Record::instance().hasRecord("slope.json"));
    EXPECT_EQ(Record::instance().getRecord("slope.json"), level->mTime);

    // Finished: the clock stands and a further win contact changes nothing.
    const float finished = level->mTime;
    console.clear();
    for (int i = 0; i < 30; ++i) {
        level->update(kStep, nullptr);
    }
    EXPECT_EQ(level->mTime, finished);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(lines.at("levelTime").text, "Time: " + std::string(time) + " s - New record!")
        << "the finish time stays with its verdict";

    // A second run without the jewel is a second slower: the record stays.
    const std::string stored = dir.read("records.json");
    auto slower = slope("slope.json", false);
    marble->jump();
    runUntilFinished(*slower);
    ASSERT_TRUE(slower->mFinished);
    EXPECT_NEAR(slower->mTime, finished + 1.0f, 0.05f);
    EXPECT_EQ(console.out(), "Level slope.json finished after " + text(slower->mTime) + " s.\n");
    EXPECT_EQ(dir.read("records.json"), stored);
    std::snprintf(time, sizeof time, "%.2f", double(slower->mTime));
    EXPECT_EQ(lines.at("levelTime").text, "Time: " + std::string(time) + " s - You won!");
    // No new record: the record line keeps what it had (none here); a level without jewels
    // shows no count.
    EXPECT_EQ(lines.count("recordTime"), 0u);
    EXPECT_EQ(slower->mRecordTime, std::numeric_limits<float>::max());
    EXPECT_EQ(lines.count("jewels"), 0u);
}

TEST_F(LevelTest, FallingBelowTheLevelShowsAMessageAndTheCameraWatchesUntilTheRespawn) {
    // The camera's watching belongs to the camera that stays in the world; the setting is put
    // back for the tests after this one.
    struct InWorld {
        bool before = Config::system.cameraInWorld;
        InWorld() { Config::system.cameraInWorld = true; }
        ~InWorld() { Config::system.cameraInWorld = before; }
    } inWorld;
    startLevel();
    body(add("ledge", testmodels::box({-2, -0.25f, -2}, {2, 0.25f, 2}), "box", {0, 0, 0}));
    auto level = finishLevel("ledge.json", {10, 1, 0}); // off the ledge: it falls at once
    EXPECT_FLOAT_EQ(level->fallDepth(), -0.25f - Level::kFallMargin);
    EXPECT_EQ(camera->mFallDepth, level->fallDepth());
    camera->setTarget(marble);
    const auto& lines = TextRenderer::instance().mTexts;

    int steps = 0;
    while (marble->getPosition().y >= level->fallDepth() && steps < 600) {
        EXPECT_EQ(lines.count("message"), 0u) << "above the fall depth";
        level->update(kStep, nullptr);
        camera->update(world.get());
        ++steps;
    }
    ASSERT_TRUE(level->mFallen);
    ASSERT_EQ(lines.count("message"), 1u);
    EXPECT_EQ(lines.at("message").text, "Fell off!");
    EXPECT_TRUE(lines.at("message").centered);
    EXPECT_TRUE(camera->mWatching);
    const glm::vec3 eye = camera->mPosition;

    // The game's own rule respawns it below -20; until then the camera stays and looks on.
    while (level->mFallen && steps < 1200) {
        level->update(kStep, nullptr);
        camera->update(world.get());
        ++steps;
        if (level->mFallen) {
            EXPECT_EQ(camera->mPosition, eye);
        }
    }
    EXPECT_FALSE(level->mFallen);
    EXPECT_GT(marble->getPosition().y, 0.5f) << "back at the spawn point";
    EXPECT_EQ(lines.count("message"), 0u);
    EXPECT_FALSE(camera->mWatching);
}

TEST_F(LevelTest, WinBeforeTheFirstMoveIsAtTimeZero) {
    auto level = slope("slope.json", false);
    runUntilFinished(*level);
    ASSERT_TRUE(level->mFinished);
    EXPECT_EQ(console.out(), "Level slope.json finished after 0 s.\n"
                             "Congratulations! That's a new record!\n");
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"slope.json\" : 0.0\n}");
}

TEST_F(LevelTest, JewelCountsBeforeTheClockStarts) {
    auto level = slope("slope.json", true);
    runUntilFinished(*level);
    EXPECT_EQ(level->mTime, -1.0f);
}

TEST_F(LevelTest, UnwritableRecordsMeanNoNewRecord) {
    Config::paths.records = "missing/records.json";
    auto level = slope("slope.json", false);
    runUntilFinished(*level);
    ASSERT_TRUE(level->mFinished);
    EXPECT_EQ(console.out(), "Level slope.json finished after 0 s.\n");
    EXPECT_EQ(TextRenderer::instance().mTexts.at("levelTime").text, "Time: 0.00 s - You won!");
}

TEST_F(LevelTest, TwoWinObjectsTouchedInOneStepFinishOnce) {
    startLevel();
    auto left = add("left", testmodels::box({-1, -0.5f, -2}, {1, 0.5f, 2}), "box", {-1, 0, 0});
    auto right = add("right", testmodels::box({-1, -0.5f, -2}, {1, 0.5f, 2}), "box", {1, 0, 0});
    left->mWin = right->mWin = true;
    body(left);
    body(right);
    auto level = finishLevel("pair.json", {0, 1.2f, 0}); // drops onto the seam between them
    runUntilFinished(*level, 120);
    ASSERT_TRUE(level->mFinished);
    EXPECT_EQ(count(console.out(), "finished after"), 1);
    EXPECT_EQ(marble->mContacts.size(), 2u);
}

TEST_F(LevelTest, ImpulsePadKicksTheMarbleOncePerCooldown) {
    startLevel();
    auto pad = add("pad", testmodels::box({-2, -0.5f, -2}, {2, 0.5f, 2}), "box", {0, 0, 0});
    pad->mHasImpulse = true;
    pad->mImpulse = {0, 4, 0};
    body(pad);
    auto far = add("far", testmodels::box({-1, -1, -1}, {1, 1, 1}), "box", {20, 0, 0});
    body(far);
    auto level = finishLevel("pad.json", {0, 1.0f, 0});
    bool wentUp = false;
    for (int i = 0; i < 20; ++i) {
        level->update(kStep, nullptr);
        wentUp = wentUp || marble->mPhysicsObject->getBody()->getLinearVelocity().y() > 2.0f;
    }
    EXPECT_EQ(audio.mSounds["impulse"].plays, 1);
    EXPECT_TRUE(wentUp);
    EXPECT_EQ(marble->mContacts.count(far), 0u); // never touched, never a contact
    EXPECT_FALSE(level->mFinished);
}

// A level with a power-up and a checkpoint shows their lines and plays their sounds; a level
// without them shows neither line. A checkpoint chimes when it is reached, not while the marble
// rests on it.
TEST_F(LevelTest, PowerUpsAndCheckpointsShowOnTheHudAndSound) {
    for (const char* name : {"powerup", "glide", "checkpoint"}) {
        audio.mSounds[name] = Audio::Sound{};
    }
    const auto& lines = TextRenderer::instance().mTexts;
    slope("plain.json", true);
    EXPECT_EQ(lines.count("powerUp"), 0u);
    EXPECT_EQ(lines.count("checkpoint"), 0u);

    startLevel();
    auto pad = add("pad", testmodels::box({-2, -0.25f, -2}, {2, 0.25f, 2}), "box", {0, 0, 0});
    pad->mRole.checkpoint = true;
    body(pad);
    auto glide = add("glide", testmodels::ball(0.3f), "sphere", {0, 0.6f, 0});
    glide->mRole.powerUp = ObjectRole::PowerUp::Glide;
    body(glide);
    auto level = finishLevel("pad.json", {0, 1, 0});
    EXPECT_EQ(lines.count("powerUp"), 0u);
    EXPECT_EQ(lines.count("checkpoint"), 0u);
    for (int i = 0; i < 30; ++i) {
        level->update(kStep, nullptr);
    }
    ASSERT_EQ(marble->mPowerUp, ObjectRole::PowerUp::Glide);
    ASSERT_EQ(lines.count("powerUp"), 1u);
    EXPECT_EQ(lines.at("powerUp").text, "Power-up: Glide");
    ASSERT_EQ(lines.count("checkpoint"), 1u);
    EXPECT_EQ(lines.at("checkpoint").text, "Checkpoint");
    EXPECT_EQ(audio.mSounds["powerup"].plays, 1);
    EXPECT_EQ(audio.mSounds["checkpoint"].plays, 1);

    marble->usePowerUp();
    level->update(kStep, nullptr);
    EXPECT_EQ(lines.count("powerUp"), 0u);
    EXPECT_EQ(audio.mSounds["glide"].plays, 1);
    EXPECT_EQ(console.out(), "") << "nothing on the console";
}

TEST_F(LevelTest, UpdateRunsObjectsAndLights) {
    auto level = slope("slope.json", false);
    auto light = std::make_shared<DirectionalLight>(glm::vec3(1), glm::vec3(1, -1, 0));
    level->mLights = {light};
    // A marble that falls out of the world is put back by its own update within the level's.
    marble->setPosition(glm::vec3(0, -25, 0));
    level->update(kStep, nullptr);
    EXPECT_GT(marble->getPosition().y, 0.0f);
}

} // namespace

namespace {

// With no listener (a replay check, the ghost) the run reports its events and nothing else:
// no line, no sound, no record, no HUD change. The same run with the presenter says it all.
TEST_F(LevelTest, WithoutAListenerARunReportsButPrintsShowsAndPlaysNothing) {
    auto level = slope("slope.json", true);
    level->setListener(nullptr);
    TextRenderer::instance().mTexts.clear();
    marble->jump();
    std::vector<RunEvent::Kind> seen;
    int steps = 0;
    while (!level->mFinished && steps < 900) {
        level->update(kStep, nullptr);
        for (const RunEvent& event : level->events()) {
            if (event.kind != RunEvent::Kind::Roll && event.kind != RunEvent::Kind::Clock) {
                seen.push_back(event.kind);
            }
        }
        ++steps;
    }
    ASSERT_TRUE(level->mFinished);
    // The jump in the air found nothing to jump off; the finish comes before the landing's
    // impact, as the contacts come before the sounds.
    EXPECT_EQ(seen,
              (std::vector<RunEvent::Kind>{RunEvent::Kind::Impact, RunEvent::Kind::JewelCollected,
                                           RunEvent::Kind::JewelsCounted, RunEvent::Kind::Finished,
                                           RunEvent::Kind::Impact}));
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.err(), "");
    EXPECT_TRUE(TextRenderer::instance().mTexts.empty());
    for (const char* sound : {"collect", "impact", "jump"}) {
        EXPECT_EQ(audio.mSounds[sound].plays, 0) << sound;
    }
    EXPECT_FALSE(level->mNewRecord);
    EXPECT_FALSE(dir.exists("records.json"));
    // The step's list is replaced, not appended to.
    level->update(kStep, nullptr);
    EXPECT_LE(level->events().size(), 2u);
}

} // namespace
