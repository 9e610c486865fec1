#include "render/Display.h"
#include "config/Config.h"
#include "core/Log.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "render/TextRenderer.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <SFML/Window.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

const std::string kAnisotropyHeld =
    "Message: Display: Anisotropic filtering on this renderer can take seconds a frame in grazing "
    "views; textures are filtered at anisotropy 1\n";

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::instance().mMessages.clear();
        Log::instance().mErrors.clear();
        Config::system.vsync = false;
        // As in the committed config.json, within what the reference driver allows.
        Config::system.msaaSamples = 4;
        Config::system.msaaSamplesMax = 4;
        // Anisotropic filtering the reference renderer can do without taking seconds a frame.
        Config::system.anisotropy = 1;
        Config::system.anisotropyMax = 1;
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
    }
    TempWorkdir dir; // settings back at their defaults before and after
};

struct SizeCase {
    int width, height, centerX, centerY;
};

class DisplaySizeTest : public DisplayTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DisplaySizeTest, OpensAtTheConfiguredSizeWithCentreAtHalf) {
    const SizeCase& c = GetParam();
    Config::system.width = c.width;
    Config::system.height = c.height;
    Display display;
    const sf::Vector2u size = display.getWindow()->getSize();
    EXPECT_EQ(size, sf::Vector2u(unsigned(c.width), unsigned(c.height)));
    EXPECT_EQ(display.mCenter, sf::Vector2i(c.centerX, c.centerY));
}

INSTANTIATE_TEST_SUITE_P(Table, DisplaySizeTest,
                         ::testing::Values(SizeCase{160, 120, 80, 60}, SizeCase{161, 121, 80, 60},
                                           SizeCase{1279, 719, 639, 359}));

TEST_F(DisplayTest, ASizeBeyondTheScreenIsClampedToItWithAMessage) {
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const std::string screen =
        std::to_string(desktop.width) + " x " + std::to_string(desktop.height);
    struct Case {
        int width, height;
        unsigned expectedWidth, expectedHeight;
    };
    for (const Case& c :
         {Case{2147483647, 2147483647, desktop.width, desktop.height},
          Case{100000, 100000, desktop.width, desktop.height}, Case{100000, 64, desktop.width, 64},
          Case{96, 100000, 96, desktop.height}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Config::system.width = c.width;
        Config::system.height = c.height;
        ConsoleCapture console;
        Display display;
        EXPECT_EQ(display.getWindow()->getSize(), sf::Vector2u(c.expectedWidth, c.expectedHeight));
        EXPECT_EQ(Config::system.width, int(c.expectedWidth));
        EXPECT_EQ(Config::system.height, int(c.expectedHeight));
        EXPECT_EQ(display.mCenter,
                  sf::Vector2i(int(c.expectedWidth / 2), int(c.expectedHeight / 2)));
        EXPECT_EQ(console.out(), "Message: Display: Window size " + std::to_string(c.width) +
                                     " x " + std::to_string(c.height) +
                                     " is larger than the screen of " + screen + ", using " +
                                     std::to_string(c.expectedWidth) + " x " +
                                     std::to_string(c.expectedHeight) + "\n");
        // Within the driver's limits as well.
        GLint viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        EXPECT_LE(Config::system.width, viewport[0]);
        EXPECT_LE(Config::system.height, viewport[1]);
    }
}

TEST_F(DisplayTest, ContextAndRunWideStateAsTheGameNeedsThem) {
    Config::system.width = 96;
    Config::system.height = 64;
    ConsoleCapture console;
    Display display;
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(display.getWindow()->isOpen());
    EXPECT_TRUE(display.mMouseCaptured);
    EXPECT_FALSE(display.mQuit);
    EXPECT_TRUE(display.mHasFocus);

    const sf::ContextSettings settings = display.getWindow()->getSettings();
    EXPECT_GE(settings.majorVersion, 4u);
    EXPECT_EQ(settings.stencilBits, 0u);
    EXPECT_EQ(settings.antialiasingLevel, 0u);
    EXPECT_EQ(settings.attributeFlags & sf::ContextSettings::Core, 0u);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(depthBits, 24);

    for (GLenum capability :
         {GL_CULL_FACE, GL_DEPTH_TEST, GL_MULTISAMPLE, GL_TEXTURE_CUBE_MAP_SEAMLESS}) {
        EXPECT_TRUE(glIsEnabled(capability)) << std::hex << capability;
    }
    // The driver's own limits (this one offers both features).
    GLint samples = 0, anisotropy = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_GT(samples, 1);
    EXPECT_GT(anisotropy, 1);
    EXPECT_EQ(display.mMaxSamples, samples);
    EXPECT_EQ(display.mMaxAnisotropy, anisotropy);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, BindDefaultClearsTheWindowForAFullScreenImage) {
    Config::system.width = 64;
    Config::system.height = 64;
    Display display;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    display.bindDefault();

    GLint framebuffer = -1, polygonMode[2] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLubyte pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, SettingsBeyondTheDriverAreClampedWithTheirNumbers) {
    Config::system.width = 64;
    Config::system.height = 64;
    Config::system.msaaSamples = 4096;
    Config::system.msaaSamplesMax = 0;
    Config::system.anisotropy = 4096;
    Config::system.anisotropyMax = 4096;
    ConsoleCapture console;
    Display display;
    const std::string samples = std::to_string(display.mMaxSamples);
    const std::string anisotropy = std::to_string(display.mMaxAnisotropy);
    EXPECT_EQ(console.out(),
              "Message: Display: system.msaa-samples 4096 is above the driver's maximum of " +
                  samples + ", using " + samples +
                  "\n"
                  "Message: Display: system.msaa-samples-max 0 is below 1, using 1\n"
                  "Message: Display: system.anisotropy 4096 is above the driver's maximum of " +
                  anisotropy + ", using " + anisotropy +
                  "\n"
                  "Message: Display: system.anisotropy-max 4096 is above the driver's maximum "
                  "of " +
                  anisotropy + ", using " + anisotropy + "\n" + kAnisotropyHeld);
    EXPECT_EQ(Config::system.msaaSamples, display.mMaxSamples);
    EXPECT_EQ(Config::system.msaaSamplesMax, 1);
    EXPECT_EQ(Config::system.anisotropy, display.mMaxAnisotropy);
    EXPECT_EQ(Config::system.anisotropyMax, display.mMaxAnisotropy);

    GLint samplesLimit = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samplesLimit);
    EXPECT_EQ(display.mMaxSamples, samplesLimit);
}

// The software renderer the tests run on reads more texels for a pixel the longer its footprint
// is, whatever the anisotropy level: grazing views near a large surface's vanishing line, most of
// all with multisampling in small windows, took over 10 s a frame at every level above 1. The
// display holds the filtering at 1 there and says so once; the settings and the key's lines stay
// the player's.
TEST_F(DisplayTest, AnisotropyThatCanTakeSecondsAFrameIsHeldAtOneWithOneMessage) {
    Config::system.width = 64;
    Config::system.height = 64;
    Config::system.anisotropy = 16;
    Config::system.anisotropyMax = 16;
    std::filesystem::copy_file(sourceDir() / "res" / "textures" / "stone_diffuse.png",
                               dir.path() / "stone.png");
    ConsoleCapture console;
    auto display = std::make_unique<Display>();
    EXPECT_TRUE(display->anisotropyUnbounded());
    EXPECT_EQ(console.out(), kAnisotropyHeld);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(Config::system.anisotropy, 16);
    const GLuint texture = Texture::loadTexture((dir.path() / "stone.png").string());
    ASSERT_NE(texture, 0u);
    const auto inForce = [texture] {
        GLint level = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        glBindTexture(GL_TEXTURE_2D, 0);
        return level;
    };
    EXPECT_EQ(inForce(), 1);
    // Neither the key nor the frame-rate target lifts it; the key still says what was chosen.
    console.clear();
    EXPECT_EQ(Texture::cycleAnisotropy(), "GL_TEXTURE_MAX_ANISOTROPY_EXT: 1");
    EXPECT_EQ(Texture::cycleAnisotropy(), "GL_TEXTURE_MAX_ANISOTROPY_EXT: 2");
    EXPECT_EQ(inForce(), 1);
    Texture::setAnisotropy(8);
    EXPECT_EQ(inForce(), 1);
    // Said once: not again when the targets are rebuilt or the settings read again.
    display->recreateFramebuffers();
    display->applyDriverLimits();
    EXPECT_EQ(console.out(),
              "GL_TEXTURE_MAX_ANISOTROPY_EXT: 1\nGL_TEXTURE_MAX_ANISOTROPY_EXT: 2\n");
    // Settings that ask for no anisotropic filtering need no word about it.
    display.reset();
    Config::system.anisotropy = 1;
    Config::system.anisotropyMax = 1;
    console.clear();
    display = std::make_unique<Display>();
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, ImpossibleWindowSizeFallsBackToTheBuiltInSize) {
    Config::system.width = 0;
    Config::system.height = -5;
    ConsoleCapture console;
    Display display;
    EXPECT_EQ(console.err(), "Error: Display: Invalid window size 0 x -5, using 1280 x 720\n");
    EXPECT_EQ(display.getWindow()->getSize(), sf::Vector2u(1280, 720));
    EXPECT_EQ(Config::system.width, 1280);
}

// Internal format, size and minifying filter of a 2D texture.
struct TextureInfo {
    GLint format = 0, width = 0, height = 0, minFilter = 0;
};

TextureInfo textureInfo(GLuint texture) {
    TextureInfo info;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &info.format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &info.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &info.height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &info.minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return info;
}

GLint boundFramebuffer() {
    GLint framebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    return framebuffer;
}

struct TargetCase {
    int width, height, factor, blurWidth, blurHeight;
};

class DisplayTargetTest : public DisplayTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(DisplayTargetTest, SceneTargetsAtWindowSizeAndBlurTargetsDividedRoundingDown) {
    const TargetCase& c = GetParam();
    Config::system.width = c.width;
    Config::system.height = c.height;
    Config::system.blurFactor = c.factor;
    ConsoleCapture console;
    Display display;
    EXPECT_EQ(console.err(), "");
    ASSERT_TRUE(display.hasSceneTargets());
    ASSERT_TRUE(display.hasPostTargets());
    EXPECT_EQ(display.mDrawBuffers,
              (std::vector<GLenum>{GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}));
    for (int i = 0; i < 2; ++i) {
        const TextureInfo scene = textureInfo(display.mColorTex[i]);
        EXPECT_EQ(scene.format, GL_RGB16F);
        EXPECT_EQ(scene.width, c.width);
        EXPECT_EQ(scene.height, c.height);
        // Output 0 is averaged through its mipmaps; output 1 is only blurred.
        EXPECT_EQ(scene.minFilter, i == 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        const TextureInfo blur = textureInfo(display.mPingPongTex[i]);
        EXPECT_EQ(blur.format, GL_RGB16F);
        EXPECT_EQ(blur.width, c.blurWidth);
        EXPECT_EQ(blur.height, c.blurHeight);
    }
    const TextureInfo luminance = textureInfo(display.mLuminanceTex);
    EXPECT_EQ(luminance.width, 1);
    EXPECT_EQ(luminance.height, 1);
    EXPECT_EQ(display.blurSize(), sf::Vector2i(c.blurWidth, c.blurHeight));
    EXPECT_EQ(display.mScreenTexture, display.mColorTex[0]);
    // Four samples, as configured: the scene goes to the multisampled target.
    EXPECT_NE(display.mMultisampleFBO, 0u);
    EXPECT_EQ(display.targetSamples(), 4);
    display.bindScene();
    EXPECT_EQ(boundFramebuffer(), GLint(display.mMultisampleFBO));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayTargetTest,
                         ::testing::Values(TargetCase{1280, 720, 4, 320, 180},
                                           TargetCase{1283, 723, 4, 320, 180},
                                           TargetCase{97, 65, 2, 48, 32},
                                           TargetCase{3, 3, 4, 1, 1}));

struct ScaleCase {
    int width, height;
    float scale, used;
    int sceneWidth, sceneHeight, blurWidth, blurHeight;
};

TEST_F(DisplayTest, RenderScaleSizesTheSceneAndBlurTargetsAndAddsAnUpscaleTarget) {
    const ScaleCase cases[] = {
        {1280, 720, 0.5f, 0.5f, 640, 360, 160, 90},
        {1280, 720, 0.1f, 0.25f, 320, 180, 80, 45}, // below the range: its smallest
        {97, 65, 0.3f, 0.3f, 29, 20, 7, 5},         // rounded to the nearest pixel
        {3, 3, 0.25f, 0.25f, 1, 1, 1, 1},
        {1280, 720, 1.0f, 1.0f, 1280, 720, 320, 180},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.scale);
        Config::system.width = c.width;
        Config::system.height = c.height;
        Config::system.renderScale = c.scale;
        Display display;
        EXPECT_FLOAT_EQ(display.renderScale(), c.used);
        EXPECT_EQ(display.targetSize(), sf::Vector2i(c.sceneWidth, c.sceneHeight));
        EXPECT_EQ(display.blurSize(), sf::Vector2i(c.blurWidth, c.blurHeight));
        for (const GLuint texture : display.mColorTex) {
            EXPECT_EQ(textureInfo(texture).width, c.sceneWidth);
            EXPECT_EQ(textureInfo(texture).height, c.sceneHeight);
        }
        if (c.used < 1.0f) {
            const TextureInfo upscale = textureInfo(display.mUpscaleTex);
            EXPECT_EQ(upscale.format, GL_RGBA8) << "the composite is already tone-mapped";
            EXPECT_EQ(upscale.width, c.sceneWidth);
        } else {
            EXPECT_EQ(display.mUpscaleFBO, 0u) << "at full size the composite goes to the window";
        }
        // The scene is drawn at the target's size.
        display.bindScene();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.sceneWidth);
        EXPECT_EQ(viewport[3], c.sceneHeight);
        // Back to full size at run time: the targets follow, the upscale target goes.
        display.setRenderScale(1.0f);
        EXPECT_EQ(display.targetSize(), sf::Vector2i(c.width, c.height));
        EXPECT_EQ(display.mUpscaleFBO, 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(DisplayTest, OneSampleDrawsStraightIntoTheSingleSampledTarget) {
    Config::system.width = 64;
    Config::system.height = 64;
    Config::system.msaaSamples = 1;
    Display display;
    EXPECT_EQ(display.mMultisampleFBO, 0u);
    EXPECT_EQ(display.mMultisampleTex, 0u);
    display.bindScene();
    EXPECT_EQ(boundFramebuffer(), GLint(display.mColorFBO));
    display.resolveScene(); // nothing to resolve
    EXPECT_EQ(boundFramebuffer(), GLint(display.mColorFBO));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The RGB of every texel of a float texture, row by row.
std::vector<glm::vec3> readColor(GLuint texture) {
    const TextureInfo info = textureInfo(texture);
    std::vector<glm::vec3> texels(std::size_t(info.width) * std::size_t(info.height));
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

TEST_F(DisplayTest, ResolveAveragesTheSamplesAndTakesTheBrightPartOfEachBeforeAveraging) {
    // A bright surface (luminance 2) covers some samples of every pixel; the rest keep the
    // multisampled target's dark clear colour. Taking the bright part of the average instead
    // would give almost nothing at half cover: the average lies at the threshold.
    struct Case {
        int samples;
        GLbitfield covered;
    };
    const glm::vec3 bright(2.0f);
    const glm::vec3 clear(0.2f, 0.0f, 1.0f); // the clear colour of the multisampled target
    Config::system.width = 8;
    Config::system.height = 6;
    for (const Case& c : {Case{2, 0b01}, Case{4, 0b0011}, Case{4, 0b0001}, Case{4, 0b1111}}) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples, cover " + std::to_string(c.covered));
        Config::system.msaaSamples = c.samples;
        Display display;
        ASSERT_EQ(display.targetSamples(), c.samples);
        // A driver may store more samples than asked for; all of them count.
        GLint stored = 0;
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, display.mMultisampleTex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &stored);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        ASSERT_GE(stored, c.samples);
        int coveredCount = 0;
        for (int i = 0; i < stored; ++i) {
            coveredCount += (c.covered >> i) & 1;
        }
        const float share = float(coveredCount) / float(stored);
        GLuint surface = 0;
        glGenTextures(1, &surface);
        glBindTexture(GL_TEXTURE_2D, surface);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, 1, 1, 0, GL_RGB, GL_FLOAT, &bright);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        display.togglePolygonMode(); // wireframe: the resolve must still fill every pixel
        display.bindScene();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, c.covered);
        display.drawScreen(surface);
        glDisable(GL_SAMPLE_MASK);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        display.resolveScene();
        const glm::vec3 average = share * bright + (1.0f - share) * clear;
        for (const glm::vec3& texel : readColor(display.mColorTex[0])) {
            ASSERT_NEAR(glm::distance(texel, average), 0.0f, 0.01f);
        }
        for (const glm::vec3& texel : readColor(display.mColorTex[1])) {
            ASSERT_NEAR(glm::distance(texel, share * bright), 0.0f, 0.01f);
        }
        glDeleteTextures(1, &surface);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(DisplaySamplesTest, CycleDoublesUntilTheMaximumThenTurnsMultisamplingOff) {
    struct Step {
        int samples, maximum, next;
    };
    for (const Step& s : {Step{8, 16, 16}, Step{16, 16, 1}, Step{1, 16, 2}, Step{12, 16, 24},
                          Step{24, 16, 1}, Step{0, 4, 2}, Step{4, 4, 1}}) {
        EXPECT_EQ(Display::nextSampleCount(s.samples, s.maximum), s.next) << s.samples;
    }
}

TEST_F(DisplayTest, MultisamplingKeyRebuildsTheTargetsAtEveryStep) {
    Config::system.width = 64;
    Config::system.height = 48;
    Config::system.msaaSamples = 1;
    Display display;
    ConsoleCapture console;
    for (int expected : {2, 4, 1, 2}) {
        display.cycleMultisampling();
        EXPECT_EQ(Config::system.msaaSamples, expected);
        EXPECT_EQ(display.targetSamples(), expected);
        EXPECT_EQ(display.mMultisampleFBO != 0, expected > 1);
        EXPECT_EQ(display.mScreenTexture, display.mColorTex[0]);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << expected;
    }
    EXPECT_EQ(console.out(), "MSAA Samples: 2\nMSAA Samples: 4\nMSAA Samples: 1 (off)\n"
                             "MSAA Samples: 2\n");
    EXPECT_EQ(console.err(), "");
}

TEST_F(DisplayTest, MultisamplingKeyPrintsTheCountItUsesWithinTheDriversLimit) {
    Config::system.width = 32;
    Config::system.height = 24;
    Config::system.msaaSamples = 3;
    Display display;
    Config::system.msaaSamplesMax = 64; // what the file asks for, past any driver's limit
    const int limit = display.mMaxSamples;
    ASSERT_GE(limit, 2);
    ConsoleCapture console;
    // From an uneven count: 6, or the driver's most when that is fewer, as targets and line.
    display.cycleMultisampling();
    const int first = std::min(6, limit);
    EXPECT_EQ(display.targetSamples(), first);
    EXPECT_EQ(Config::system.msaaSamples, first);
    // At the driver's most the cycle turns multisampling off, as at the configured maximum.
    int expected = first;
    std::string lines = "MSAA Samples: " + std::to_string(first) + "\n";
    while (expected > 1) {
        expected = expected >= limit ? 1 : std::min(expected * 2, limit);
        display.cycleMultisampling();
        EXPECT_EQ(display.targetSamples(), expected);
        lines +=
            "MSAA Samples: " + std::to_string(expected) + (expected == 1 ? " (off)" : "") + "\n";
    }
    EXPECT_EQ(console.out(), lines);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, TargetsTheDriverCannotMakeFallBackWithOneMessage) {
    Config::system.width = 64;
    Config::system.height = 48;
    Display display;
    const int limit = display.mMaxSamples;
    ConsoleCapture console;
    // More samples than the driver allows, as a reloaded setting or the cycle can ask for.
    Config::system.msaaSamples = limit * 2;
    display.recreateFramebuffers();
    const std::string max = std::to_string(limit);
    // The same line as at start-up for the same condition.
    EXPECT_EQ(console.out(), "Message: Display: system.msaa-samples " + std::to_string(limit * 2) +
                                 " is above the driver's maximum of " + max + ", using " + max +
                                 "\n");
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(Config::system.msaaSamples, limit);
    EXPECT_EQ(display.targetSamples(), limit);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A window shrunk to nothing: targets of one pixel, said once however often it happens.
    console.clear();
    Config::system.width = 0;
    Config::system.height = 0;
    display.recreateFramebuffers();
    display.recreateFramebuffers();
    EXPECT_EQ(console.err(),
              "Error: Display: Frame buffer size 0 x 0 is too small, using at least 1 x 1\n");
    EXPECT_EQ(display.targetSize(), sf::Vector2i(1, 1));
    EXPECT_EQ(display.blurSize(), sf::Vector2i(1, 1));
    EXPECT_TRUE(display.hasSceneTargets());
    display.bindScene();
    display.resolveScene();
    display.blur();
    display.measureLuminance();
    display.composite();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Broken or missing: a driver links a program whose fragment file is missing (without the link
// log), and it would draw nothing but white.
TEST_F(DisplayTest, AScreenSpaceProgramThatDidNotLinkFallsBackToShowingTheSceneWithOneMessage) {
    struct Case {
        const char* file;   // broken or removed, in a copy of the shader folder
        bool missing;       // removed rather than broken
        const char* output; // what the display says after the shader's own report
        bool sceneTargets, postTargets;
        int samples;
        bool toneMapped; // the picture goes through the composite: compared off
    };
    const char* const post = "Message: Display: The post program could not be built; the scene "
                             "is drawn straight into the window, without post-processing\n";
    const char* const bloom =
        "Message: Display: The bloom program could not be built; post-processing is off\n";
    const char* const blur =
        "Message: Display: The blur program could not be built; post-processing is off\n";
    const char* const resolve =
        "Message: Display: The resolve program could not be built; multisampling is off\n";
    const Case cases[] = {
        {"post.frag", false, post, false, false, 1, false},
        {"post.frag", true, post, false, false, 1, false},
        {"post.vert", true, post, false, false, 1, false},
        {"bloom.frag", false, bloom, true, false, 4, false},
        {"bloom.frag", true, bloom, true, false, 4, false},
        {"blur_vert.frag", false, blur, true, false, 4, false},
        {"blur_vert.frag", true, blur, true, false, 4, false},
        {"blur_hor.frag", true, blur, true, false, 4, false},
        {"resolve.frag", false, resolve, true, true, 1, true},
        {"resolve.frag", true, resolve, true, true, 1, true},
    };
    Config::system.width = 32;
    Config::system.height = 24;
    const glm::vec3 scene(0.2f, 0.4f, 0.6f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.missing ? " missing" : " broken"));
        std::filesystem::remove_all(dir.path() / "shader");
        std::filesystem::copy(sourceDir() / "shader", dir.path() / "shader");
        if (c.missing) {
            std::filesystem::remove(dir.path() / "shader" / c.file);
        } else {
            dir.write(std::string("shader/") + c.file, "#version 400\nvoid main() { broken }\n");
        }
        Config::system.msaaSamples = 4;
        Config::system.postProcessing = true;
        ConsoleCapture console;
        auto display = std::make_unique<Display>();
        const std::string stage = std::string(c.missing ? "Could not load shader file shader/"
                                                        : "Could not compile shader shader/") +
                                  c.file;
        EXPECT_NE(console.err().find(stage), std::string::npos) << console.err();
        EXPECT_EQ(console.out(), c.output);
        EXPECT_EQ(display->hasSceneTargets(), c.sceneTargets);
        EXPECT_EQ(display->hasPostTargets(), c.postTargets);
        EXPECT_EQ(display->targetSamples(), c.samples);
        while (glGetError() != GL_NO_ERROR) { // the failed build's own
        }

        // A frame whose scene is one flat colour shows that colour, without OpenGL errors. The
        // setting stays on where the fallback must show the scene in spite of it.
        Config::system.postProcessing = !c.toneMapped;
        display->bindScene();
        glClearColor(scene.r, scene.g, scene.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        display->resolveScene();
        display->blur();
        display->measureLuminance();
        display->composite();
        GLubyte pixel[4] = {};
        glReadPixels(16, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_NEAR(pixel[0], 51, 2);
        EXPECT_NEAR(pixel[1], 102, 2);
        EXPECT_NEAR(pixel[2], 153, 2);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // Said once, not at every resize.
        console.clear();
        display->recreateFramebuffers();
        EXPECT_EQ(console.out(), "");
        // Mended and reloaded: the full chain is back.
        std::filesystem::remove_all(dir.path() / "shader");
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        display->reloadShaders();
        EXPECT_TRUE(display->hasSceneTargets());
        EXPECT_TRUE(display->hasPostTargets());
        EXPECT_EQ(display->targetSamples(), 4);
        EXPECT_EQ(console.out(), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (c.missing) {
            // Removed while the game runs and reloaded: the same fallback and message.
            std::filesystem::remove_all(dir.path() / "shader");
            std::filesystem::copy(sourceDir() / "shader", dir.path() / "shader");
            std::filesystem::remove(dir.path() / "shader" / c.file);
            display->reloadShaders();
            while (glGetError() != GL_NO_ERROR) {
            }
            EXPECT_EQ(console.out(), c.output);
            EXPECT_EQ(display->hasSceneTargets(), c.sceneTargets);
            EXPECT_EQ(display->hasPostTargets(), c.postTargets);
            EXPECT_EQ(display->targetSamples(), c.samples);
        }
    }
}

// The composite reads the scene texel under each pixel, at full scale and below it, and the blur
// shown instead for debugging (smaller than the pass) still fills the picture. A one-pixel checker
// shows any shift of the read by a pixel.
TEST_F(DisplayTest, TheCompositeShowsTheSceneTexelForTexelAndTheBlurWhenCycledToIt) {
    Config::system.width = 16;
    Config::system.height = 12;
    Display display;
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        display.setRenderScale(scale);
        ASSERT_TRUE(display.hasPostTargets());
        const sf::Vector2i size = display.targetSize();
        const auto fill = [](GLuint texture, sf::Vector2i at, auto value) {
            std::vector<glm::vec3> texels;
            for (int y = 0; y < at.y; ++y) {
                for (int x = 0; x < at.x; ++x) {
                    texels.push_back(value(x, y));
                }
            }
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, at.x, at.y, GL_RGB, GL_FLOAT, texels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        };
        const auto checker = [](int x, int y) { return glm::vec3((x + y) % 2 ? 0.8f : 0.05f); };
        // The composite's own picture: the window at full scale, else the target scaled up.
        const auto picture = [&] {
            std::vector<unsigned char> rgba(std::size_t(size.x) * std::size_t(size.y) * 4);
            if (display.mUpscaleTex != 0) {
                glBindTexture(GL_TEXTURE_2D, display.mUpscaleTex);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                glBindTexture(GL_TEXTURE_2D, 0);
            } else {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
                glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            }
            return rgba;
        };
        fill(display.mColorTex[0], size, checker);
        fill(display.mPingPongTex[1], display.blurSize(), [](int, int) { return glm::vec3(0.0f); });
        display.measureLuminance();
        display.composite();
        const std::vector<unsigned char> scene = picture();
        // Every light square of the checker brighter than every dark one, by far.
        int darkest = 255, brightest = 0;
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const int red = scene[(std::size_t(y) * std::size_t(size.x) + std::size_t(x)) * 4];
                int& bound = (x + y) % 2 ? darkest : brightest;
                bound = (x + y) % 2 ? std::min(bound, red) : std::max(bound, red);
            }
        }
        EXPECT_GT(darkest, brightest + 60)
            << "light squares from " << darkest << ", dark squares up to " << brightest;

        display.cycleScreenTexture(); // the blur, a quarter of the size each way
        fill(display.mPingPongTex[1], display.blurSize(), [](int, int) { return glm::vec3(0.5f); });
        display.measureLuminance();
        display.composite();
        const std::vector<unsigned char> blur = picture();
        for (std::size_t i = 0; i < blur.size(); i += 4) {
            ASSERT_GT(blur[i], 60) << "pixel " << i / 4;
        }
        display.cycleScreenTexture();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(DisplayTest, ResizeRebuildsAtTheNewSizeAndReturnsToTheSceneColour) {
    Config::system.width = 64;
    Config::system.height = 48;
    Display display;
    ConsoleCapture console;
    display.cycleScreenTexture();
    EXPECT_EQ(display.mScreenTexture, display.mPingPongTex[1]);
    display.cycleScreenTexture();
    EXPECT_EQ(display.mScreenTexture, display.mColorTex[0]);
    display.cycleScreenTexture();
    EXPECT_EQ(console.out(), "Screen texture: mPingPongTex[1]\nScreen texture: mColorTex[0]\n"
                             "Screen texture: mPingPongTex[1]\n");

    display.getWindow()->setSize(sf::Vector2u(90, 70));
    Config::system.width = 90;
    Config::system.height = 70;
    display.recreateFramebuffers();
    EXPECT_EQ(display.mScreenTexture, display.mColorTex[0]);
    EXPECT_EQ(textureInfo(display.mColorTex[0]).width, 90);
    const sf::Vector2u size = display.getWindow()->getSize();
    EXPECT_EQ(display.mCenter, sf::Vector2i(int(size.x / 2), int(size.y / 2)));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 90);
    EXPECT_EQ(viewport[3], 70);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DisplayTest, TogglesPrintTheirNewStateAndTheSceneBindAppliesThePolygonMode) {
    Config::system.width = 64;
    Config::system.height = 48;
    Display display;
    ConsoleCapture console;
    GLint mode[2] = {};
    for (GLenum expected : {GLenum(GL_LINE), GLenum(GL_FILL)}) {
        display.togglePolygonMode();
        display.bindScene();
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(GLenum(mode[0]), expected);
    }
    Config::system.postProcessing = true;
    display.togglePostProcessing();
    EXPECT_FALSE(Config::system.postProcessing);
    display.togglePostProcessing();
    EXPECT_EQ(console.out(), "GL_FRONT_AND_BACK: GL_LINE\nGL_FRONT_AND_BACK: GL_FILL\n"
                             "Bloom, HDR, Tone mapping off\nBloom, HDR, Tone mapping on\n");
    // While the overlay's help is shown the rendering toggles also show there; the debugging
    // view of the screen texture stays on the console.
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    overlay.mHelpVisible = true;
    display.cycleMultisampling();
    ASSERT_EQ(overlay.mTexts.count("debug"), 1u);
    EXPECT_EQ(overlay.mTexts.at("debug").text, "MSAA Samples: 1 (off)");
    display.cycleScreenTexture();
    EXPECT_EQ(overlay.mTexts.at("debug").text, "MSAA Samples: 1 (off)");
    overlay.mHelpVisible = false;
    overlay.mTexts.clear();
    // The full-screen passes draw filled whatever the scene's mode.
    display.togglePolygonMode();
    display.bindScene();
    display.blur();
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    display.bindScene();
    display.bindLuminance();
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(DisplayBlurTapsTest, TapsCoverTheFootprintAndAreWrittenOutUpToEightTexels) {
    struct Case {
        sf::Vector2i source, target, taps;
        const char* define;
    };
    const Case cases[] = {
        {{1280, 720}, {320, 180}, {2, 2}, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        // A footprint just over four texels needs a third tap.
        {{1366, 768}, {341, 192}, {3, 2}, "#define FOOTPRINT_TAPS ivec2(3, 2)\n"},
        {{1280, 720}, {426, 240}, {2, 2}, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        {{1280, 720}, {640, 360}, {1, 1}, "#define FOOTPRINT_TAPS ivec2(1, 1)\n"},
        {{320, 180}, {320, 180}, {1, 1}, "#define FOOTPRINT_TAPS ivec2(1, 1)\n"},
        {{1280, 720}, {160, 90}, {4, 4}, "#define FOOTPRINT_TAPS ivec2(4, 4)\n"},
        // Beyond eight texels the program counts its taps per pixel.
        {{1280, 720}, {142, 80}, {5, 5}, ""},
        {{1280, 8}, {160, 8}, {4, 1}, "#define FOOTPRINT_TAPS ivec2(4, 1)\n"},
        {{3, 3}, {1, 1}, {2, 2}, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        {{0, -4}, {0, 0}, {1, 1}, "#define FOOTPRINT_TAPS ivec2(1, 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.x << " x " << c.source.y << " to " << c.target.x
                                        << " x " << c.target.y);
        EXPECT_EQ(Display::footprintTaps(c.source, c.target), c.taps);
        EXPECT_EQ(Display::footprintDefine(c.taps), c.define);
    }
}

// The bright part as the scene leaves it: dark, with small bright spots, in 16-bit floats.
std::vector<float> brightPart(int width, int height) {
    std::vector<float> pixels(std::size_t(width) * std::size_t(height) * 3);
    unsigned state = 12345u;
    for (float& value : pixels) {
        state = state * 1103515245u + 12345u;
        const unsigned draw = (state >> 16) % 100u;
        value = draw < 15 ? float(draw) * 0.25f : float(draw % 8) * 0.01f;
    }
    return pixels;
}

std::vector<float> blurred(Display& display) {
    display.blur();
    const sf::Vector2i size = display.blurSize();
    std::vector<float> pixels(std::size_t(size.x) * std::size_t(size.y) * 3);
    glBindTexture(GL_TEXTURE_2D, display.mPingPongTex[1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return a.size() == b.size() ? largest : 1e9f;
}

// The blur with its taps written out (what the game draws) against the file's loops counted per
// pixel (what a file without the define draws), on small targets where the per-pixel count is
// exact: factors that take one to five taps per axis, sizes the factor does not divide, several
// pass pairs. A picture that differs by more than 1/255 anywhere fails.
TEST_F(DisplayTest, BlurWithWrittenOutTapsDrawsWhatThePerPixelLoopsDraw) {
    struct Case {
        int width, height, factor, amount;
        const char* define; // of the first pass
    };
    const Case cases[] = {
        {32, 24, 4, 2, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        {30, 18, 4, 1, "#define FOOTPRINT_TAPS ivec2(3, 3)\n"},
        {32, 24, 4, 3, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        {33, 20, 3, 2, "#define FOOTPRINT_TAPS ivec2(2, 2)\n"},
        {32, 24, 2, 1, "#define FOOTPRINT_TAPS ivec2(1, 1)\n"},
        {24, 16, 1, 2, "#define FOOTPRINT_TAPS ivec2(1, 1)\n"},
        {48, 32, 8, 1, "#define FOOTPRINT_TAPS ivec2(4, 4)\n"},
        {40, 30, 10, 1, ""},
    };
    Config::system.width = 48;
    Config::system.height = 32;
    Config::system.postProcessing = true;
    Display display;
    const auto perPixel = std::make_shared<Shader>("shader/blur_hor.vert", "shader/blur_hor.frag");
    ASSERT_TRUE(perPixel->isLinked());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " factor " << c.factor
                                        << " amount " << c.amount);
        Config::system.width = c.width;
        Config::system.height = c.height;
        Config::system.blurFactor = c.factor;
        Config::system.blurAmount = c.amount;
        display.recreateFramebuffers();
        ASSERT_TRUE(display.hasPostTargets());
        EXPECT_EQ(display.mReducingBlurShader->mFragmentDefines, c.define);
        EXPECT_EQ(display.mBlurShaders[0]->mFragmentDefines,
                  "#define FOOTPRINT_TAPS ivec2(1, 1)\n");
        const std::vector<float> scene = brightPart(c.width, c.height);
        glBindTexture(GL_TEXTURE_2D, display.mColorTex[1]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.width, c.height, GL_RGB, GL_FLOAT, scene.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        const std::vector<float> written = blurred(display);
        const auto reducing = display.mReducingBlurShader;
        const auto sameSize = display.mBlurShaders[0];
        display.mReducingBlurShader = perPixel;
        display.mBlurShaders[0] = perPixel;
        const std::vector<float> counted = blurred(display);
        EXPECT_LE(largestDifference(written, counted), 1.0f / 255.0f);
        // The file reads the define: a reduction given one tap too few draws another picture.
        if (c.factor >= 3 && c.factor <= 8) {
            const sf::Vector2i taps =
                Display::footprintTaps(display.targetSize(), display.blurSize());
            display.mReducingBlurShader =
                std::make_shared<Shader>("shader/blur_hor.vert", "shader/blur_hor.frag",
                                         Display::footprintDefine(taps - sf::Vector2i(1, 1)));
            EXPECT_GT(largestDifference(blurred(display), counted), 0.01f);
        }
        display.mReducingBlurShader = reducing;
        display.mBlurShaders[0] = sameSize;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A player's own horizontal blur, which knows nothing of the taps the game defines and starts with
// a comment, builds and draws: the define goes after its #version line.
TEST_F(DisplayTest, AnEditedBlurThatIgnoresTheTapsStillBuildsAndDraws) {
    std::filesystem::remove(dir.path() / "shader");
    std::filesystem::copy(sourceDir() / "shader", dir.path() / "shader");
    dir.write("shader/blur_hor.frag",
              "// my own: no blur across\n"
              "#version 400\n"
              "in vec2 uv;\n"
              "uniform sampler2D image;\n"
              "out vec4 color;\n"
              "void main() { color = vec4(texture(image, uv).rgb, 1.0); }\n");
    Config::system.width = 32;
    Config::system.height = 24;
    Config::system.postProcessing = true;
    ConsoleCapture console;
    Display display;
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(display.hasPostTargets());
    EXPECT_TRUE(display.mReducingBlurShader->isLinked());
    EXPECT_TRUE(display.mBlurShaders[0]->isLinked());
    display.bindScene();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    display.resolveScene();
    display.blur();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(DisplayDeathTest, FailedLoaderReportsWaitsForAKeyAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::istringstream key("\n");
    EXPECT_EXIT(Display::loaderFailed("Missing GL version", key), ::testing::ExitedWithCode(1),
                "^Could not initialize GLEW: Missing GL version\n$");
}

} // namespace
