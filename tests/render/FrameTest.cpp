#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Level.h"
#include "level/LevelLoader.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/Texture.h"
#include "scene/DirectionalLight.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Pixel {
    int r, g, b;
    int luma() const { return (2126 * r + 7152 * g + 722 * b) / 10000; }
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Pixel& o) const { return !(*this == o); }
};

// A picture read back from the window, bottom row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    const Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    const Pixel& centre() const { return at(width / 2, height / 2); }
    double meanLuma() const {
        double sum = 0.0;
        for (const Pixel& p : pixels) {
            sum += p.luma();
        }
        return sum / static_cast<double>(pixels.size());
    }
    // Share of pixels that are pure black or pure white.
    double clipped() const {
        const auto count = std::count_if(pixels.begin(), pixels.end(), [](const Pixel& p) {
            return (p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255);
        });
        return static_cast<double>(count) / static_cast<double>(pixels.size());
    }
};

// The real game with its display, programs and sky, from a working folder that sees the
// repository's assets and holds its own copy of the shaders. Tests either play a shipped level or
// put a level of plain boxes in front of a free camera at (0, 0, 5) looking along -z.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy(sourceDir() / "shader", dir.path() / "shader");
        fs::create_directory_symlink(sourceDir() / "res", dir.path() / "res");
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect", "win"}) {
            Audio::instance().mSounds[name] = Audio::Sound{};
        }
    }
    void TearDown() override {
        // Vertex arrays belong to this game's context, and its textures go with the last window:
        // no later test may draw a cached model, texture or sky.
        ModelLoader::clear();
        Texture::clear();
        Texture::instance().mCubeMaps.clear();
        game.reset();
        Audio::instance().mSounds.clear();
    }

    void start(int width, int height) {
        Config::system.width = width;
        Config::system.height = height;
        Config::system.vsync = false;
        game = std::make_unique<Game>();
        game->init();
    }

    // A level of `objects` lit by a white light of `strength`, seen by the free camera.
    void makeLevel(std::vector<std::shared_ptr<GameObject>> objects, float strength = 1.0f) {
        Config::system.lineOfSight = false; // there is no marble
        auto world = std::make_shared<PhysicsWorld>();
        world->init();
        auto light = std::make_shared<DirectionalLight>(glm::vec3(strength),
                                                        glm::vec3(-0.5f, -1.0f, -0.75f));
        Camera& camera = *game->mCamera;
        camera.setTarget(nullptr);
        camera.mPosition = glm::vec3(0.0f, 0.0f, 5.0f);
        camera.mYaw = 0.0f;
        camera.mPitch = 0.0f;
        game->mLevel = std::make_shared<Level>("test", "test.json", game->mCamera, nullptr,
                                               std::move(objects), world, light);
    }
    // A square plate facing the camera at depth `z`, `half` units either side of the view axis.
    std::shared_ptr<GameObject> plate(float z, float half, const glm::vec3& color) {
        return testmodels::coloredBox(*material, {0.0f, 0.0f, z}, {-half, -half, -0.05f},
                                      {half, half, 0.05f}, color);
    }

    Picture frame() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        game->render();
        Picture picture;
        picture.width = Config::system.width;
        picture.height = Config::system.height;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(picture.width) *
                                         static_cast<std::size_t>(picture.height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            picture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        }
        game->mDisplay->getWindow()->display();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return picture;
    }

    TempWorkdir dir;
    std::unique_ptr<Game> game;
    std::unique_ptr<testmodels::PlainMaterial> material;
};

// A small game with a level of plain boxes; made once the window's context exists.
class BoxFrameTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        Config::system.msaaSamples = 1;
        start(96, 64);
        material = std::make_unique<testmodels::PlainMaterial>();
    }
    void TearDown() override {
        material.reset();
        FrameTest::TearDown();
    }
};

TEST_F(BoxFrameTest, TheSkyFillsTheEmptyViewTurnsWithTheCameraButNeverMovesWithIt) {
    Config::system.postProcessing = false;
    makeLevel({});
    Camera& camera = *game->mCamera;
    const Picture ahead = frame();
    // No pixel keeps the scene target's clear colour (0, 0.2, 1).
    for (const Pixel& p : ahead.pixels) {
        ASSERT_FALSE(p.r == 0 && p.g == 51 && p.b == 255);
    }
    camera.mPosition = glm::vec3(300.0f, -40.0f, 120.0f);
    EXPECT_EQ(frame().pixels, ahead.pixels) << "moving does not move the sky";

    camera.mPitch = -1.4f; // looking up at the sky overhead
    const Pixel up = frame().centre();
    camera.mPitch = 1.4f; // looking down below the horizon
    const Pixel down = frame().centre();
    EXPECT_FALSE(up == ahead.centre());
    EXPECT_FALSE(down == ahead.centre());
    EXPECT_FALSE(up == down);
    camera.mPitch = 0.0f;
    camera.mYaw = 3.14159265f;
    EXPECT_NE(frame().pixels, ahead.pixels) << "turning turns the sky";
}

TEST_F(BoxFrameTest, ObjectsHideTheSkyEvenAtTheFarEndOfTheView) {
    Config::system.postProcessing = false;
    const glm::vec3 red(1.0f, 0.0f, 0.0f);
    for (float z : {-3.0f, -0.95f * Config::system.farPlane}) {
        makeLevel({plate(z, -z, red)});
        const Pixel p = frame().centre();
        EXPECT_GT(p.r, 40) << z;
        EXPECT_EQ(p.g, 0) << z;
        EXPECT_EQ(p.b, 0) << z;
    }
}

TEST_F(BoxFrameTest, ABrightSpotSpreadsIntoItsNeighboursOnlyWithPostProcessing) {
    // A small white plate under a very strong light on a black plate filling the view.
    makeLevel({plate(-2.0f, 20.0f, glm::vec3(0.0f)), plate(0.0f, 0.15f, glm::vec3(1.0f))}, 40.0f);
    const int x = 96 / 2 + 7; // beyond the spot's edge
    const int y = 64 / 2;
    Config::system.postProcessing = false;
    const Picture plain = frame();
    EXPECT_GT(plain.centre().luma(), 200);
    EXPECT_EQ(plain.at(x, y).luma(), 0);
    Config::system.postProcessing = true;
    const Picture bloom = frame();
    EXPECT_GT(bloom.centre().luma(), 200);
    EXPECT_GT(bloom.at(x, y).luma(), 10) << "the glow reaches the neighbours";
    EXPECT_LT(bloom.at(2, 2).luma(), bloom.at(x, y).luma()) << "and fades with distance";
}

TEST_F(BoxFrameTest, ExposureMovesTheMeanBrightnessItsWay) {
    Config::system.gamma = 2.2f;
    makeLevel({plate(-3.0f, 1.0f, glm::vec3(0.6f)), plate(-6.0f, 3.0f, glm::vec3(0.2f, 0.3f, 0.5f))});
    double previous = -1.0;
    for (float exposure : {0.1f, 1.0f, 10.0f}) {
        Config::system.exposure = exposure;
        const double mean = frame().meanLuma();
        EXPECT_GT(mean, previous + 5.0) << exposure;
        previous = mean;
    }
}

TEST_F(BoxFrameTest, FourSamplesMixTheColoursAtAnEdgeOneSampleDoesNot) {
    Config::system.postProcessing = false;
    auto slanted = plate(0.0f, 1.0f, glm::vec3(1.0f));
    slanted->setRotation(0.0f, 0.0f, 0.35f);
    makeLevel({plate(-2.0f, 20.0f, glm::vec3(0.0f)), slanted});
    for (int samples : {1, 4}) {
        Config::system.msaaSamples = samples;
        game->mDisplay->recreateFramebuffers();
        const Picture picture = frame();
        const int inside = picture.centre().g;
        ASSERT_GT(inside, 100);
        const auto mixed = std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                         [&](const Pixel& p) {
                                             return p.g > inside / 10 && p.g < inside * 9 / 10;
                                         });
        if (samples == 1) {
            EXPECT_EQ(mixed, 0);
        } else {
            EXPECT_GT(mixed, 20);
        }
    }
}

TEST_F(BoxFrameTest, ReloadingTheShadersShowsAnEditedFile) {
    makeLevel({plate(-3.0f, 1.0f, glm::vec3(0.6f))});
    EXPECT_NE(frame().centre(), (Pixel{255, 0, 255}));
    std::ofstream(dir.path() / "shader" / "bloom.frag")
        << "#version 400\nout vec4 color;\nvoid main() { color = vec4(1.0, 0.0, 1.0, 1.0); }\n";
    ConsoleCapture console;
    game->reloadShaders();
    EXPECT_EQ(console.out(), "Reloading shaders\n");
    const Picture edited = frame();
    EXPECT_EQ(edited.centre(), (Pixel{255, 0, 255}));
    EXPECT_EQ(edited.at(0, 0), (Pixel{255, 0, 255}));
}

TEST_F(FrameTest, ShippedLevelsAreWellExposedAtBuiltInAndShippedSettings) {
    start(160, 90);
    for (const bool shipped : {false, true}) {
        if (shipped) {
            // As reloading the settings in a running game does.
            fs::copy_file(sourceDir() / "config.json", dir.path() / "config.json");
            Config::load();
            Config::system.width = 160;
            Config::system.height = 90;
            game->mDisplay->recreateFramebuffers();
        }
        for (unsigned level = 0; level < game->mLevelLoader->mCount; ++level) {
            game->loadLevel(level);
            game->mCamera->update();
            const Picture picture = frame();
            const std::string where = game->mLevel->mFile + (shipped ? ", shipped" : ", built-in");
            EXPECT_GT(picture.meanLuma(), 70.0) << where;
            EXPECT_LT(picture.meanLuma(), 170.0) << where;
            EXPECT_LT(picture.clipped(), 0.01) << where;
        }
    }
}

} // namespace
