/*
 * Presses the game's command keys on the fixture's input device and checks the console line, the
 * changed setting and, for some keys, the overlay. A table test arranges a state, presses one key,
 * steps the game and compares the outcome, first running and then paused. The tests after it
 * follow status lines to the overlay, reload the settings with BackSpace and reload models and
 * textures with C. The game, display, configuration, texture store and text renderer outlive a
 * table row, so a row arranges what it depends on and the table test puts shared state back at its
 * end. A press takes effect in a step, so the checks come after stepping.
 */
#include "input/CommandKeys.h"

#include "gl/Shader.h"
#include "gl/Texture.h"
#include "physics/DebugDrawer.h"
#include "render/TextRenderer.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"

#include "InputFixture.h"

#include <SFML/Window/Window.hpp>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using CommandKeysTest = InputTest;

// One row of the table: arrange must leave a state in which check is false. The loop expects check
// to equal whether the key acted, so a state that already passed would make a waiting key look as
// if it had worked.
struct KeyCase {
    const char* label;
    std::function<void(Game&)> arrange; // the state before the press
    Key key;
    std::string out; // the console lines of one press
    std::function<bool(Game&)> check;
    bool whilePaused = true; // false: a key of the running game, which waits while paused
};

// Each press acts once, paused or not, with exactly its line.
TEST_F(CommandKeysTest, EachKeyActsOncePerPressWithItsMessage) {
    Texture& store = Texture::instance();
    SystemSettings& system = Config::system;
    // The helpers from here on return the functions stored in the table. Their parameters are
    // captured by value because those end when the helper returns; the settings are captured by
    // reference so that the game's own object is written.
    const auto anisotropy = [&system](int level, int max) {
        return [&system, level, max](Game&) {
            system.anisotropy = level;
            system.anisotropyMax = max;
        };
    };
    const auto anisotropyIs = [&system](int level) {
        return [&system, level](Game&) { return system.anisotropy == level; };
    };
    // Writing the field directly lets a row start from any filter, even GL_LINEAR, which F5 itself
    // never arrives at in the table.
    const auto minFilter = [&store](GLint filter) {
        return [&store, filter](Game&) { store.mMinFilter = filter; };
    };
    const auto minFilterIs = [&store](GLint filter) {
        return [&store, filter](Game&) { return store.mMinFilter == filter; };
    };
    const auto samples = [&system](int count, int max) {
        return [&system, count, max](Game&) {
            system.msaaSamples = count;
            system.msaaSamplesMax = max;
        };
    };
    // The setting alone is not enough: the display's render targets must have been built with the
    // new count too.
    const auto samplesAre = [&system](int count) {
        return [&system, count](Game& g) {
            return system.msaaSamples == count && g.getDisplay()->targetSamples() == count;
        };
    };
    const auto screen = [](bool blur) {
        return [blur](Game& g) {
            Display& display = *g.getDisplay();
            // The view is told apart by texture name alone: mPingPongTex[1] stands for the blur,
            // mColorTex[0] for the scene colour.
            display.mScreenTexture = blur ? display.mPingPongTex[1] : display.mColorTex[0];
        };
    };
    const auto screenIsBlur = [](bool blur) {
        return [blur](Game& g) {
            Display& display = *g.getDisplay();
            return display.mScreenTexture ==
                   (blur ? display.mPingPongTex[1] : display.mColorTex[0]);
        };
    };
    // R builds the game's and the display's programs anew; a rebuilt program never keeps its name.
    const auto programs = [](Game& g) {
        const Display& display = *g.getDisplay();
        // The order is fixed, because names noted before the press are compared by index with
        // those read after it.
        return std::vector<std::shared_ptr<Shader>>{
            g.mSceneShader,          display.mPostShader,     display.mBloomShader,
            display.mBlurShaders[0], display.mBlurShaders[1], display.mReducingBlurShader,
            display.mResolveShader};
    };
    // Filled by notePrograms before the press and read by programsRebuilt after it, so both hold
    // it by reference.
    std::vector<GLuint> programNames;
    const auto notePrograms = [&programs, &programNames](Game& g) {
        // The scene shader may not exist yet, and reading mProgram through an empty pointer would
        // crash. The one made here is dropped again at the end of the test.
        if (!g.mSceneShader) {
            g.mSceneShader = std::make_shared<Shader>("shader/light.vert", "shader/light.frag");
        }
        // The R row runs twice, once running and once paused. Without clearing, the second run
        // would append its names and still compare with those of the first.
        programNames.clear();
        for (const auto& shader : programs(g)) {
            programNames.push_back(shader->mProgram);
        }
    };
    const auto programsRebuilt = [&programs, &programNames](Game& g) {
        const auto now = programs(g);
        for (std::size_t i = 0; i < now.size(); ++i) {
            // A single program that kept its name fails the row, so a reload that skips one shader
            // is noticed.
            if (now[i]->mProgram == programNames[i]) {
                return false;
            }
        }
        return true;
    };
    // Both values are set because mHelpVisible decides which way F1 switches, while extendedHud
    // decides which help text it prints.
    const auto help = [&system](bool visible, bool extended) {
        return [&system, visible, extended](Game&) {
            TextRenderer::instance().mHelpVisible = visible;
            system.extendedHud = extended;
        };
    };
    const auto helpShown = [](bool visible) {
        return [visible](Game&) { return TextRenderer::instance().mHelpVisible == visible; };
    };
    // F6 doubles a level from 1 up to just below the maximum and otherwise gives 1: with a maximum
    // of 16, 8 becomes 16, 12 becomes 24, and 16, 24 and 0 become 1. F10 doubles likewise below
    // its maximum of 4, but 0 becomes 2, and 4 or 8 become 1, which is printed as off. F5 runs
    // through three filters and enters at GL_NEAREST from one outside them. F1 prints the help
    // text when hiding it as well as when showing it.
    const KeyCase cases[] = {
        {"R", notePrograms, Key::R, "Reloading shaders\n", programsRebuilt},
        {"F1 with the extended HUD", help(false, true), Key::F1, kExtendedHelpText,
         helpShown(true)},
        {"F1 shows the help", help(false, false), Key::F1, kHelpText, helpShown(true)},
        {"F1 hides the help", help(true, false), Key::F1, kHelpText, helpShown(false)},
        {"F2 on", [](Game& g) { g.mPerformanceOutput = false; }, Key::F2, "Performance output on\n",
         [](Game& g) { return g.mPerformanceOutput; }},
        {"F2 off", [](Game& g) { g.mPerformanceOutput = true; }, Key::F2,
         "Performance output off\n", [](Game& g) { return !g.mPerformanceOutput; }},
        {"F3 to lines", [](Game& g) { g.getDisplay()->mPolygonMode = GL_FILL; }, Key::F3,
         "GL_FRONT_AND_BACK: GL_LINE\n",
         [](Game& g) { return g.getDisplay()->mPolygonMode == GL_LINE; }},
        {"F3 to filled", [](Game& g) { g.getDisplay()->mPolygonMode = GL_LINE; }, Key::F3,
         "GL_FRONT_AND_BACK: GL_FILL\n",
         [](Game& g) { return g.getDisplay()->mPolygonMode == GL_FILL; }},
        {"F4 from linear", [&store](Game&) { store.mMagFilter = GL_LINEAR; }, Key::F4,
         "GL_TEXTURE_MAG_FILTER: GL_NEAREST\n",
         [&store](Game&) { return store.mMagFilter == GL_NEAREST; }},
        {"F4 from nearest", [&store](Game&) { store.mMagFilter = GL_NEAREST; }, Key::F4,
         "GL_TEXTURE_MAG_FILTER: GL_LINEAR\n",
         [&store](Game&) { return store.mMagFilter == GL_LINEAR; }},
        {"F5 from the default", minFilter(GL_LINEAR_MIPMAP_LINEAR), Key::F5,
         "GL_TEXTURE_MIN_FILTER: GL_NEAREST\n", minFilterIs(GL_NEAREST)},
        {"F5 from nearest", minFilter(GL_NEAREST), Key::F5,
         "GL_TEXTURE_MIN_FILTER: GL_NEAREST_MIPMAP_NEAREST\n",
         minFilterIs(GL_NEAREST_MIPMAP_NEAREST)},
        {"F5 from nearest mipmap nearest", minFilter(GL_NEAREST_MIPMAP_NEAREST), Key::F5,
         "GL_TEXTURE_MIN_FILTER: GL_LINEAR_MIPMAP_LINEAR\n", minFilterIs(GL_LINEAR_MIPMAP_LINEAR)},
        {"F5 from a filter outside the cycle", minFilter(GL_LINEAR), Key::F5,
         "GL_TEXTURE_MIN_FILTER: GL_NEAREST\n", minFilterIs(GL_NEAREST)},
        {"F6 at the maximum", anisotropy(16, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 1\n",
         anisotropyIs(1)},
        {"F6 from 1", anisotropy(1, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 2\n",
         anisotropyIs(2)},
        {"F6 from 8", anisotropy(8, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 16\n",
         anisotropyIs(16)},
        {"F6 from 3", anisotropy(3, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 6\n",
         anisotropyIs(6)},
        {"F6 from 12 passes the maximum", anisotropy(12, 16), Key::F6,
         "GL_TEXTURE_MAX_ANISOTROPY_EXT: 24\n", anisotropyIs(24)},
        {"F6 past the maximum", anisotropy(24, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 1\n",
         anisotropyIs(1)},
        {"F6 below 1", anisotropy(0, 16), Key::F6, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 1\n",
         anisotropyIs(1)},
        {"F7 off", [&system](Game&) { system.postProcessing = true; }, Key::F7,
         "Bloom, HDR, Tone mapping off\n", [&system](Game&) { return !system.postProcessing; }},
        {"F7 on", [&system](Game&) { system.postProcessing = false; }, Key::F7,
         "Bloom, HDR, Tone mapping on\n", [&system](Game&) { return system.postProcessing; }},
        {"F8 off", [](Game& g) { g.getCamera()->mCulling = true; }, Key::F8,
         "View frustum culling off\n", [](Game& g) { return !g.getCamera()->mCulling; }},
        {"F8 on", [](Game& g) { g.getCamera()->mCulling = false; }, Key::F8,
         "View frustum culling on\n", [](Game& g) { return g.getCamera()->mCulling; }},
        {"F9 off", [&system](Game&) { system.transparency = true; }, Key::F9, "Transparency off\n",
         [&system](Game&) { return !system.transparency; }},
        {"F9 on", [&system](Game&) { system.transparency = false; }, Key::F9, "Transparency on\n",
         [&system](Game&) { return system.transparency; }},
        // The driver here allows 4 samples at most.
        {"F10 from 1", samples(1, 4), Key::F10, "MSAA Samples: 2\n", samplesAre(2)},
        {"F10 from 2", samples(2, 4), Key::F10, "MSAA Samples: 4\n", samplesAre(4)},
        {"F10 at the maximum", samples(4, 4), Key::F10, "MSAA Samples: 1 (off)\n", samplesAre(1)},
        {"F10 past the maximum", samples(8, 4), Key::F10, "MSAA Samples: 1 (off)\n", samplesAre(1)},
        {"F10 below 1", samples(0, 4), Key::F10, "MSAA Samples: 2\n", samplesAre(2)},
        {"Multiply to the blur", screen(false), Key::Multiply, "Screen texture: mPingPongTex[1]\n",
         screenIsBlur(true), false},
        {"Multiply back", screen(true), Key::Multiply, "Screen texture: mColorTex[0]\n",
         screenIsBlur(false), false},
        {"Divide", [](Game& g) { g.mDebugDrawer = std::make_shared<DebugDrawer>(); }, Key::Divide,
         "Debug drawer: Mode: 1\n", [](Game& g) { return g.mDebugDrawer->mModeIndex == 1; }, false},
    };
    for (const bool paused : {false, true}) {
        for (const KeyCase& c : cases) {
            const std::string label = std::string(c.label) + (paused ? ", paused" : "");
            c.arrange(game());
            // Set after arrange and for each row, so the row's own state is ready before the pause
            // applies.
            game().mPaused = paused;
            // Created after arrange, so the text compared below is only what the press and its
            // steps print.
            ConsoleCapture console;
            device->press(c.key);
            // The key stays down for three steps to show that holding does not repeat. Acting in
            // each step would take F6 from 1 to 8 instead of 2; a toggle would end in the right
            // state after three turns, but print three lines.
            step(3);
            // Only the Multiply and Divide rows clear whilePaused, so in the paused pass they must
            // print nothing and leave check false.
            const bool acts = !paused || c.whilePaused;
            EXPECT_EQ(console.out(), acts ? c.out : "") << label;
            EXPECT_EQ(console.err(), "") << label;
            EXPECT_EQ(c.check(game()), acts) << label;
            // Neighbouring rows often use the same key, so a step with the key up must separate
            // one press from the next.
            device->release(c.key);
            step();
        }
    }
    // The rows leave their last state behind. For example, the paused pass arranges the blur view
    // for "Multiply back" and the key then waits, so the screen texture still has to be set back
    // here.
    game().mPerformanceOutput = false;
    game().mDebugDrawer.reset();
    game().mSceneShader.reset();
    game().getDisplay()->mPolygonMode = GL_FILL;
    game().getDisplay()->mScreenTexture = game().getDisplay()->mColorTex[0];
    camera->mCulling = true;
    store.mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    store.mMagFilter = GL_LINEAR;
}

// While the help is shown, a status line goes to the overlay's debug line as well; hiding the help
// takes the line away. Hidden, the console alone has it.
TEST_F(CommandKeysTest, StatusLinesReachTheOverlayWhileHelpIsShown) {
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mHelpVisible = false;
    overlay.clearDebug();
    // F9 is the last key of the loop below, so starting from true makes "Transparency off" the
    // line left on the overlay, which the Divide check relies on.
    Config::system.transparency = true;
    // The second step, with the key up, lets the same key count as a new press later on, as F1,
    // F4, F9 and Divide need here.
    const auto press = [this](Key key) {
        device->press(key);
        step();
        device->release(key);
        step();
    };
    ConsoleCapture console;
    press(Key::F4);
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);
    press(Key::F1);
    for (const Key key : {Key::F2, Key::F4, Key::F5, Key::F6, Key::F8, Key::F9}) {
        // Cleared for each key, so the console holds exactly the one line that the overlay must
        // repeat.
        console.clear();
        press(key);
        // An assertion that ends the test, because the next line reads through the iterator that
        // find returns, which is invalid to read when the entry is absent.
        ASSERT_EQ(overlay.mTexts.count("debug"), 1u) << key;
        // The overlay keeps the line without its line break, so one is added before comparing.
        EXPECT_EQ(overlay.mTexts.find("debug")->second.text + "\n", console.out()) << key;
    }
    // Console only: the help text itself and Divide.
    game().mDebugDrawer = std::make_shared<DebugDrawer>();
    console.clear();
    press(Key::Divide);
    EXPECT_EQ(console.out(), "Debug drawer: Mode: 1\n");
    // The F9 line from the loop is still there, which shows that Divide did not replace it.
    EXPECT_EQ(overlay.mTexts.find("debug")->second.text, "Transparency off");
    press(Key::F1);
    EXPECT_FALSE(overlay.mHelpVisible);
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);

    // Paused, Divide waits; the function keys do not.
    game().mPaused = true;
    console.clear();
    press(Key::Divide);
    press(Key::F9);
    EXPECT_EQ(console.out(), "Transparency on\n");
    // The index is still 1 from the press made while running; had the paused press counted, it
    // would have moved on.
    EXPECT_EQ(game().mDebugDrawer->mModeIndex, 1);
    game().mDebugDrawer.reset();
    game().mPerformanceOutput = false;
    camera->mCulling = true;
    Texture::instance().mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    Texture::instance().mMagFilter = GL_LINEAR;
}

TEST_F(CommandKeysTest, BackSpaceReadsTheSettingsButTheWindowKeepsItsSize) {
    // Noted before the reload, since the file below names a different size and the window's own
    // must win.
    const sf::Vector2u size = display().getWindow()->getSize();
    dir.write("config.json", R"({"system": {"width": 1920, "height": 1080, "fov": 90,
                                            "transparency": false, "anisotropy": 2,
                                            "msaa-samples": 1024, "msaa-samples-max": 1024}})");
    // The opposite of the file's value, so finding false afterwards proves that the file was read.
    Config::system.transparency = true;
    game().mPaused = true;
    device->press(Key::BackSpace);
    step(2);
    EXPECT_FALSE(Config::system.transparency);
    EXPECT_EQ(Config::system.anisotropy, 2);
    EXPECT_EQ(Config::system.fov, 90.0f);
    // The window was not resized, so the picture must not be stretched to the file's size.
    EXPECT_EQ(Config::system.width, static_cast<int>(size.x));
    EXPECT_EQ(Config::system.height, static_cast<int>(size.y));
    EXPECT_EQ(camera->mWidth, static_cast<float>(size.x));
    EXPECT_EQ(camera->mHeight, static_cast<float>(size.y));
    // The settings hold the angle in degrees and the camera in radians: 90 times 0.017453292 is
    // about 1.5708.
    EXPECT_FLOAT_EQ(camera->mFov, 90.0f * 0.017453292f);
    EXPECT_EQ(display().targetSize(),
              sf::Vector2i(static_cast<int>(size.x), static_cast<int>(size.y)));
    // More samples than the driver gives are held to its limit, as at start.
    EXPECT_EQ(Config::system.msaaSamples, display().mMaxSamples);
    EXPECT_EQ(Config::system.msaaSamplesMax, display().mMaxSamples);
}

TEST_F(CommandKeysTest, BackSpaceRebuildsTheTargetsOnlyWhenTheWindowSizeChanged) {
    // Every rebuild sets the screen texture back to the scene colour; the debugging view of the
    // blur shows whether one happened.
    const sf::Vector2u size = display().getWindow()->getSize();
    // With the settings already at the window's size, the reload finds no size difference that
    // would call for new targets.
    Config::system.width = static_cast<int>(size.x);
    Config::system.height = static_cast<int>(size.y);
    for (const float scale : {0.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        dir.write("config.json", R"({"system": {"render-scale": )" + std::to_string(scale) + "}}");
        // The same scale goes into the file, the settings and the display, so the reload changes
        // nothing here either. Ending the loop on 1.0 leaves the display at full scale.
        Config::system.renderScale = scale;
        display().setRenderScale(scale);
        // Moves the view from the scene colour to the blur; the assertion after it makes sure the
        // marker is in place before BackSpace is pressed.
        display().cycleScreenTexture();
        ASSERT_EQ(display().mScreenTexture, display().mPingPongTex[1]);
        game().mPaused = true;
        device->press(Key::BackSpace);
        step(2);
        EXPECT_EQ(display().mScreenTexture, display().mPingPongTex[1]) << "rebuilt for nothing";
        // Back to the scene colour, so that the next round's switch lands on the blur again.
        display().cycleScreenTexture();
    }
}

TEST_F(CommandKeysTest, CReadsModelsAndTexturesAgainAndGivesTheMarbleItsModel) {
    dir.write("res/models/marble.obj", fixturefiles::boxObj(glm::vec3(-0.5f), glm::vec3(0.5f)));
    // Holding this pointer keeps the old model alive, so the new one cannot be given the same
    // address and compare equal by chance below.
    const std::shared_ptr<Model> before = ModelLoader::getModel("marble.obj");
    ASSERT_TRUE(before);
    // A planted entry that no file stands behind; it is gone afterwards only if C emptied the
    // texture store.
    Texture::instance().mTextures["somewhere.png"] = 0;
    game().mPaused = true;
    device->press(Key::C);
    step(2);
    EXPECT_TRUE(marble->getModel());
    EXPECT_NE(marble->getModel(), before) << "read from its file again";
    // The loader and the marble must share one object, not two readings of the same file.
    EXPECT_EQ(ModelLoader::getModel("marble.obj"), marble->getModel());
    EXPECT_TRUE(Texture::instance().mTextures.empty());
    // The cached box belongs to this test's files and must not be handed to a later test that asks
    // for the same name.
    ModelLoader::clear();
}

} // namespace
