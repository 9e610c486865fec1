// The game keeps the best run of a level, plays it back as a ghost and in the window.
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "physics/DebugDrawer.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "run/Ghost.h"
#include "run/ReplayCheck.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

constexpr float kStep = 1.0f / 60.0f;

bool sameBits(const glm::vec3& a, const glm::vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A whole game on a small window with one level: a floor with the goal 12 m ahead.
class GameReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        useRepositorySettings(dir.path() / "levels");
        Config::paths.records = (dir.path() / "records.json").string();
        Config::paths.replays = (dir.path() / "replays/").string();
        Config::system.width = 96;
        Config::system.height = 64;
        Config::system.vsync = false;
        Config::system.shadowSize = 64;
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        dir.write("levels/levels.json", R"(["flat.json"])");
        dir.write("levels/flat.json", level);
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect", "win"}) {
            Audio::instance().mSounds[name] = Audio::Sound{};
        }
        ModelLoader::clear(); // the game's own context makes the models
        game.init();
        device->mouse = game.mDisplay->mCenter;
        Input::instance().setDevice(device);
    }
    void TearDown() override {
        Input::instance().setDevice(nullptr);
        Audio::instance().mSounds.clear();
        ModelLoader::clear();
    }

    // Update steps until the level is won; false when it is not won in `limit` steps.
    bool playToTheGoal(int limit = 900) {
        for (int i = 0; i < limit && !game.mLevel->mFinished; ++i) {
            game.updateStep(kStep);
        }
        return game.mLevel->mFinished;
    }
    std::string replayFile() const { return (dir.path() / "replays/flat.replay").string(); }

    const std::string level = R"({"player": {"spawn": [0, 1, 4]}, "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, -4], "collision": "box"},
        {"model": "goal.obj", "position": [0, 0.1, -8], "win": true, "collision": "box"}]})";
    TempWorkdir dir;
    Game game;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
};

TEST_F(GameReplayTest, BestRunIsKeptAndRacesTheNextRunAsAGhost) {
    EXPECT_EQ(game.mLevel->mGhost, nullptr) << "no best run yet";
    ConsoleCapture console;
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    EXPECT_NE(console.out().find("Congratulations! That's a new record!\n"
                                 "Message: Replay: Best run kept: " +
                                 replayFile() + "\n"),
              std::string::npos)
        << console.out();
    std::string line;
    EXPECT_TRUE(ReplayCheck::verifyFile(replayFile(), line)) << line;
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());
    EXPECT_EQ(best.mFinishTime, game.mLevel->mTime);
    EXPECT_EQ(best.mRuns.size(), 1u) << "W held all along: one run of equal steps";

    // The next run: the ghost waits for the player's first move, then keeps step with it. With
    // the same inputs both marbles go the same way, bit for bit.
    device->release(sf::Keyboard::W);
    game.restartLevel();
    ASSERT_NE(game.mLevel->mGhost, nullptr);
    const std::shared_ptr<GameObject> ghost = game.mLevel->mGhost;
    EXPECT_EQ(ghost->mAlpha, Ghost::kAlpha);
    const glm::vec3 waiting = ghost->getPosition();
    for (int i = 0; i < 20; ++i) {
        game.updateStep(kStep);
    }
    EXPECT_TRUE(sameBits(ghost->getPosition(), waiting)) << "no move, no ghost";
    game.restartLevel();
    device->press(sf::Keyboard::W);
    for (int i = 0; i < 60; ++i) {
        game.updateStep(kStep);
        ASSERT_TRUE(sameBits(game.mLevel->mGhost->getPosition(), game.getPlayer()->getPosition()))
            << "step " << i;
    }
    EXPECT_LT(game.getPlayer()->getPosition().z, 3.0f);

    // G hides and shows it; shown, it is drawn with the transparent objects (both its sides).
    game.runFrame(0.0f);
    const unsigned withGhost = game.triangleCount();
    console.clear();
    device->release(sf::Keyboard::W);
    device->press(sf::Keyboard::G);
    game.updateStep(kStep);
    EXPECT_EQ(game.mLevel->mGhost, nullptr);
    game.runFrame(0.0f);
    EXPECT_GT(withGhost, game.triangleCount());
    device->release(sf::Keyboard::G);
    game.updateStep(kStep);
    device->press(sf::Keyboard::G);
    game.updateStep(kStep);
    EXPECT_NE(game.mLevel->mGhost, nullptr);
    EXPECT_EQ(console.out(), "Ghost off\nGhost on\n");
}

// A level's own marble values are what its run is played and recorded with; the process-wide
// settings stay as they are, and a run is kept only while those still hold.
TEST_F(GameReplayTest, ALevelsMarbleValuesArePartOfItsKeptRun) {
    dir.write("levels/flat.json", R"({"player": {"spawn": [0, 1, 4], "acceleration": 30},
        "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, -4], "collision": "box"},
        {"model": "goal.obj", "position": [0, 0.1, -8], "win": true, "collision": "box"}]})");
    game.loadLevel(0);
    const float configured = Config::player.acceleration;
    ASSERT_NE(configured, 30.0f);
    EXPECT_EQ(game.getPlayer()->mSettings.acceleration, 30.0f);
    ConsoleCapture console;
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    EXPECT_NE(console.out().find("Message: Replay: Best run kept: " + replayFile() + "\n"),
              std::string::npos)
        << console.out();
    EXPECT_EQ(Config::player.acceleration, configured);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());
    EXPECT_EQ(best.mSettings.player.acceleration, 30.0f);
    std::string line;
    EXPECT_TRUE(ReplayCheck::verifyFile(replayFile(), line)) << line;

    // The same run again, with the process-wide values changed under it (as a reload would).
    game.restartLevel();
    console.clear();
    for (int i = 0; i < 10; ++i) {
        game.updateStep(kStep);
    }
    Config::player.friction += 0.5f;
    ASSERT_TRUE(playToTheGoal());
    EXPECT_NE(console.out().find(
                  "Message: Replay: The settings changed during the run; it is not kept: " +
                  replayFile() + "\n"),
              std::string::npos)
        << console.out();
}

// BackSpace reaches the rolling marble at once with every value the reload changed, while the
// level's own values hold wherever the reload left a value alone.
TEST_F(GameReplayTest, AReloadReachesTheRollingMarbleOnlyWithTheValuesItChanged) {
    dir.write("levels/flat.json", R"({"player": {"spawn": [0, 1, 4], "acceleration": 30},
        "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, -4],
                     "collision": "box"}]})");
    game.loadLevel(0);
    const auto reload = [this](const std::string& settings) {
        dir.write("config.json", settings);
        device->press(sf::Keyboard::BackSpace);
        game.updateStep(kStep);
        device->release(sf::Keyboard::BackSpace);
        game.updateStep(kStep);
    };
    reload(R"({"player": {"jump-force": [0, 7, 0]}, "system": {"physics-substeps": 4}})");
    const Player& marble = *game.getPlayer();
    EXPECT_EQ(marble.mSettings.acceleration, 30.0f);
    EXPECT_EQ(marble.mSettings.jumpForce, glm::vec3(0.0f, 7.0f, 0.0f));
    EXPECT_EQ(game.mLevel->mSettings.player.jumpForce, glm::vec3(0.0f, 7.0f, 0.0f));
    EXPECT_EQ(game.mLevel->mSettings.physicsSubsteps, 4);
    reload(R"({"player": {"acceleration": 21}})");
    EXPECT_EQ(marble.mSettings.acceleration, 21.0f);
    EXPECT_EQ(game.mLevel->mSettings.player.acceleration, 21.0f);
}

TEST_F(GameReplayTest, SlowerRunsAndChangedLevelsKeepNoGhost) {
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    const std::string best = dir.read("replays/flat.replay");

    // Slower: no record, the best run stays as it was.
    game.restartLevel();
    device->release(sf::Keyboard::W);
    for (int i = 0; i < 60; ++i) {
        game.updateStep(kStep);
    }
    device->press(sf::Keyboard::A); // starts the clock, then the way to the goal
    game.updateStep(kStep);
    device->release(sf::Keyboard::A);
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    EXPECT_EQ(dir.read("replays/flat.replay"), best);

    // The level changed: its best run is not played.
    dir.write("levels/flat.json", level + "\n// moved nothing, but changed\n");
    ConsoleCapture console;
    game.restartLevel();
    EXPECT_EQ(game.mLevel->mGhost, nullptr);
    EXPECT_NE(console.out().find("Message: Ghost: the best run is out of date: " + replayFile()),
              std::string::npos)
        << console.out();
    console.clear();
    device->press(sf::Keyboard::G);
    game.updateStep(kStep);
    device->release(sf::Keyboard::G);
    game.updateStep(kStep);
    device->press(sf::Keyboard::G);
    game.updateStep(kStep);
    EXPECT_EQ(console.out(), "Ghost off\nGhost on: this level has no best run yet\n");
}

TEST_F(GameReplayTest, ReplayInTheWindowPlaysTheRunAndSetsNoRecord) {
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    device->release(sf::Keyboard::W);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());
    std::filesystem::remove(Config::paths.records);

    ConsoleCapture console;
    ASSERT_TRUE(game.startReplay(best));
    EXPECT_TRUE(game.isReplaying());
    device->press(sf::Keyboard::S); // the player's keys do not reach a replayed marble
    for (std::uint32_t i = 0; i < best.stepCount(); ++i) {
        game.updateStep(kStep);
    }
    EXPECT_TRUE(game.mLevel->mFinished);
    EXPECT_EQ(game.mLevel->mTime, best.mFinishTime);
    game.updateStep(kStep);
    EXPECT_FALSE(game.isReplaying());
    std::ostringstream expected;
    expected << "Message: Level loader: Successfully loaded: " << Config::paths.levels
             << "flat.json\nReplay: playing flat.json, " << best.stepCount() << " steps\n"
             << "Level flat.json finished after " << best.mFinishTime << " s.\n"
             << "Replay: end of the recording\n";
    EXPECT_EQ(console.out(), expected.str());
    EXPECT_FALSE(std::filesystem::exists(Config::paths.records)) << "a replay sets no record";
}

// While a replay plays, F and the editor button switch the free camera on and back to the
// replayed marble, the stick flies the free camera, and Keypad / shows the replayed world's lines.
TEST_F(GameReplayTest, TheFreeCameraAndTheDebugLinesWorkDuringAReplay) {
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    device->release(sf::Keyboard::W);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());
    ConsoleCapture console;
    ASSERT_TRUE(game.startReplay(best));
    const auto tap = [this](sf::Keyboard::Key key) {
        device->press(key);
        game.updateStep(kStep);
        device->release(key);
        game.updateStep(kStep);
    };
    Camera& camera = *game.getCamera();
    tap(sf::Keyboard::F);
    EXPECT_EQ(camera.getTarget(), nullptr);
    tap(sf::Keyboard::F);
    EXPECT_EQ(camera.getTarget(), game.getPlayer()) << "following the replayed marble again";

    Config::joystick.enabled = true;
    ScriptedInputDevice::Pad& pad = device->pads[0];
    pad.connected = true;
    const auto tapButton = [this, &pad](int button) {
        pad.buttons.insert(static_cast<unsigned>(button));
        game.updateStep(kStep);
        pad.buttons.clear();
        game.updateStep(kStep);
    };
    tapButton(Config::joystick.buttonsEditor.front());
    ASSERT_EQ(camera.getTarget(), nullptr);
    const glm::vec3 before = camera.mPosition;
    pad.axes[Config::joystick.axisMoveCameraZ] = -100.0f;
    game.updateStep(kStep);
    pad.axes[Config::joystick.axisMoveCameraZ] = 0.0f;
    EXPECT_NE(camera.mPosition, before) << "the stick flies the free camera";
    tapButton(Config::joystick.buttonsEditor.front());
    EXPECT_EQ(camera.getTarget(), game.getPlayer());
    pad.connected = false;

    tap(sf::Keyboard::Divide);
    EXPECT_EQ(game.mDebugDrawer->getDebugMode(), 1);
    EXPECT_FALSE(game.mDebugDrawer->mLines.empty()) << "the replayed steps draw their lines";
    EXPECT_TRUE(game.isReplaying()) << "all of it while the replay plays";
}

// The game goes on from the level replayed: after its win the next level of the index, and a
// restart after the replay builds it again.
TEST_F(GameReplayTest, AfterAReplayTheGameGoesOnFromTheLevelReplayed) {
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    device->release(sf::Keyboard::W);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());
    dir.write("levels/other.json", level);
    dir.write("levels/third.json", level);
    dir.write("levels/levels.json", R"(["other.json", "flat.json", "third.json"])");
    ConsoleCapture console;
    game.loadLevel(0);
    ASSERT_EQ(game.mLevel->mFile, "other.json");

    ASSERT_TRUE(game.startReplay(best));
    for (std::uint32_t i = 0; i < best.stepCount(); ++i) {
        game.updateStep(kStep);
    }
    ASSERT_TRUE(game.mLevel->mFinished);
    game.handleWin(0.0f);
    game.handleWin(Config::system.winDelay + 1.0f);
    EXPECT_FALSE(game.isReplaying());
    EXPECT_EQ(game.mLevel->mFile, "third.json");

    ASSERT_TRUE(game.startReplay(best));
    for (std::uint32_t i = 0; i <= best.stepCount(); ++i) {
        game.updateStep(kStep);
    }
    ASSERT_FALSE(game.isReplaying());
    game.restartLevel();
    EXPECT_EQ(game.mLevel->mFile, "flat.json");
}

// A replay whose settings would stall the loop (a step of days, millions of substeps) is not
// played; at the slowest rate a replay may have, Escape still ends the loop within the frames
// of one update step.
TEST_F(GameReplayTest, AReplayCannotStallTheWindow) {
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    device->release(sf::Keyboard::W);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());

    Replay stalling = best;
    stalling.mSettings.updatesPerSecond = 1e-6f;
    stalling.mSettings.physicsSubsteps = 1000000000;
    ConsoleCapture console;
    EXPECT_FALSE(game.startReplay(stalling));
    EXPECT_FALSE(game.isReplaying());
    EXPECT_EQ(console.out(), "Replay: cannot be played: its setting system.updates-per-second is "
                             "1e-06, outside its range from 10 to 1000\n");

    Replay slowest = best;
    slowest.mSettings.updatesPerSecond = 10.0f;
    slowest.mSettings.physicsSubsteps = 100;
    ASSERT_TRUE(game.startReplay(slowest));
    device->press(sf::Keyboard::Escape);
    int frames = 0;
    while (frames < 60 && game.runFrame(1.0f / 60.0f)) {
        ++frames;
    }
    EXPECT_LE(frames, 6) << "a step of 0.1 s is 6 frames of 1/60 s";
    EXPECT_TRUE(game.mDisplay->mQuit);
}

// A replay in the window says so on the HUD with the level's number and name; Right plays it 2x
// and 4x as fast (more of its own steps per update step, so it ends exactly as at 1x), Left plays
// it at 1x again, and G shows the ghost's state beside it.
TEST_F(GameReplayTest, AReplayShowsOnTheHudAndPlaysFasterWithTheSameSteps) {
    Config::system.extendedHud = true;
    device->press(sf::Keyboard::W);
    ASSERT_TRUE(playToTheGoal());
    device->release(sf::Keyboard::W);
    game.updateStep(kStep);
    Replay best;
    ASSERT_TRUE(best.read(replayFile()).ok());

    TextRenderer& overlay = TextRenderer::instance();
    const auto text = [&](const char* key) {
        const auto line = overlay.mTexts.find(key);
        return line == overlay.mTexts.end() ? std::string("(none)") : line->second.text;
    };
    ASSERT_TRUE(game.startReplay(best));
    EXPECT_EQ(text("replay"), "Replay");
    EXPECT_EQ(text("levelName").rfind("Level 1: ", 0), 0u) << text("levelName");

    ConsoleCapture console;
    const auto tap = [&](sf::Keyboard::Key key) {
        device->press(key);
        game.updateStep(kStep);
        device->release(key);
        game.updateStep(kStep);
    };
    tap(sf::Keyboard::Right); // its first step already plays two of the replay's steps
    EXPECT_EQ(text("replay"), "Replay 2x");
    tap(sf::Keyboard::Right);
    EXPECT_EQ(text("replay"), "Replay 4x");
    tap(sf::Keyboard::Right); // 4x is the fastest
    tap(sf::Keyboard::G);
    EXPECT_EQ(text("ghost"), "Ghost off");
    int updates = 8;
    while (game.isReplaying() && updates < 10000) {
        game.updateStep(kStep);
        ++updates;
    }
    EXPECT_FALSE(game.isReplaying());
    EXPECT_LE(updates, static_cast<int>(best.stepCount() / 4 + 8)) << "a quarter of the updates";
    EXPECT_TRUE(game.mLevel->mFinished);
    EXPECT_EQ(game.mLevel->mTime, best.mFinishTime) << "the same steps, bit for bit";
    EXPECT_EQ(text("replay"), "(none)") << "the line goes with the replay";
    EXPECT_NE(console.out().find("Replay speed: 2x\nReplay speed: 4x\nGhost off\n"),
              std::string::npos)
        << console.out();

    // Left goes back to 1x.
    ASSERT_TRUE(game.startReplay(best));
    tap(sf::Keyboard::Right);
    console.clear();
    tap(sf::Keyboard::Left);
    EXPECT_EQ(text("replay"), "Replay");
    EXPECT_EQ(console.out(), "Replay speed: 1x\n");
    EXPECT_EQ(game.replaySpeed(), 1);
    tap(sf::Keyboard::G);
    Config::system.extendedHud = false;
}

} // namespace
