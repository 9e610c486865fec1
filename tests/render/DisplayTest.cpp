#include "render/Display.h"
#include "config/Config.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <SFML/Window.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::instance().mMessages.clear();
        Log::instance().mErrors.clear();
        Config::system.vsync = false;
        // As in the committed config.json, within what the reference driver allows.
        Config::system.msaaSamples = 4;
        Config::system.msaaSamplesMax = 4;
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
    EXPECT_GE(display.mMaxSamples, 1);
    EXPECT_GE(display.mMaxAnisotropy, 1);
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
                  anisotropy + ", using " + anisotropy + "\n");
    EXPECT_EQ(Config::system.msaaSamples, display.mMaxSamples);
    EXPECT_EQ(Config::system.msaaSamplesMax, 1);
    EXPECT_EQ(Config::system.anisotropy, display.mMaxAnisotropy);
    EXPECT_EQ(Config::system.anisotropyMax, display.mMaxAnisotropy);

    GLint samplesLimit = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samplesLimit);
    EXPECT_EQ(display.mMaxSamples, samplesLimit);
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

TEST(DisplayDeathTest, FailedLoaderReportsWaitsForAKeyAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::istringstream key("\n");
    EXPECT_EXIT(Display::loaderFailed("Missing GL version", key), ::testing::ExitedWithCode(1),
                "^Could not initialize GLEW: Missing GL version\n$");
}

} // namespace
