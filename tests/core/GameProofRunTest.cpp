// A level made and edited entirely in the game proves itself: after the editor saves it, the next
// run of it built from the saved file that finishes becomes the set's reference run, and the
// set then passes the check.
#include "audio/Audio.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "core/Game.h"
#include "game/Level.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "render/Display.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"
#include "sets/LevelMaker.h"
#include "sets/SetCheck.h"
#include "support/ConsoleCapture.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr float kStep = 1.0f / 60.0f;

class GameProofRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        useRepositorySettings(dir.path() / "levels");
        Config::paths.records = (dir.path() / "records.json").string();
        Config::paths.replays = (dir.path() / "replays/").string();
        Config::system.width = 96;
        Config::system.height = 64;
        Config::system.vsync = false;
        Config::system.shadowSize = 64;
        fs::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        std::string problem;
        ASSERT_TRUE(LevelMaker::make("myset", "level_01", made, problem)) << problem;
        SetPaths::use("myset", made.folder);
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
        SetPaths::use("", "");
    }

    void tap(sf::Keyboard::Key key) {
        device->press(key);
        game.updateStep(kStep);
        device->release(key);
        game.updateStep(kStep);
    }
    // Rolls forward until the level is won; false when it is not won in `limit` steps.
    bool rollToTheGoal(int limit = 900) {
        device->press(sf::Keyboard::W);
        for (int i = 0; i < limit && !game.mLevel->mFinished; ++i) {
            game.updateStep(kStep);
        }
        device->release(sf::Keyboard::W);
        return game.mLevel->mFinished;
    }
    std::string referenceRun() const { return made.folder + "/replays/level_01.replay"; }

    TempWorkdir dir;
    LevelMaker::Made made;
    Game game;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
};

} // namespace

TEST_F(GameProofRunTest, ASavedLevelsNextRunFromItsStartBecomesItsReferenceRun) {
    ASSERT_EQ(game.mLevel->mFile, "level_01.json");
    // The goal moved 2 m further, as the number pad moves it, and saved with F12.
    std::shared_ptr<GameObject> goal;
    for (const auto& object : game.mLevel->mObjects) {
        goal = object && object->mName == "goal" ? object : goal;
    }
    ASSERT_TRUE(goal);
    goal->setPosition(goal->getLocalPosition() + glm::vec3(0.0f, 0.0f, -2.0f));
    {
        ConsoleCapture console;
        tap(sf::Keyboard::F12);
        EXPECT_NE(console.out().find("Proof run: finish level_01.json from its start (T restarts "
                                     "it) to keep the run as its reference run\n"),
                  std::string::npos)
            << console.out();
    }
    ASSERT_TRUE(fs::exists(made.folder + "/level_01.json.bak")) << "the level was saved";

    // The run under way began on the level as it was before the save: it proves nothing.
    ASSERT_TRUE(rollToTheGoal());
    EXPECT_FALSE(fs::exists(referenceRun()));

    // Built again from the saved file, its finished run is kept in the set.
    tap(sf::Keyboard::T);
    ASSERT_FALSE(game.mLevel->mFinished);
    {
        ConsoleCapture console;
        ASSERT_TRUE(rollToTheGoal());
        EXPECT_NE(console.out().find("Proof run: Reference run kept: " + SetPaths::folder() +
                                     "replays/level_01.replay ("),
                  std::string::npos)
            << console.out();
    }
    ASSERT_TRUE(fs::exists(referenceRun()));
    fs::remove(made.folder + "/level_01.json.bak");
    const SetCheck::Result check = SetCheck::check(made.folder);
    std::string problems;
    for (const std::string& line : check.problems) {
        problems += line + "\n";
    }
    EXPECT_TRUE(check.ok()) << problems;
    EXPECT_EQ(check.runs, 1u);

    // The proof is made once: a later finish leaves it as it is.
    const std::string proof = dir.read(referenceRun());
    tap(sf::Keyboard::T);
    ASSERT_TRUE(rollToTheGoal());
    EXPECT_EQ(dir.read(referenceRun()), proof);
}

TEST_F(GameProofRunTest, TheShippedLevelsKeepNoReferenceRunFromTheGame) {
    SetPaths::use("", "");
    ConsoleCapture console;
    game.levelSaved();
    EXPECT_EQ(console.out(), "");
}
