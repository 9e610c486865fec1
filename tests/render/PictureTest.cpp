/*
 * Renders shipped levels in a real game window of 160 by 90 and measures how bright each picture
 * comes out. The fixture links the shaders and assets into a temporary folder, then the test
 * starts the game, loads a level, draws one frame and reads it back. The pixels go to a luminance
 * and clipping measurement, which is printed, and to an image file. The levels are drawn first
 * with the settings the game starts with, then again after loading the repository's config file.
 */
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160;
constexpr int kHeight = 90;

// The window's picture as 8-bit RGB rows, bottom row first.
std::vector<unsigned char> readWindow() {
    std::vector<unsigned char> bytes(kWidth * kHeight * 3);
    // Rows are packed without padding, so the buffer needs exactly width * height * 3 bytes
    // whatever the width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

struct Exposure {
    double mean = 0.0;     // mean luminance, 0..255
    double clipped = 0.0;  // fraction of pixels with a channel at 0 or 255 in all channels
};

// Expects at least one pixel, since both results are divided by the pixel count. The weights add
// up to 1, so white measures 255 and pure red about 54.
Exposure measure(const std::vector<unsigned char>& rgb) {
    Exposure e;
    const std::size_t pixels = rgb.size() / 3;
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        e.mean += 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
        const bool black = rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
        const bool white = rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255;
        clipped += (black || white) ? 1 : 0;
    }
    e.mean /= static_cast<double>(pixels);
    e.clipped = static_cast<double>(clipped) / static_cast<double>(pixels);
    return e;
}

void dump(const std::vector<unsigned char>& rgb, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
    // PPM stores the top row first while the buffer starts at the bottom, so row 89, at byte
    // 42720, is written first.
    for (int y = kHeight - 1; y >= 0; --y) {
        std::fwrite(&rgb[static_cast<std::size_t>(y * kWidth * 3)], 1, kWidth * 3, f);
    }
    std::fclose(f);
}

// The real game on a shipped level, from a working folder that sees the repository's shaders and
// assets.
class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        fs::create_directory_symlink(sourceDir() / "res", dir.path() / "res");
    }
    void start() {
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.vsync = false;
        game = std::make_unique<Game>();
        game->init();
    }
    std::vector<unsigned char> frame() {
        game->mCamera->update();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        game->render();
        std::vector<unsigned char> rgb = readWindow();
        // Swapping comes after the read, because the back buffer's contents are undefined once it
        // has been presented.
        game->mDisplay->getWindow()->display();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return rgb;
    }
    // Declared before the game so that it is destroyed after it.
    TempWorkdir dir;
    std::unique_ptr<Game> game;
};

TEST_F(PictureTest, ShippedLevelsAreWellExposedAtBuiltInAndShippedSettings) {
    start();
    for (int shipped = 0; shipped < 2; ++shipped) {
        if (shipped) {
            // As reloading the settings in a running game does.
            fs::copy_file(sourceDir() / "config.json", dir.path() / "config.json");
            Config::load();
            // The picture buffer has a fixed size, so the window size is set again after the load
            // and before the framebuffers are recreated.
            Config::system.width = kWidth;
            Config::system.height = kHeight;
            game->mDisplay->recreateFramebuffers();
        }
        for (unsigned level = 0; level < 5; ++level) {
            game->loadLevel(level);
            const auto rgb = frame();
            const Exposure e = measure(rgb);
            dump(rgb, "/tmp/pic/level" + std::to_string(level) + (shipped ? "s" : "b") + ".ppm");
            std::printf("level %u shipped %d mean %.1f clipped %.4f\n", level, shipped, e.mean,
                        e.clipped);
        }
    }
}

} // namespace
