#include "audio/Audio.h"
#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/FrameStatistics.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/StepAccumulator.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "render/Display.h"
#include "render/QualityAdapter.h"
#include "render/TextRenderer.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs one frame's worth of steps and tells how many ran. Each step costs `stepCost` seconds on
// the wall clock `now`, which the frame's time does not include: a frame of given times.
int stepsFor(StepAccumulator& accumulator, float frameTime, float step, double* now = nullptr,
             double stepCost = 0.0) {
    double none = 0.0;
    double& clock = now ? *now : none;
    accumulator.add(frameTime, clock);
    int steps = 0;
    while (accumulator.consume(step, clock)) {
        clock += stepCost;
        ++steps;
    }
    return steps;
}

// Frames of the loop against a fake wall clock: each frame's time is what its steps cost plus
// `drawCost` for its picture.
struct FakeLoop {
    StepAccumulator accumulator;
    double now = 100.0;
    float frameTime = 0.0f;
    long steps = 0;

    int frame(float step, double stepCost, double drawCost) {
        const double began = now;
        const int ran = stepsFor(accumulator, frameTime, step, &now, stepCost);
        now += drawCost;
        frameTime = static_cast<float>(now - began);
        steps += ran;
        return ran;
    }
};

class StepAccumulatorTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::instance().mMessages.clear(); }
    void TearDown() override { Log::instance().mMessages.clear(); }
    ConsoleCapture console;
};

TEST_F(StepAccumulatorTest, RunsWholeStepsAndCarriesTheRest) {
    const float step = 1.0f / 60.0f;
    StepAccumulator accumulator;
    EXPECT_EQ(stepsFor(accumulator, 0.055f, step), 3);
    EXPECT_NEAR(accumulator.mAccumulator, 0.005, 1e-6);
    // 5 ms carried plus 10 ms is still short of a step: the frame runs none ...
    EXPECT_EQ(stepsFor(accumulator, 0.010f, step), 0);
    EXPECT_NEAR(accumulator.mAccumulator, 0.015, 1e-6);
    // ... and the next short frame completes one.
    EXPECT_EQ(stepsFor(accumulator, 0.002f, step), 1);
    EXPECT_NEAR(accumulator.mAccumulator, 0.017 - step, 1e-6);
}

struct StallCase {
    float frameTime, step;
    int steps;
};

TEST_F(StepAccumulatorTest, AStallRunsEveryMissedStep) {
    // Steps of 1/64 s and 1/1000 s; they cost 0.3 ms each on the wall clock.
    for (const StallCase& c :
         {StallCase{2.0f, 1.0f / 64.0f, 128}, StallCase{0.25f, 1.0f / 64.0f, 16},
          StallCase{30.0f, 1.0f / 64.0f, 1920}, StallCase{1.0f, 0.001f, 1000},
          StallCase{5.0f, 2.0f, 3}}) {
        SCOPED_TRACE(testing::Message() << c.frameTime << " s in steps of " << c.step);
        StepAccumulator accumulator;
        double now = 0.0;
        // Decimal steps leave a rounding's worth behind; the next frame takes it along.
        const int steps = stepsFor(accumulator, c.frameTime, c.step, &now, 0.0003) +
                          stepsFor(accumulator, c.step * 0.5f, c.step, &now, 0.0003);
        EXPECT_EQ(steps, c.steps);
        EXPECT_LT(accumulator.mAccumulator, c.step);
        EXPECT_EQ(accumulator.mDrops, 0);
    }
    EXPECT_EQ(console.out(), "");
}

TEST_F(StepAccumulatorTest, ASlowPictureKeepsTheGameInRealTime) {
    // A frame drawn in 1.5 s at 60 steps per second, each step 0.3 ms: the game's clock keeps up
    // with the wall clock, 90 steps a frame.
    const float step = 1.0f / 60.0f;
    FakeLoop loop;
    loop.frameTime = 1.5f;
    const double start = loop.now;
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_GE(loop.frame(step, 0.0003, 1.5), 89) << "frame " << frame;
    }
    // The first frame's 1.5 s and every frame's time since, but the last one's, not run yet.
    const double covered = 1.5 + (loop.now - start - loop.frameTime);
    EXPECT_NEAR(static_cast<double>(loop.steps) * step, covered, step);
    EXPECT_EQ(loop.accumulator.mDrops, 0);
    EXPECT_EQ(console.out(), "");
}

TEST_F(StepAccumulatorTest, ASingleSlowStepIsNoSpiral) {
    // One step builds a level for 2 s; the frame after it runs the 2 s it missed.
    const float step = 1.0f / 64.0f;
    StepAccumulator accumulator;
    double now = 0.0;
    accumulator.add(3 * step, now);
    int steps = 0;
    while (accumulator.consume(step, now)) {
        now += steps++ == 0 ? 2.0 : 0.0003;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(stepsFor(accumulator, 2.0f, step, &now, 0.0003), 128);
    EXPECT_EQ(stepsFor(accumulator, step, step, &now, 0.0003), 1);
    EXPECT_EQ(accumulator.mDrops, 0);
    EXPECT_EQ(console.out(), "");
}

TEST_F(StepAccumulatorTest, StepsSlowerThanRealTimeDropTheBacklogAndSaySoOnce) {
    // Each step costs twice the time it simulates: run to the end, every frame would be longer
    // than the one before.
    const float step = 1.0f / 60.0f;
    FakeLoop loop;
    loop.frameTime = 0.1f;
    for (int frame = 0; frame < 50; ++frame) {
        loop.frame(step, 2.0 * step, 0.01);
        EXPECT_LE(loop.frameTime, 0.25f) << "frame " << frame;
    }
    EXPECT_GT(loop.accumulator.mDrops, 40);
    EXPECT_GE(loop.steps, 50) << "the game still moves, at every frame";
    EXPECT_EQ(console.out(), "Message: Game: The update steps take longer than the time they "
                             "simulate; the game runs slower than real time\n");

    // Cheap steps again: the whole frame's time is caught up once more.
    EXPECT_EQ(loop.frame(step, 0.0003, 0.01), 2);
    loop.frameTime = 0.5f;
    EXPECT_GE(loop.frame(step, 0.0003, 0.01), 29);
}

TEST_F(StepAccumulatorTest, FrameTimesThatAreNoTimesRunNothingAndNeverHang) {
    const float step = 1.0f / 60.0f;
    for (float frameTime : {-1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        StepAccumulator accumulator;
        EXPECT_EQ(stepsFor(accumulator, frameTime, step), 0) << frameTime;
        EXPECT_EQ(stepsFor(accumulator, step, step), 1) << frameTime;
    }
    // A backlog no step could shorten is dropped instead of looping for ever.
    StepAccumulator accumulator;
    EXPECT_EQ(stepsFor(accumulator, 1e30f, step), 0);
    EXPECT_EQ(stepsFor(accumulator, step, step), 1);
    EXPECT_EQ(console.out(), "");
}

TEST(StepRateTest, ANonPositiveRateFallsBackToSixtyAndSaysSoOnce) {
    TempWorkdir dir;
    Log::instance().mErrors.clear();
    ConsoleCapture console;
    Config::system.updatesPerSecond = 30.0f;
    EXPECT_FLOAT_EQ(Game::stepSeconds(), 1.0f / 30.0f);
    EXPECT_EQ(console.err(), "");
    for (float rate : {0.0f, -5.0f, std::nanf("")}) {
        Config::system.updatesPerSecond = rate;
        EXPECT_FLOAT_EQ(Game::stepSeconds(), 1.0f / 60.0f) << rate;
    }
    EXPECT_EQ(console.err(), "Error: Game: system.updates-per-second must be above 0, using 60\n");
}

TEST(StepRateTest, ARateTooHighForTheLoopIsBoundedAndSaidOnce) {
    TempWorkdir dir;
    Log::instance().mErrors.clear();
    ConsoleCapture console;
    Config::system.updatesPerSecond = 1000.0f;
    EXPECT_FLOAT_EQ(Game::stepSeconds(), 0.001f);
    EXPECT_EQ(console.err(), "");
    for (float rate : {1001.0f, 1e8f, std::numeric_limits<float>::infinity()}) {
        Config::system.updatesPerSecond = rate;
        EXPECT_FLOAT_EQ(Game::stepSeconds(), 0.001f) << rate;
    }
    EXPECT_EQ(console.err(), "Error: Game: system.updates-per-second is above 1000, using 1000\n");
}

TEST(FrameStatisticsTest, LineIsDueOnceMoreThanASecondHasPassed) {
    FrameStatistics statistics;
    EXPECT_FALSE(statistics.addFrame(0.5f));
    EXPECT_FALSE(statistics.addFrame(0.5f)); // exactly one second is not yet more
    EXPECT_TRUE(statistics.addFrame(0.25f));
    EXPECT_EQ(statistics.mFrames, 3u);
    statistics.reset();
    EXPECT_EQ(statistics.mFrames, 0u);
    EXPECT_EQ(statistics.mSeconds, 0.0f);
}

TEST(FrameStatisticsTest, FormatUsesFixedNotationAndKeepsTrailingZeros) {
    TempWorkdir dir; // the built-in settings: the line ends with the triangles
    struct Case {
        float seconds;
        unsigned frames, triangles;
        float scale;
        const char* plain;    // the built-in settings
        const char* extended; // with system.extended-hud
    };
    const Case cases[] = {
        {1.25f, 100, 1234, 1.0f, "Frame time: 0.0125 = 80.00 FPS, triangles: 1234",
         "Frame time: 0.0125 = 80.00 FPS, triangles: 1234, render scale: 1.00"},
        {2.0f, 2, 0, 0.5f, "Frame time: 1.0000 = 1.00 FPS, triangles: 0",
         "Frame time: 1.0000 = 1.00 FPS, triangles: 0, render scale: 0.50"},
        {1.0f, 3, 7, 0.25f, "Frame time: 0.3333 = 3.00 FPS, triangles: 7",
         "Frame time: 0.3333 = 3.00 FPS, triangles: 7, render scale: 0.25"},
        {1.001f, 60, 0, 0.85f, "Frame time: 0.0167 = 59.94 FPS, triangles: 0",
         "Frame time: 0.0167 = 59.94 FPS, triangles: 0, render scale: 0.85"},
    };
    for (const bool extended : {false, true}) {
        Config::system.extendedHud = extended;
        for (const Case& c : cases) {
            EXPECT_EQ(FrameStatistics::format(c.seconds, c.frames, c.triangles, c.scale),
                      extended ? c.extended : c.plain);
        }
    }
}

TEST(GameToggleTest, PauseAndPerformanceOutputPrintTheirNewState) {
    Game game;
    ConsoleCapture console;
    game.togglePause();
    EXPECT_TRUE(game.mPaused);
    game.togglePause();
    EXPECT_FALSE(game.mPaused);
    game.togglePerformanceOutput();
    EXPECT_TRUE(game.mPerformanceOutput);
    game.togglePerformanceOutput();
    EXPECT_FALSE(game.mPerformanceOutput);
    EXPECT_EQ(console.out(), "Paused\nUnpaused\nPerformance output on\nPerformance output off\n");
    EXPECT_EQ(console.err(), "");
}

TEST(GameConstructionTest, StartsWithTheInitialValues) {
    Game game;
    EXPECT_EQ(game.winTimer(), 0.0f);
    EXPECT_FALSE(game.winning());
    EXPECT_FALSE(game.mPaused);
    EXPECT_FALSE(game.mPerformanceOutput);
    EXPECT_EQ(game.mDisplay, nullptr);
}

class GlErrorDrainTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Log::instance().mErrors.clear();
    }
};

TEST_F(GlErrorDrainTest, EachCodeIsReportedOnceForTheWholeRun) {
    ConsoleCapture console;
    for (int frame = 0; frame < 3; ++frame) {
        glEnable(0); // GL_INVALID_ENUM, 1280
        Game::drainGlErrors();
    }
    EXPECT_EQ(console.err(), "Error: OpenGL: 0x500\n");
    glUseProgram(0xFFFFFFu); // not a program: GL_INVALID_VALUE, 1281
    Game::drainGlErrors();
    EXPECT_NE(console.err().find("Error: OpenGL: 0x501\n"), std::string::npos);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The whole game on a small window: start-up state, the loop's frames and its end.
class GameRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::instance().mErrors.clear();
        Config::system.width = 160;
        Config::system.height = 120;
        Config::system.vsync = false;
        Config::system.msaaSamples = 4;
        Config::system.msaaSamplesMax = 4;
        // The game builds its programs from the working folder.
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        // And draws the sky from its images.
        std::filesystem::create_directories(dir.path() / "res" / "textures");
        std::filesystem::create_directory_symlink(sourceDir() / "res" / "textures" / "skybox",
                                                  dir.path() / "res" / "textures" / "skybox");
        // The sounds the marble and the level play, as the configuration would register them.
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect", "win"}) {
            Audio::instance().mSounds[name] = Audio::Sound{};
        }
    }
    void TearDown() override {
        Audio::instance().mSounds.clear();
        // Each game has its own window and context; cached models and the sky die with it.
        ModelLoader::clear();
        Texture::instance().mCubeMaps.clear();
    }
    TempWorkdir dir;
};

TEST_F(GameRunTest, InitOpensTheWindowWithBlendingForTheRun) {
    Game game;
    game.init();
    ASSERT_NE(game.getDisplay(), nullptr);
    EXPECT_EQ(game.mDisplay->getWindow()->getSize(), sf::Vector2u(160, 120));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GameRunTest, FramesRunUntilAQuitIsRequestedAndReportGlErrorsOnce) {
    Game game;
    game.init();
    TextRenderer::instance().render(); // the overlay reports its font at its first draw
    ConsoleCapture console;
    game.beginRun();
    EXPECT_EQ(sf::Mouse::getPosition(*game.mDisplay->getWindow()), game.mDisplay->mCenter);
    for (int frame = 0; frame < 3; ++frame) {
        glEnable(0); // as a broken drawing call would
        EXPECT_TRUE(game.runFrame());
    }
    EXPECT_EQ(console.err(), "Error: OpenGL: 0x500\n");

    game.mDisplay->mQuit = true;
    EXPECT_FALSE(game.runFrame());
    game.run(); // returns at once
    EXPECT_EQ(console.out(), "Texture: skybox loaded\n")
        << "the sky is read once, by the first frame";
}

TEST_F(GameRunTest, TheStatisticsLineGoesToTheOverlayWhileHelpIsShown) {
    Game game;
    game.init();
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    overlay.mHelpVisible = true;
    game.beginRun();
    ASSERT_TRUE(game.runFrame()); // reads the sky, which says so on the console
    game.mPerformanceOutput = true;
    ConsoleCapture console;
    game.beginRun();
    // Frames until a little more than a second has passed.
    for (int frame = 0; frame < 1000 && console.out().empty(); ++frame) {
        sf::sleep(sf::milliseconds(20));
        ASSERT_TRUE(game.runFrame());
    }
    overlay.mHelpVisible = false;
    const std::string line = console.out();
    ASSERT_EQ(line.rfind("Frame time: ", 0), 0u) << line;
    ASSERT_EQ(overlay.mTexts.count("debug"), 1u);
    EXPECT_EQ(overlay.mTexts.at("debug").text + "\n", line);
    overlay.mTexts.clear();
}

TEST_F(GameRunTest, AHugeUpdateRateStillDrawsAndHearsEscape) {
    // Written as the settings file would give it: far too many steps for any frame.
    dir.write("config.json", R"({"system": {"updates-per-second": 1e8, "width": 160,
                                 "height": 120, "vsync": false}})");
    ConsoleCapture console;
    AudioListPlayer audioLists;
    Config::load(&audioLists);
    Game game;
    game.init();
    auto device = std::make_shared<ScriptedInputDevice>();
    Input::instance().setDevice(device);
    game.beginRun();
    sf::sleep(sf::milliseconds(300)); // a stall: far more steps are due than a frame may run
    EXPECT_TRUE(game.runFrame());
    device->press(sf::Keyboard::Escape);
    sf::Clock clock;
    while (game.runFrame() && clock.getElapsedTime() < sf::seconds(20)) {
    }
    EXPECT_TRUE(game.mDisplay->mQuit);
    // The settings file's value is taken into its range as it is read.
    EXPECT_NE(console.err().find("Error: Config: system.updates-per-second must be from 10 to "
                                 "1000, using 1000 in: config.json\n"),
              std::string::npos)
        << console.err();
    EXPECT_EQ(Config::system.updatesPerSecond, 1000.0f);
    Input::instance().setDevice(nullptr);
}

TEST_F(GameRunTest, AFrameThatTookLongRunsEveryStepItMissed) {
    Config::system.updatesPerSecond = 64.0f;
    Game game;
    game.init();
    ConsoleCapture console;
    // A picture that takes half a second, on the game's own clock ...
    game.beginRun();
    sf::sleep(sf::milliseconds(500));
    ASSERT_TRUE(game.runFrame());
    EXPECT_GE(game.lastRun().stepCount(), 32u) << "half a second is 32 steps";
    // ... and one of a given time.
    const std::size_t before = game.lastRun().stepCount();
    ASSERT_TRUE(game.runFrame(2.0f));
    EXPECT_EQ(game.lastRun().stepCount() - before, 128u);
    EXPECT_EQ(console.out().find("slower than real time"), std::string::npos) << console.out();
}

TEST_F(GameRunTest, TheFrameRateTargetAppliesEachChangeWithOneLineAndGivesBackWhenOff) {
    Config::system.anisotropy = 4;
    Config::system.msaaSamples = 4;
    Config::system.blurAmount = 2;
    Game game;
    game.init();
    Display& display = *game.mDisplay;
    EXPECT_FLOAT_EQ(display.renderScale(), 1.0f);
    Config::system.targetFps = 30.0f;
    ConsoleCapture console;
    std::string expected;
    // Frames of 200 ms, six times the target's: filtering, samples, blur, shadow map and surface
    // detail go first, together, and the scale last.
    const RenderQuality steps[] = {
        {1.0f, 1, 512, 1, 1, false}, {0.35f, 1, 512, 1, 1, false}, {0.25f, 1, 512, 1, 1, false}};
    for (const RenderQuality& step : steps) {
        for (int frame = 0; frame < 6; ++frame) {
            game.adaptQuality(0.2f);
        }
        ASSERT_TRUE(game.qualityAdapter());
        EXPECT_EQ(game.qualityAdapter()->quality(), step);
        expected += game.qualityAdapter()->describe() + "\n";
        EXPECT_FLOAT_EQ(display.renderScale(), step.renderScale);
        EXPECT_EQ(display.targetSamples(), step.samples);
        EXPECT_EQ(game.mShadowMap.mSize, step.shadowSize);
        EXPECT_EQ(Config::system.anisotropy, step.anisotropy);
        EXPECT_EQ(Config::system.blurAmount, step.blurAmount);
        // The scene program built with the plain surfaces.
        ASSERT_NE(game.sceneShaderInUse(), game.mSceneShader);
        EXPECT_TRUE(game.sceneShaderInUse()->isLinked());
    }
    EXPECT_EQ(console.out(), expected) << "one line per change";
    // Paused frames include the steps' sleeps; they are not counted.
    game.mPaused = true;
    for (int frame = 0; frame < 20; ++frame) {
        game.adaptQuality(0.5f);
    }
    EXPECT_EQ(game.qualityAdapter()->quality(), steps[2]);
    game.mPaused = false;

    // F6 chooses 2: the target's ceiling from now on, not a value it overwrites; the frame has no
    // room for it, so the target keeps filtering off and says so.
    console.clear();
    EXPECT_EQ(Texture::cycleAnisotropy(), "GL_TEXTURE_MAX_ANISOTROPY_EXT: 2");
    game.adaptQuality(0.2f);
    EXPECT_EQ(game.qualityAdapter()->levels().front(), (RenderQuality{1.0f, 4, 2048, 2, 2}));
    EXPECT_EQ(game.qualityAdapter()->quality(), steps[2]);
    EXPECT_EQ(Config::system.anisotropy, 1);
    EXPECT_EQ(console.out(),
              "GL_TEXTURE_MAX_ANISOTROPY_EXT: 2\n" + game.qualityAdapter()->describe() + "\n");

    // Off: the settings' quality, with the player's filtering choice.
    Config::system.targetFps = 0.0f;
    game.adaptQuality(0.2f);
    EXPECT_FALSE(game.qualityAdapter());
    EXPECT_FLOAT_EQ(display.renderScale(), 1.0f);
    EXPECT_EQ(display.targetSamples(), 4);
    EXPECT_EQ(game.mShadowMap.mSize, 2048);
    EXPECT_EQ(Config::system.anisotropy, 2);
    EXPECT_EQ(Config::system.blurAmount, 2);
    EXPECT_EQ(game.sceneShaderInUse(), game.mSceneShader);
    EXPECT_EQ(display.targetSize(), sf::Vector2i(160, 120));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GameRunTest, LoopEndsWhenTheWindowIsClosed) {
    Game game;
    game.init();
    game.beginRun();
    EXPECT_TRUE(game.runFrame());
    game.mDisplay->getWindow()->close();
    EXPECT_FALSE(game.runFrame());
}

} // namespace
