#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "level/LevelLoader.h"
#include "menu/FrontEnd.h"
#include "menu/PlayScreen.h"
#include "physics/DebugDrawer.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <FreeImage.h>
#include <GL/glew.h>
#include <SFML/Window/VideoMode.hpp>
#include <SFML/Window/Window.hpp>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

// A whole game on a small window, from a working folder with two levels "A" and "B".
class GameCompositionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::system.width = 160;
        Config::system.height = 120;
        Config::system.vsync = false;
        Config::system.msaaSamples = 4;
        Config::system.msaaSamplesMax = 4;
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        dir.write("res/levels/levels.json", R"(["a.json", "b.json"])");
        dir.write("res/levels/a.json", R"({"world": {"name": "A"}, "objects": []})");
        dir.write("res/levels/b.json", R"({"world": {"name": "B"}, "objects": []})");
        Audio::instance().mSounds["win"] = Audio::Sound{};
    }
    void TearDown() override {
        Input::instance().setDevice(nullptr);
        Audio::instance().mSounds.clear();
        // The marble written here is cached with vertex arrays of this game's context, which no
        // later test's context knows.
        ModelLoader::clear();
    }

    int wins() { return Audio::instance().mSounds["win"].plays; }

    // A one-triangle marble, so that the marble has a body and something to draw.
    void writeMarble() {
        dir.write("res/models/marble.obj",
                  "v -0.5 0 0\nv 0.5 0 0\nv 0 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    }
    // The game's input read from a script, the pointer resting at the window's centre.
    std::shared_ptr<ScriptedInputDevice> scriptInput(const Game& game) {
        auto device = std::make_shared<ScriptedInputDevice>();
        device->mouse = game.mDisplay->mCenter;
        Input::instance().setDevice(device);
        return device;
    }

    TempWorkdir dir;
};

TEST_F(GameCompositionTest, InitBuildsTheRunAndStartsAtLevelZero) {
    Game game;
    game.init();
    for (const auto& shader : {game.mSceneShader, game.mDepthShader, game.mSkyboxShader}) {
        ASSERT_NE(shader, nullptr);
        EXPECT_NE(shader->mProgram, 0u);
    }
    EXPECT_EQ(game.getSceneShader(), game.mSceneShader);
    EXPECT_EQ(game.mSceneShader->mVertexPath, "shader/light.vert");
    EXPECT_EQ(game.mDepthShader->mFragmentPath, "shader/depth.frag");
    EXPECT_EQ(game.mSkyboxShader->mVertexPath, "shader/skybox.vert");

    ASSERT_NE(game.getCamera(), nullptr);
    ASSERT_NE(game.getPlayer(), nullptr);
    EXPECT_EQ(game.getCamera()->getTarget(), game.getPlayer());
    ASSERT_NE(game.mLevel, nullptr);
    EXPECT_EQ(game.mLevel->mName, "A");
    EXPECT_EQ(game.mLevel->mPlayer, game.getPlayer());
    EXPECT_EQ(game.mLevel->mCamera, game.getCamera());
    EXPECT_NE(game.mLevelLoader, nullptr);
    // The debug drawer lives for the run, off at start, so the world draws into nothing.
    ASSERT_NE(game.mDebugDrawer, nullptr);
    EXPECT_EQ(game.mDebugDrawer->getDebugMode(), 0);
    EXPECT_EQ(game.mLevel->getPhysicsWorld()->getWorld()->getDebugDrawer(), nullptr);

    // With the defaults the shadow map is 2048 texels square.
    EXPECT_EQ(game.mShadowMap.mSize, 2048);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, game.mShadowMap.mTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 2048);
}

TEST_F(GameCompositionTest, EveryLevelSwitchBringsANewMarble) {
    Game game;
    game.init();
    const auto first = game.getPlayer();
    // A countdown running, as a won level starts it.
    game.mLevel->mFinished = true;
    game.handleWin(0.0f);
    ASSERT_TRUE(game.winning());
    ASSERT_GT(game.winTimer(), 0.0f);
    game.mPaused = true;
    game.loadLevel(1);
    EXPECT_EQ(game.mLevel->mName, "B");
    EXPECT_NE(game.getPlayer(), first);
    EXPECT_EQ(game.getCamera()->getTarget(), game.getPlayer());
    EXPECT_EQ(game.mLevel->mPlayer, game.getPlayer());
    EXPECT_TRUE(game.mPaused) << "the pause is kept";
    EXPECT_FALSE(game.winning()) << "a level key cancels the countdown";
    EXPECT_EQ(game.winTimer(), 0.0f);

    // A free (editor) camera stays free across a restart; the selection of the old level is
    // released with its look restored.
    const auto camera = game.getCamera();
    camera->setTarget(nullptr);
    const auto selected = std::make_shared<GameObject>();
    selected->mAmbient = glm::vec3(0, 1, 0);
    selected->mAmbientSet = true;
    camera->mSelection = selected;
    const auto level = game.mLevel;
    const auto second = game.getPlayer();
    game.restartLevel();
    EXPECT_EQ(game.mLevel->mName, "B");
    EXPECT_NE(game.mLevel, level);
    EXPECT_NE(game.getPlayer(), second);
    EXPECT_EQ(game.getCamera(), camera) << "the camera lives for the whole run";
    EXPECT_EQ(camera->getTarget(), nullptr);
    EXPECT_EQ(camera->getSelection(), nullptr);
    EXPECT_FALSE(selected->mAmbientSet);
    EXPECT_EQ(selected->mAmbient, glm::vec3(1.0f));
}

TEST_F(GameCompositionTest, AWinLeadsToTheNextLevelAfterTheDelayOfUnpausedFrames) {
    Config::system.winDelay = 5.0f;
    Game game;
    game.init();
    game.handleWin(0.5f);
    EXPECT_FALSE(game.winning());

    game.mLevel->mFinished = true;
    game.handleWin(0.5f);
    EXPECT_TRUE(game.winning());
    EXPECT_EQ(game.winTimer(), 5.0f) << "the frame that sees the win does not count";
    EXPECT_EQ(wins(), 1);

    game.handleWin(2.0f);
    game.mPaused = true;
    game.handleWin(10.0f); // stands still while paused
    EXPECT_EQ(game.winTimer(), 3.0f);
    game.mPaused = false;
    game.handleWin(3.0f);
    EXPECT_EQ(game.winTimer(), 0.0f);
    EXPECT_EQ(game.mLevel->mName, "A") << "exactly the delay is not yet more";

    const auto marble = game.getPlayer();
    game.handleWin(0.01f);
    EXPECT_FALSE(game.winning());
    EXPECT_EQ(game.mLevel->mName, "B");
    EXPECT_NE(game.getPlayer(), marble);
    EXPECT_EQ(game.getCamera()->getTarget(), game.getPlayer());
    EXPECT_EQ(wins(), 1);

    // After the last level the first comes again.
    game.mLevel->mFinished = true;
    game.handleWin(0.0f);
    game.handleWin(5.5f);
    EXPECT_EQ(game.mLevel->mName, "A");
    EXPECT_EQ(wins(), 2);
}

// Without the menus the HUD's par line is the par alone, before and after a finish that would
// earn the gold medal: the gold time and the medal mark are the menus' additions.
TEST_F(GameCompositionTest, WithoutMenusTheParLineShowsNoGoldAndNoMedal) {
    dir.write("res/levels/tiers.json",
              R"({"tiers": [{"name": "T", "levels": {"a.json": {"par": 14, "gold": 10}}}]})");
    Game game;
    game.init();
    TextRenderer& overlay = TextRenderer::instance();
    ASSERT_EQ(overlay.mTexts.count("par"), 1u);
    EXPECT_EQ(overlay.mTexts.at("par").text, "Par: 14.00 s");
    game.mLevel->mFinished = true; // at 0 s, well under the gold time
    game.updateStep(1.0f / 60.0f);
    EXPECT_EQ(overlay.mTexts.at("par").text, "Par: 14.00 s");
}

TEST_F(GameCompositionTest, ReloadingShadersRebuildsEveryProgramOfTheGame) {
    Game game;
    game.init();
    std::vector<GLuint> before;
    const auto programs = {game.mSceneShader, game.mDepthShader, game.mSkyboxShader};
    for (const auto& shader : programs) {
        before.push_back(shader->mProgram);
    }
    ConsoleCapture console;
    game.reloadShaders();
    EXPECT_EQ(console.out(), "Reloading shaders\n");
    size_t i = 0;
    for (const auto& shader : programs) {
        EXPECT_NE(shader->mProgram, before[i++]);
        EXPECT_NE(shader->mProgram, 0u);
    }
}

TEST_F(GameCompositionTest, AFrameDrawsTheLevelAndCountsItsTriangles) {
    // The default marble model is missing here; give the marble one so there is something to draw.
    writeMarble();
    // Kept to the end of the process like the game's own: closing a window whose context has
    // drawn leaves the OpenGL driver's allocations behind for the leak checker.
    static Game* const game = new Game();
    game->init();
    game->beginRun();
    EXPECT_TRUE(game->runFrame());
    EXPECT_EQ(game->mLevel->mTriangleCount, 1u);
    EXPECT_EQ(game->triangleCount(), 1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GameCompositionTest, LevelKeysAndTheRestartButtonSwitchAndSteerTheNewMarble) {
    writeMarble();
    Game game;
    game.init();
    auto device = scriptInput(game);
    const auto step = [&] {
        Input::instance().handle(game, 1.0f / 60.0f);
        if (const PlayActions* actions = Input::instance().playActions()) {
            game.playScreen().takeActions(*actions);
        }
    };

    // Paused, the level keys do nothing.
    game.mPaused = true;
    device->press(sf::Keyboard::Num2);
    step();
    EXPECT_EQ(game.mLevel->mName, "A");
    game.mPaused = false;

    device->press(sf::Keyboard::W);
    const auto first = game.getPlayer();
    step();
    EXPECT_EQ(game.mLevel->mName, "B");
    EXPECT_EQ(Input::instance().mPlayer, game.getPlayer());
    const btVector3 force = game.getPlayer()->getPhysicsObject()->getBody()->getTotalForce();
    EXPECT_LT(force.z(), 0.0f) << "W pushes the new marble in the step that loaded it";
    EXPECT_EQ(first->getPhysicsObject()->getBody()->getTotalForce().z(), 0.0f);
    step();
    EXPECT_EQ(game.mLevel->mName, "B") << "once per press";

    device->pads[0].connected = true;
    device->pads[0].buttons = {9};
    const auto second = game.getPlayer();
    step();
    step();
    EXPECT_NE(game.getPlayer(), second);
    EXPECT_EQ(game.mLevel->mName, "B");
    EXPECT_EQ(Input::instance().mPlayer, game.getPlayer());
}

// C reads models and textures again; the level that still draws with the old ones keeps them until
// it is loaded again, and then they go. Reloading many times holds as many textures as once.
TEST_F(GameCompositionTest, ReloadingTexturesReleasesTheOnesNoObjectDrawsWithAnyMore) {
    for (const char* name : {"marble.png", "crate.png", "textures/default_diffuse.png",
                             "textures/default_specular.png", "textures/default_normal.png"}) {
        FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
        std::filesystem::create_directories((dir.path() / "res" / name).parent_path());
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, (dir.path() / "res" / name).string().c_str()));
        FreeImage_Unload(bitmap);
    }
    const std::string triangle = "v -0.5 0 0\nv 0.5 0 0\nv 0 0.5 0\nvn 0 0 1\nvt 0 0\n"
                                 "f 1/1/1 2/1/1 3/1/1\n";
    dir.write("res/models/marble.mtl", "newmtl m\nmap_Kd ../marble.png\n");
    dir.write("res/models/marble.obj", "mtllib marble.mtl\nusemtl m\n" + triangle);
    dir.write("res/models/crate.mtl", "newmtl m\nmap_Kd ../crate.png\n");
    dir.write("res/models/crate.obj", "mtllib crate.mtl\nusemtl m\n" + triangle);
    dir.write("res/levels/a.json",
              R"({"world": {"name": "A"}, "objects": [{"model": "crate.obj"}]})");
    Game game;
    game.init();
    auto device = scriptInput(game);
    const auto step = [&] {
        Input::instance().handle(game, 1.0f / 60.0f);
        if (const PlayActions* actions = Input::instance().playActions()) {
            game.playScreen().takeActions(*actions);
        }
    };
    const auto crateTexture = [&] {
        for (const auto& object : game.mLevel->getObjects()) {
            if (object != game.getPlayer() && object->getModel()) {
                return object->getModel()->mMeshes.at(0)->mTextures.at("texDiffuse");
            }
        }
        return GLuint{0};
    };
    Texture& store = Texture::instance();
    const auto held = [&] { return store.mTextures.size() + store.mForgotten.size(); };
    std::set<GLuint> seen;
    const auto live = [&] {
        for (const auto& entry : store.mTextures) {
            seen.insert(entry.second);
        }
        return std::count_if(seen.begin(), seen.end(), [](GLuint t) { return glIsTexture(t); });
    };
    const GLuint first = crateTexture();
    ASSERT_NE(first, 0u);
    const std::size_t once = held();
    const auto liveOnce = live();

    for (int reload = 0; reload < 5; ++reload) {
        const GLuint before = crateTexture();
        device->press(sf::Keyboard::C);
        step();
        device->release(sf::Keyboard::C);
        step();
        // The level still draws with the textures it was loaded with.
        EXPECT_TRUE(glIsTexture(before));
        game.render();
        game.restartLevel();
        step(); // the input lets go of the level it knew
        EXPECT_NE(crateTexture(), before) << "read from its file again";
        EXPECT_FALSE(glIsTexture(before)) << "no object draws with it any more";
        EXPECT_EQ(held(), once) << "after reload " << reload;
        EXPECT_EQ(live(), liveOnce) << "after reload " << reload;
    }
    EXPECT_TRUE(glIsTexture(crateTexture()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GameCompositionTest, DivideCyclesTheDebugDrawerWhichFollowsEveryLevelSwitch) {
    writeMarble();
    Game game;
    game.init();
    auto device = scriptInput(game);
    const auto world = [&] { return game.mLevel->getPhysicsWorld()->getWorld(); };
    DebugDrawer* const drawer = game.mDebugDrawer.get();

    ConsoleCapture console;
    // Paused, Divide does nothing; running, once per press.
    game.mPaused = true;
    device->press(sf::Keyboard::Divide);
    game.updateStep(1.0f / 60.0f);
    EXPECT_EQ(drawer->getDebugMode(), 0);
    game.mPaused = false;
    game.updateStep(1.0f / 60.0f);
    game.updateStep(1.0f / 60.0f);
    device->release(sf::Keyboard::Divide);
    EXPECT_EQ(drawer->getDebugMode(), 1);
    EXPECT_EQ(console.out(), "Debug drawer: Mode: 1\n");
    EXPECT_EQ(world()->getDebugDrawer(), drawer);
    // The marble's sphere, drawn by the step in which the physics moved.
    EXPECT_FALSE(drawer->mLines.empty());
    const size_t lines = drawer->mLines.size();
    const glm::vec3 first = drawer->mLines.front().position;
    // A step too short for a physics substep leaves the lines as they were.
    game.mLevel->update(0.001f, game.mDebugDrawer);
    EXPECT_EQ(drawer->mLines.size(), lines);
    EXPECT_EQ(drawer->mLines.front().position, first);

    // Level key, restart and the switch after a win: each new world draws into the drawer.
    game.loadLevel(1);
    EXPECT_EQ(world()->getDebugDrawer(), drawer);
    game.restartLevel();
    EXPECT_EQ(world()->getDebugDrawer(), drawer);
    game.mLevel->mFinished = true;
    game.handleWin(0.0f);
    game.handleWin(Config::system.winDelay + 1.0f);
    EXPECT_EQ(game.mLevel->mName, "A");
    EXPECT_EQ(world()->getDebugDrawer(), drawer);
    EXPECT_EQ(drawer->getDebugMode(), 1) << "the mode lives for the run";

    // Through 8, 9, 2 and 11 back to 0: the world then has no drawer.
    console.clear();
    for (int i = 0; i < 5; ++i) {
        game.cycleDebugDrawerMode();
    }
    EXPECT_EQ(console.out(), "Debug drawer: Mode: 8\nDebug drawer: Mode: 9\n"
                             "Debug drawer: Mode: 2\nDebug drawer: Mode: 11\n"
                             "Debug drawer: Mode: 0\n");
    EXPECT_EQ(world()->getDebugDrawer(), nullptr);
    game.loadLevel(0);
    EXPECT_EQ(world()->getDebugDrawer(), nullptr);
    // Off, the level's steps leave the drawer's list alone.
    drawer->mLines.resize(2);
    game.updateStep(1.0f / 60.0f);
    EXPECT_EQ(drawer->mLines.size(), 2u);
}

TEST_F(GameCompositionTest, TheCameraCullsTheLevelInEveryUpdateStep) {
    Game game;
    game.init();
    // An object far behind the camera, which looks along the marble's facing direction.
    auto hidden = std::make_shared<GameObject>();
    hidden->setLocalPosition(game.getCamera()->mPosition - 500.0f * game.getCamera()->getForward());
    game.mLevel->mObjects.push_back(hidden);
    game.updateStep(1.0f / 60.0f);
    EXPECT_FALSE(hidden->mInView);
    ConsoleCapture console;
    game.getCamera()->toggleCulling();
    game.updateStep(1.0f / 60.0f);
    EXPECT_TRUE(hidden->mInView);
    EXPECT_EQ(console.out(), "View frustum culling off\n");
}

TEST_F(GameCompositionTest, PausingShowsTheCentredPausedLineUntilResumed) {
    Game game;
    game.init();
    TextRenderer& overlay = TextRenderer::instance();
    ConsoleCapture console;
    game.togglePause();
    ASSERT_EQ(overlay.mTexts.count("paused"), 1u);
    EXPECT_EQ(overlay.mTexts.at("paused").text, "Paused");
    EXPECT_TRUE(overlay.mTexts.at("paused").centered);
    game.togglePause();
    EXPECT_EQ(overlay.mTexts.count("paused"), 0u);
    EXPECT_EQ(console.out(), "Paused\nUnpaused\n");
}

} // namespace

// A marble that falls off comes back at its spawn point; with `system.respawn-ahead` it also
// faces the way the level starts it, and the camera behind it looks that way, as after a restart.
// The turn reaches the recording as the player's own, so the run replays the same either way.
TEST(GameRespawnTest, AFallFacesTheMarbleTheWayItStartedOnlyWithTheSetting) {
    struct Case {
        bool ahead;
        float yawAfter; // radians
    };
    const float start = 90.0f * 0.017453292f;
    const float turned = 2.0f;
    for (const Case& c : {Case{false, turned}, Case{true, start}}) {
        SCOPED_TRACE(c.ahead ? "respawn-ahead on" : "respawn-ahead off");
        TempWorkdir dir;
        Config::system = SystemSettings();
        Config::system.width = 160;
        Config::system.height = 120;
        Config::system.respawnAhead = c.ahead;
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        dir.write("res/models/marble.obj",
                  "v -0.5 0 0\nv 0.5 0 0\nv 0 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
        dir.write("res/levels/levels.json", R"(["a.json"])");
        dir.write("res/levels/a.json", R"({"world": {"name": "A"},
            "player": {"spawn": [0, 1, 0], "yaw": 90}, "objects": []})");
        {
            Game game;
            game.init();
            const auto marble = game.getPlayer();
            ASSERT_FLOAT_EQ(marble->mYaw, start);
            marble->mYaw = turned; // the player turned, then rolled off the edge
            marble->setPosition(glm::vec3(0.0f, -30.0f, 0.0f));
            game.updateStep(1.0f / 60.0f);
            EXPECT_GT(marble->getPosition().y, 0.0f) << "back at the spawn point";
            EXPECT_FLOAT_EQ(marble->mYaw, c.yawAfter);
            EXPECT_FLOAT_EQ(game.getCamera()->mYaw, -c.yawAfter) << "the camera looks with it";

            // The next step's inputs carry the heading the marble now has.
            game.updateStep(1.0f / 60.0f);
            const Replay& run = game.lastRun();
            ASSERT_FALSE(run.mRuns.empty());
            const auto& last = run.mRuns.back().events;
            const bool yawLogged =
                std::any_of(last.begin(), last.end(), [&](const InputEvent& event) {
                    return event.kind == InputEvent::Kind::Yaw && event.a == c.yawAfter;
                });
            EXPECT_EQ(yawLogged, c.ahead);
        }
        ModelLoader::clear();
    }
    Config::system = SystemSettings();
}

// In a menu, Alt+Return switches to full screen without choosing the selected row, and F11 comes
// back to the window; the menu stays open through both.
TEST_F(GameCompositionTest, FullScreenKeysWorkInAMenuWithoutChoosingItsRow) {
    Config::system.menus = true;
    Config::system.fullscreenKeys = true;
    Config::system.fullscreen = false;
    Game game;
    game.init();
    ASSERT_TRUE(game.menuOpen());
    const FrontEnd::Screen screen = game.frontEnd()->screen();
    auto device = scriptInput(game);
    const sf::Vector2u windowed = game.mDisplay->getWindow()->getSize();
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    ConsoleCapture console;
    const auto tap = [&](std::initializer_list<sf::Keyboard::Key> keys) {
        for (const sf::Keyboard::Key key : keys) {
            device->press(key);
        }
        game.updateStep(1.0f / 60.0f);
        for (const sf::Keyboard::Key key : keys) {
            device->release(key);
        }
        game.updateStep(1.0f / 60.0f);
    };
    tap({sf::Keyboard::LAlt, sf::Keyboard::Return});
    EXPECT_TRUE(Config::system.fullscreen);
    EXPECT_EQ(game.mDisplay->getWindow()->getSize(), sf::Vector2u(desktop.width, desktop.height));
    EXPECT_EQ(game.frontEnd()->screen(), screen) << "the selected row was not chosen";
    tap({sf::Keyboard::F11});
    EXPECT_FALSE(Config::system.fullscreen);
    EXPECT_EQ(game.mDisplay->getWindow()->getSize(), windowed);
    EXPECT_EQ(game.frontEnd()->screen(), screen);
    EXPECT_NE(console.out().find("Full screen on\n"), std::string::npos) << console.out();
    EXPECT_NE(console.out().find("Full screen off\n"), std::string::npos) << console.out();
    Config::system.menus = false;
    Config::system.fullscreenKeys = false;
}
