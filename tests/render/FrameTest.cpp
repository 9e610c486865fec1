#include "audio/Audio.h"
#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Level.h"
#include "gl/Texture.h"
#include "level/LevelLoader.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/Animation.h"
#include "scene/DirectionalLight.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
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

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// The real game with its display, programs and sky, made once for the whole binary (like the
// game's own, it lives to the end of the process) in a working folder of its own that sees the
// repository's assets and holds its own copy of the shaders.
struct SharedGame {
    fs::path folder;
    Game* game = nullptr;

    static SharedGame& instance() {
        static SharedGame shared;
        return shared;
    }
    // Run at exit, after the instance itself is gone: works from a copy of the path.
    static void removeFolder() {
        std::error_code ignored;
        fs::remove_all(*sFolder, ignored);
    }
    static inline const fs::path* sFolder = nullptr;

  private:
    SharedGame() {
        std::string pattern = (fs::temp_directory_path() / "pebblerun-frame-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
        fs::copy(sourceDir() / "shader", folder / "shader");
        fs::create_directory_symlink(sourceDir() / "res", folder / "res");
        const fs::path previous = fs::current_path();
        fs::current_path(folder);
        Config::reset();
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.vsync = false;
        game = new Game();
        game->init();
        fs::current_path(previous);
        sFolder = new fs::path(folder);
        std::atexit(removeFolder);
    }
};

// Tests either play a shipped level or put a level of plain boxes in front of a free camera at
// (0, 0, 5) looking along -z. Each starts from the built-in settings at the game's window size.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect", "win"}) {
            Audio::instance().mSounds[name] = Audio::Sound{};
        }
        shared.game->mDisplay->getWindow()->setActive(true);
        fs::current_path(shared.folder);
        settings();
        Config::system.msaaSamples = 1;
        game->mDisplay->setRenderScale(1.0f);
        game->mDisplay->recreateFramebuffers();
        material = std::make_unique<testmodels::PlainMaterial>();
    }
    void TearDown() override {
        material.reset();
        game->mLevel.reset();
        // A free camera stays free across level loads, as the editor's does in the game: the
        // next test starts with the camera following the marble again.
        game->mCamera->setTarget(game->mPlayer);
        fs::current_path(mPrevious);
        Config::reset();
        Audio::instance().mSounds.clear();
    }
    // The built-in settings at the game's window size.
    static void settings() {
        Config::reset();
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.vsync = false;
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
        camera.setProjection(kWidth, kHeight);
        game->mLevel = std::make_shared<Level>("test", "test.json", game->mCamera, nullptr,
                                               std::move(objects), world, light);
        game->mLevel->setListener(&game->presenter()); // its HUD lines, as the loader's levels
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
        picture.width = kWidth;
        picture.height = kHeight;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(kWidth * kHeight * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            picture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        }
        game->mDisplay->getWindow()->display();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return picture;
    }

    SharedGame& shared = SharedGame::instance();
    Game* game = shared.game;
    fs::path mPrevious = fs::current_path();
    std::unique_ptr<testmodels::PlainMaterial> material;
};

TEST_F(FrameTest, TheSkyFillsTheEmptyViewTurnsWithTheCameraButNeverMovesWithIt) {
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

TEST_F(FrameTest, TheSkyTurnsWithAnAnimatedLight) {
    Config::system.postProcessing = false;
    makeLevel({});
    Camera& camera = *game->mCamera;
    const float angle = 0.8f;
    camera.mYaw = angle;
    const Picture turnedCamera = frame();
    camera.mYaw = 0.0f;
    const Picture still = frame();
    // A wandering sun turned by `angle` about the vertical turns the sky with it.
    Light& light = *game->mLevel->mLights.front();
    light.setAnimation(std::make_shared<Animation>());
    light.getRotation() = glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f));
    const Picture turnedSun = frame();
    EXPECT_NE(turnedSun.pixels, still.pixels);
    EXPECT_EQ(turnedSun.pixels, turnedCamera.pixels);
}

TEST_F(FrameTest, ObjectsHideTheSkyEvenAtTheFarEndOfTheView) {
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

TEST_F(FrameTest, AnOccluderShadowsWhatLiesBehindItInEveryFrame) {
    // A grey backdrop, and a small plate between it and the light, out of the view's centre,
    // whose shadow falls on the centre. Every frame ends with depth testing off for the
    // composite; the shadow pass must still write its depth in the frames after the first.
    Config::system.postProcessing = false;
    const glm::vec3 grey(0.6f);
    const glm::vec3 towardsLight(0.5f, 1.0f, 0.75f); // the light travels the other way
    makeLevel({plate(-3.0f, 6.0f, grey)});
    const int lit = frame().centre().luma();
    auto occluder = plate(-3.0f, 0.5f, grey);
    occluder->setPosition(glm::vec3(0.0f, 0.0f, -3.0f) + 2.0f * towardsLight);
    makeLevel({plate(-3.0f, 6.0f, grey), occluder});
    for (int i = 1; i <= 3; ++i) {
        const int shadowed = frame().centre().luma();
        EXPECT_LT(shadowed, lit * 3 / 4) << "frame " << i;
    }
    EXPECT_GT(lit, 60);
}

TEST_F(FrameTest, ABrightSpotSpreadsIntoItsNeighboursOnlyWithPostProcessing) {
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

TEST_F(FrameTest, ABelowFullRenderScaleFillsTheWindowAndKeepsTheOverlaySharp) {
    // A white plate on black, with the overlay's lines low in the window.
    Config::system.postProcessing = false;
    Config::system.textPosition = glm::vec2(2.0f, 4.0f);
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear(); // the lines are placed when they are made
    makeLevel({plate(-2.0f, 20.0f, glm::vec3(0.0f)), plate(0.0f, 1.0f, glm::vec3(1.0f))});
    Display& display = *game->mDisplay;
    const Picture full = frame();
    display.setRenderScale(0.5f);
    EXPECT_EQ(display.targetSize(), sf::Vector2i(kWidth / 2, kHeight / 2));
    const Picture half = frame();
    // The window is covered as a whole: nothing of its clear colour (0.5, 0, 0) is left.
    const Pixel cleared{128, 0, 0};
    EXPECT_EQ(std::count(half.pixels.begin(), half.pixels.end(), cleared), 0);
    EXPECT_EQ(half.centre(), full.centre());
    EXPECT_EQ(half.at(kWidth - 2, kHeight - 2), full.at(kWidth - 2, kHeight - 2));
    const auto white = [](const Picture& p) {
        return std::count_if(p.pixels.begin(), p.pixels.end(),
                             [](const Pixel& pixel) { return pixel.luma() > 128; });
    };
    EXPECT_NEAR(white(half), white(full), white(full) / 5) << "the plate keeps its size";

    // The overlay alone, on a black scene: at half scale it is the same to the pixel, so it
    // was drawn at the window's size and not scaled up with the scene.
    makeLevel({plate(-2.0f, 20.0f, glm::vec3(0.0f))});
    const Picture textHalf = frame();
    display.setRenderScale(1.0f);
    const Picture textFull = frame();
    EXPECT_GT(white(textFull), 20) << "the overlay shows";
    EXPECT_TRUE(textHalf.pixels == textFull.pixels);
    overlay.mTexts.clear();
}

TEST_F(FrameTest, ExposureMovesTheMeanBrightnessItsWay) {
    Config::system.gamma = 2.2f;
    makeLevel(
        {plate(-3.0f, 1.0f, glm::vec3(0.6f)), plate(-6.0f, 3.0f, glm::vec3(0.2f, 0.3f, 0.5f))});
    double previous = -1.0;
    for (float exposure : {0.1f, 1.0f, 10.0f}) {
        Config::system.exposure = exposure;
        const double mean = frame().meanLuma();
        EXPECT_GT(mean, previous + 5.0) << exposure;
        previous = mean;
    }
}

TEST_F(FrameTest, FourSamplesMixTheColoursAtAnEdgeOneSampleDoesNot) {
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
        const auto mixed =
            std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](const Pixel& p) {
                return p.g > inside / 10 && p.g < inside * 9 / 10;
            });
        if (samples == 1) {
            EXPECT_EQ(mixed, 0);
        } else {
            EXPECT_GT(mixed, 20);
        }
    }
}

TEST_F(FrameTest, ReloadingTheShadersShowsAnEditedFile) {
    makeLevel({plate(-3.0f, 1.0f, glm::vec3(0.6f))});
    EXPECT_NE(frame().centre(), (Pixel{255, 0, 255}));
    std::ofstream("shader/bloom.frag")
        << "#version 400\nout vec4 color;\nvoid main() { color = vec4(1.0, 0.0, 1.0, 1.0); }\n";
    ConsoleCapture console;
    game->reloadShaders();
    EXPECT_EQ(console.out(), "Reloading shaders\n");
    const Picture edited = frame();
    EXPECT_EQ(edited.centre(), (Pixel{255, 0, 255}));
    EXPECT_EQ(edited.at(0, 0), (Pixel{255, 0, 255}));
    fs::copy_file(sourceDir() / "shader" / "bloom.frag", "shader/bloom.frag",
                  fs::copy_options::overwrite_existing);
    game->reloadShaders();
}

// The frame-rate target's lowest detail draws a shipped level with the plain surfaces: without a
// word about the normal map every mesh still sets, and much as the full detail looks.
TEST_F(FrameTest, ThePlainSurfacesDrawAShippedLevelQuietlyAndAlike) {
    game->loadLevel(0);
    game->mCamera->update();
    const Picture full = frame();
    Log::instance().mErrors.clear(); // said once per process: said again here if it comes
    ConsoleCapture console;
    Config::system.targetFps = 30.0f;
    for (int i = 0; i < 6; ++i) {
        game->adaptQuality(0.2f); // six times the target's frame: all the detail goes at once
    }
    ASSERT_NE(game->sceneShaderInUse(), game->mSceneShader);
    ASSERT_FLOAT_EQ(game->mDisplay->renderScale(), 1.0f);
    const Picture plain = frame();
    EXPECT_EQ(console.err(), "");
    double difference = 0.0;
    for (std::size_t i = 0; i < full.pixels.size(); ++i) {
        difference += std::abs(full.pixels[i].luma() - plain.pixels[i].luma());
    }
    EXPECT_LT(difference / static_cast<double>(full.pixels.size()), 6.0);
    EXPECT_NEAR(plain.meanLuma(), full.meanLuma(), 6.0);
    Config::system.targetFps = 0.0f;
    game->adaptQuality(0.2f);
    EXPECT_EQ(game->sceneShaderInUse(), game->mSceneShader);
}

// Views of a free camera's flight over Gentle Bend whose frame took 3 to 20 s at any anisotropy
// above 1 with four samples: the software renderer's filtering reads more texels the longer a
// pixel's footprint is, and a few pixels near the vanishing line of the level's ground had
// footprints without bound. The display holds the filtering at 1 on that renderer: every texture
// is filtered so while those views are drawn (bench/free_camera_bench measures their frames, in
// milliseconds now).
TEST_F(FrameTest, FreeCameraViewsThatTookSecondsAFrameAreDrawnWithoutAnisotropy) {
    Config::system.msaaSamples = 4;
    game->mDisplay->recreateFramebuffers();
    game->loadLevel(1);
    ASSERT_EQ(game->mLevel->mFile, "gentle_bend.json");
    ASSERT_TRUE(game->mDisplay->anisotropyUnbounded());
    EXPECT_EQ(Config::system.anisotropy, 16);
    EXPECT_EQ(Texture::instance().anisotropyInForce(), 1);
    for (const auto& [path, texture] : Texture::instance().mTextures) {
        GLint level = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        EXPECT_EQ(level, 1) << path;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    struct View {
        glm::vec3 position;
        float yaw, pitch;
    };
    const View views[] = {{{52.6686058f, 30.0f, -46.2366791f}, 5.03085327f, -0.0461095124f},
                          {{0.514139831f, 3.3685708f, 5.52913046f}, 0.10381335f, 0.49175626f}};
    Camera& camera = *game->mCamera;
    camera.setTarget(nullptr);
    for (const View& view : views) {
        camera.mPosition = view.position;
        camera.mYaw = view.yaw;
        camera.mPitch = view.pitch;
        camera.update();
        frame();
        glFinish();
        EXPECT_EQ(Texture::instance().anisotropyInForce(), 1);
    }
}

TEST_F(FrameTest, ShippedLevelsAreWellExposedAtBuiltInAndShippedSettings) {
    for (const bool shipped : {false, true}) {
        if (shipped) {
            // As reloading the settings in a running game does.
            fs::copy_file(sourceDir() / "config.json", "config.json",
                          fs::copy_options::overwrite_existing);
            AudioListPlayer audioLists;
            Config::load(&audioLists);
            fs::remove("config.json");
            Config::system.width = kWidth;
            Config::system.height = kHeight;
        } else {
            settings();
        }
        game->mDisplay->recreateFramebuffers();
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
