#include "input/CommandKeys.h"

#include "physics/DebugDrawer.h"
#include "render/TextRenderer.h"
#include "render/Texture.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"

#include "InputFixture.h"

#include <SFML/Window/Window.hpp>
#include <functional>
#include <string>

namespace {

const char* const kHelpText = "F1: Display this help text\n"
                              "F2: Performance output on/off\n"
                              "F3: Wireframe on/off\n"
                              "F4: Cycle texture sampling qualities\n"
                              "F5: Cycle mip mapping qualities\n"
                              "F6: Cycle anisotropic filtering qualities\n"
                              "F7: Bloom, HDR, Tone mapping on/off\n"
                              "F8: View frustum culling on/off\n"
                              "F9: Transparency on/off\n"
                              "F10: Cycle MSAA qualities\n";

using CommandKeysTest = InputTest;

struct KeyCase {
    const char* label;
    std::function<void(Game&)> arrange; // the state before the press
    Key key;
    std::string out; // the console lines of one press
    std::function<bool(Game&)> check;
};

// Each press acts once, paused or not, with exactly its line.
TEST_F(CommandKeysTest, EachKeyActsOncePerPressWithItsMessage) {
    Texture& store = Texture::instance();
    SystemSettings& system = Config::system;
    const auto anisotropy = [&system](int level, int max) {
        return [&system, level, max](Game&) {
            system.anisotropy = level;
            system.anisotropyMax = max;
        };
    };
    const auto anisotropyIs = [&system](int level) {
        return [&system, level](Game&) { return system.anisotropy == level; };
    };
    const auto minFilter = [&store](GLint filter) {
        return [&store, filter](Game&) { store.mMinFilter = filter; };
    };
    const auto minFilterIs = [&store](GLint filter) {
        return [&store, filter](Game&) { return store.mMinFilter == filter; };
    };
    const KeyCase cases[] = {
        {"R", [](Game&) {}, Key::R, "Reloading shaders\n", [](Game&) { return true; }},
        {"F1 shows the help", [](Game&) { TextRenderer::instance().mHelpVisible = false; }, Key::F1,
         kHelpText, [](Game&) { return TextRenderer::instance().mHelpVisible; }},
        {"F1 hides the help", [](Game&) { TextRenderer::instance().mHelpVisible = true; }, Key::F1,
         kHelpText, [](Game&) { return !TextRenderer::instance().mHelpVisible; }},
        {"F2 on", [](Game& g) { g.mPerformanceOutput = false; }, Key::F2, "Performance output on\n",
         [](Game& g) { return g.mPerformanceOutput; }},
        {"F2 off", [](Game& g) { g.mPerformanceOutput = true; }, Key::F2,
         "Performance output off\n", [](Game& g) { return !g.mPerformanceOutput; }},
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
        {"F8 off", [](Game& g) { g.getCamera()->mCulling = true; }, Key::F8,
         "View frustum culling off\n", [](Game& g) { return !g.getCamera()->mCulling; }},
        {"F8 on", [](Game& g) { g.getCamera()->mCulling = false; }, Key::F8,
         "View frustum culling on\n", [](Game& g) { return g.getCamera()->mCulling; }},
        {"F9 off", [&system](Game&) { system.transparency = true; }, Key::F9, "Transparency off\n",
         [&system](Game&) { return !system.transparency; }},
        {"F9 on", [&system](Game&) { system.transparency = false; }, Key::F9, "Transparency on\n",
         [&system](Game&) { return system.transparency; }},
    };
    for (const bool paused : {false, true}) {
        for (const KeyCase& c : cases) {
            const std::string label = std::string(c.label) + (paused ? ", paused" : "");
            c.arrange(game());
            game().mPaused = paused;
            ConsoleCapture console;
            device->press(c.key);
            step(3);
            EXPECT_EQ(console.out(), c.out) << label;
            EXPECT_EQ(console.err(), "") << label;
            EXPECT_TRUE(c.check(game())) << label;
            device->release(c.key);
            step();
        }
    }
    game().mPerformanceOutput = false;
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
    Config::system.transparency = true;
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
        console.clear();
        press(key);
        ASSERT_EQ(overlay.mTexts.count("debug"), 1u) << key;
        EXPECT_EQ(overlay.mTexts.find("debug")->second.text + "\n", console.out()) << key;
    }
    // Console only: the help text itself and Divide.
    game().mDebugDrawer = std::make_shared<DebugDrawer>();
    console.clear();
    press(Key::Divide);
    EXPECT_EQ(console.out(), "Debug drawer: Mode: 1\n");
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
    EXPECT_EQ(game().mDebugDrawer->mModeIndex, 1);
    game().mDebugDrawer.reset();
    game().mPerformanceOutput = false;
    camera->mCulling = true;
    Texture::instance().mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    Texture::instance().mMagFilter = GL_LINEAR;
}

TEST_F(CommandKeysTest, BackSpaceReadsTheSettingsButTheWindowKeepsItsSize) {
    const sf::Vector2u size = display().getWindow()->getSize();
    dir.write("config.json", R"({"system": {"width": 1920, "height": 1080, "fov": 90,
                                            "transparency": false, "anisotropy": 2}})");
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
    EXPECT_FLOAT_EQ(camera->mFov, 90.0f * 0.017453292f);
}

TEST_F(CommandKeysTest, CReadsModelsAndTexturesAgainAndGivesTheMarbleItsModel) {
    dir.write("res/models/marble.obj", fixturefiles::boxObj(glm::vec3(-0.5f), glm::vec3(0.5f)));
    const std::shared_ptr<Model> before = ModelLoader::getModel("marble.obj");
    ASSERT_TRUE(before);
    Texture::instance().mTextures["somewhere.png"] = 0;
    game().mPaused = true;
    device->press(Key::C);
    step(2);
    EXPECT_TRUE(marble->getModel());
    EXPECT_NE(marble->getModel(), before) << "read from its file again";
    EXPECT_EQ(ModelLoader::getModel("marble.obj"), marble->getModel());
    EXPECT_TRUE(Texture::instance().mTextures.empty());
    ModelLoader::clear();
}

} // namespace
