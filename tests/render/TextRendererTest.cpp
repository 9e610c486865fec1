#include "render/TextRenderer.h"

#include "config/Config.h"
#include "core/FrameStatistics.h"
#include "scene/GameObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/HelpText.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/Window.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kFontSize = 16;

// Coverage of one picture: one byte per pixel, bottom row first.
struct Picture {
    int width = kWidth;
    int height = kHeight;
    std::vector<int> values = std::vector<int>(size_t(kWidth * kHeight), 0);
    int& at(int x, int y) { return values[size_t(y * width + x)]; }
    int count() const {
        return int(std::count_if(values.begin(), values.end(), [](int v) { return v > 0; }));
    }
};

// The overlay drawn into an 8-bit offscreen picture of kWidth x kHeight, from the game's shader
// files and the generated font, at a small font size. Each test starts with an empty HUD.
class TextRendererTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        Config::paths.font = (sourceDir() / "res/fonts/Lato-Regular.ttf").string();
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.fontSize = kFontSize;
        Config::system.textPosition = glm::vec2(8.0f, 8.0f);

        glGenTextures(1, &mColor);
        glBindTexture(GL_TEXTURE_2D, mColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // Rebuilt in this context at this font size by the first draw.
        overlay().releaseGl();
        overlay().mTexts.clear();
        overlay().mHelpVisible = false;
        overlay().updateProjection();
        {
            ConsoleCapture quiet; // "Font loaded"
            overlay().render();
        }
        ASSERT_FALSE(overlay().mGlyphs.empty());
    }
    void TearDown() override {
        overlay().mTexts.clear();
        overlay().mHelpVisible = false;
        overlay().releaseGl(); // the next user's settings may differ
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColor);
    }

    static TextRenderer& overlay() { return TextRenderer::instance(); }

    // Clears the picture, draws the overlay's frame and reads back the red channel.
    Picture frame() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay().render();
        return read();
    }
    Picture read() {
        std::vector<unsigned char> bytes(size_t(kWidth * kHeight * 4));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        Picture picture;
        for (size_t i = 0; i < picture.values.size(); ++i) {
            picture.values[i] = bytes[i * 4];
        }
        return picture;
    }

    // What `text` with its pen at `pen` must look like: each glyph's bitmap (read back from its
    // texture) placed by its bearing, size and advance, blended over the picture as white.
    static void expectText(Picture& picture, const std::string& text, glm::vec2 pen) {
        for (const char c : text) {
            const TextRenderer::Glyph& glyph = overlay().mGlyphs[static_cast<unsigned char>(c)];
            const int w = glyph.size.x;
            const int h = glyph.size.y;
            if (w > 0 && h > 0) {
                std::vector<unsigned char> bitmap(size_t(w * h));
                glBindTexture(GL_TEXTURE_2D, glyph.texture.get());
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
                glPixelStorei(GL_PACK_ALIGNMENT, 4);
                glBindTexture(GL_TEXTURE_2D, 0);
                const int left = int(pen.x) + glyph.bearing.x;
                const int top = int(pen.y) + glyph.bearing.y; // one above the first row
                for (int row = 0; row < h; ++row) {
                    for (int col = 0; col < w; ++col) {
                        const int x = left + col;
                        const int y = top - 1 - row;
                        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
                            continue;
                        }
                        const int a = bitmap[size_t(row * w + col)];
                        int& v = picture.at(x, y);
                        v = a + v * (255 - a) / 255;
                    }
                }
            }
            pen.x += float(glyph.advance / 64);
        }
    }

    // The box the glyphs of `text` cover with the pen at `pen`: left, bottom, right, top.
    static glm::vec4 inkBox(const std::string& text, glm::vec2 pen) {
        glm::vec4 box(pen.x, pen.y, pen.x, pen.y);
        bool any = false;
        for (const char c : text) {
            const TextRenderer::Glyph& glyph = overlay().mGlyphs[static_cast<unsigned char>(c)];
            if (glyph.size.x > 0 && glyph.size.y > 0) {
                const glm::vec4 g(
                    pen.x + float(glyph.bearing.x), pen.y - float(glyph.size.y - glyph.bearing.y),
                    pen.x + float(glyph.bearing.x + glyph.size.x), pen.y + float(glyph.bearing.y));
                box = any ? glm::vec4(std::min(box.x, g.x), std::min(box.y, g.y),
                                      std::max(box.z, g.z), std::max(box.w, g.w))
                          : g;
                any = true;
            }
            pen.x += float(glyph.advance / 64);
        }
        return box;
    }

    // Every pixel within 3 levels of the expected coverage (the rasteriser's rounding).
    static void expectPicture(const Picture& actual, const Picture& expected) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int a = actual.values[size_t(y * kWidth + x)];
                const int e = expected.values[size_t(y * kWidth + x)];
                if (std::abs(a - e) > 3 && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << a << ", expected "
                                  << e;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    TempWorkdir dir;
    GLuint mColor = 0;
    GLuint mFramebuffer = 0;
};

TEST_F(TextRendererTest, ALineDrawsItsGlyphsWhereTheirMetricsPlaceThemAndNothingElse) {
    const std::string text = "Hg, jQ 7!";
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay().renderText(text, glm::vec2(20.0f, 40.0f), 1.0f);
    const Picture actual = read();

    Picture expected;
    expectText(expected, text, glm::vec2(20.0f, 40.0f));
    expectPicture(actual, expected);
    EXPECT_GT(actual.count(), 100);

    // The ink stays inside the box of the metrics: from the first bearing to the last glyph's
    // right edge, from the deepest descent to the highest ascent.
    int right = 20;
    int pen = 20;
    int top = 40;
    int bottom = 40;
    for (const char c : text) {
        const TextRenderer::Glyph& glyph = overlay().mGlyphs[static_cast<unsigned char>(c)];
        if (glyph.size.x > 0) {
            right = std::max(right, pen + glyph.bearing.x + glyph.size.x);
            top = std::max(top, 40 + glyph.bearing.y);
            bottom = std::min(bottom, 40 - (glyph.size.y - glyph.bearing.y));
        }
        pen += int(glyph.advance / 64);
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (x < 20 + overlay().mGlyphs['H'].bearing.x || x >= right || y < bottom || y >= top) {
                ASSERT_EQ(actual.values[size_t(y * kWidth + x)], 0) << x << ", " << y;
            }
        }
    }
}

TEST_F(TextRendererTest, CapitalsStandOnTheBaselineAndDescendersReachBelowIt) {
    // Known from the letters' shapes, not from the renderer's metrics: a wrong top bearing moves
    // every glyph off its baseline.
    struct Case {
        const char* text;
        bool descends;
    };
    for (const Case& c :
         {Case{"H", false}, Case{"E", false}, Case{"x", false}, Case{"p", true}, Case{"g", true}}) {
        SCOPED_TRACE(c.text);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay().renderText(c.text, glm::vec2(20.0f, 40.0f), 1.0f);
        Picture picture = read();
        int lowest = kHeight, highest = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (picture.at(x, y) > 64) {
                    lowest = std::min(lowest, y);
                    highest = std::max(highest, y);
                }
            }
        }
        if (c.descends) {
            EXPECT_LT(lowest, 40 - kFontSize / 8);
        } else {
            EXPECT_EQ(lowest, 40); // the baseline is the first row above the pen's y
        }
        EXPECT_GT(highest, 40 + kFontSize / 4);
        EXPECT_LT(highest, 40 + kFontSize);
    }
}

TEST_F(TextRendererTest, TheHudDrawsEachLineAtItsPlaceAndARedrawFollowsTheTime) {
    overlay().setLevelName("Moon Garden");
    overlay().setLevelTime(1.0f);
    Picture expected;
    expectText(expected, "Level: Moon Garden", {8.0f, 8.0f});
    expectText(expected, "Time: 1.00 s", {8.0f, 8.0f + 2 * kFontSize});
    expectPicture(frame(), expected);

    overlay().setLevelTime(27.5f);
    Picture later;
    expectText(later, "Level: Moon Garden", {8.0f, 8.0f});
    expectText(later, "Time: 27.50 s", {8.0f, 8.0f + 2 * kFontSize});
    const Picture redrawn = frame();
    expectPicture(redrawn, later);
    EXPECT_NE(redrawn.values, expected.values);
}

TEST_F(TextRendererTest, ThePausedLineIsCentredAndFollowsAResize) {
    overlay().setLevelName("A");
    overlay().setPaused("Paused");
    const TextRenderer::TextLine& paused = overlay().mTexts.at("paused");
    EXPECT_TRUE(paused.centered);
    EXPECT_EQ(paused.size, overlay().measure("Paused"));
    EXPECT_GT(paused.size.x, 0);

    const auto centredPen = [&](int width, int height) {
        return glm::vec2(float(width / 2 - paused.size.x / 2),
                         float(height / 2 - paused.size.y / 2));
    };
    Picture expected;
    expectText(expected, "Level: A", {8.0f, 8.0f});
    expectText(expected, "Paused", centredPen(kWidth, kHeight));
    const Picture actual = frame();
    expectPicture(actual, expected);

    // The ink's margins to the left and right edges differ by no more than the bearings do.
    int minX = kWidth;
    int maxX = 0;
    for (int y = kHeight / 4; y < kHeight; ++y) { // above the level name
        for (int x = 0; x < kWidth; ++x) {
            if (actual.values[size_t(y * kWidth + x)] > 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    EXPECT_LE(std::abs(minX - (kWidth - 1 - maxX)), 4) << minX << " to " << maxX;

    // A smaller window: the centred line moves with it, the level name keeps its place.
    Config::system.width = 300;
    Config::system.height = 200;
    overlay().updateProjection();
    glViewport(0, 0, 300, 200);
    Picture resized;
    expectText(resized, "Level: A", {8.0f, 8.0f});
    expectText(resized, "Paused", centredPen(300, 200));
    expectPicture(frame(), resized);
}

// Paused during a fall: "Paused" in the middle, "Fell off!" under it, whatever the font's size or
// the window's.
TEST_F(TextRendererTest, TheFallMessageAndThePausedLineNeverOverlap) {
    overlay().setLevelName("A");
    overlay().setPaused("Paused");
    overlay().setMessage("Fell off!");
    const auto& lines = overlay().mTexts;
    Picture expected;
    expectText(expected, "Level: A", {8.0f, 8.0f});
    expectText(expected, "Paused", overlay().centredPen(lines.at("paused")));
    expectText(expected, "Fell off!", overlay().centredPen(lines.at("message")));
    expectPicture(frame(), expected);

    for (const int size : {8, 12, 16, 24, 36, 48, 72}) {
        Config::system.fontSize = size;
        overlay().releaseGl();
        {
            ConsoleCapture quiet; // "Font loaded"
            frame();              // the glyphs at this size; both lines measured again
        }
        for (const glm::ivec2 window : {glm::ivec2(kWidth, kHeight), glm::ivec2(320, 240),
                                        glm::ivec2(1280, 720), glm::ivec2(1921, 1081)}) {
            SCOPED_TRACE(testing::Message()
                         << "font " << size << ", window " << window.x << " x " << window.y);
            Config::system.width = window.x;
            Config::system.height = window.y;
            const glm::vec4 paused = inkBox("Paused", overlay().centredPen(lines.at("paused")));
            const glm::vec4 message =
                inkBox("Fell off!", overlay().centredPen(lines.at("message")));
            EXPECT_LT(message.w, paused.y) << "the message's top under the bottom of \"Paused\"";
            // "Paused" keeps its place in the middle: its measured box centred.
            EXPECT_EQ(overlay().centredPen(lines.at("paused")),
                      glm::vec2(float(window.x / 2 - lines.at("paused").size.x / 2),
                                float(window.y / 2 - lines.at("paused").size.y / 2)));
            // Centred across, as "Paused" is.
            EXPECT_LE(std::abs((message.x + message.z) - float(window.x)), float(size) / 4);
        }
        Config::system.width = kWidth;
        Config::system.height = kHeight;
    }
}

// The game's HUD at two common window sizes: every piece where it belongs, inside the window,
// none over another, and nothing drawn outside the pieces.
TEST_F(TextRendererTest, TheGameHudPlacesEveryPieceApartInsideTheWindow) {
    Config::system.gameHud = true;
    Config::system.fontSize = 24;
    overlay().releaseGl();
    overlay().setLevelName("Gentle Bend", 3);
    overlay().setJewels(2, 5);
    overlay().setLevelTime(123.45f);
    overlay().mTexts.at("levelTime").text += " - New record!";
    overlay().setRecordTime(98.76f);
    overlay().setParTime(30.0f, 25.0f);
    overlay().setPaused("Paused");
    overlay().setMessage("Fell off!");
    overlay().setReplay(4);
    overlay().setGhost("Ghost off");
    overlay().setDebug("MSAA Samples: 4");
    overlay().setPowerUp("Super jump");
    overlay().setCheckpoint();
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"levelName", "Level: Gentle Bend"},
        {"jewelIcon", ""},
        {"jewels", "2/5"},
        {"powerUp", "Power-up: Super jump"},
        {"levelTime", "123.45 s"},
        {"recordTime", "Record: 98.76 s"},
        {"par", "Par: 30.00 s"},
        {"gold", "Gold: 25.00 s"},
        {"paused", "Paused"},
        {"message", "Fell off!"},
        {"checkpoint", "Checkpoint"},
        {"verdict", "New record!"},
        {"replay", "Replay 4x"},
        {"ghost", "Ghost off"},
        {"debug", "MSAA Samples: 4"}};

    for (const glm::ivec2 window : {glm::ivec2(1280, 720), glm::ivec2(800, 600)}) {
        SCOPED_TRACE(testing::Message() << "window " << window.x << " x " << window.y);
        Config::system.width = window.x;
        Config::system.height = window.y;
        GLuint color = 0;
        GLuint framebuffer = 0;
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, window.x, window.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glViewport(0, 0, window.x, window.y);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            ConsoleCapture quiet; // "Font loaded"
            overlay().updateProjection();
            overlay().render();
        }
        std::vector<unsigned char> bytes(size_t(window.x * window.y * 4));
        glReadPixels(0, 0, window.x, window.y, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        const auto lit = [&](int x, int y) { return bytes[size_t((y * window.x + x) * 4)] > 0; };

        std::array<TextRenderer::HudPiece, TextRenderer::kMaxHudPieces> pieces;
        const std::size_t count = overlay().gameHudLayout(pieces);
        ASSERT_EQ(count, shown.size());
        for (std::size_t i = 0; i < count; ++i) {
            const TextRenderer::HudPiece& piece = pieces[i];
            SCOPED_TRACE(piece.what);
            EXPECT_EQ(piece.what, shown[i].first);
            EXPECT_EQ(std::string(piece.text), shown[i].second);
            EXPECT_GE(piece.box.x, 0.0f);
            EXPECT_GE(piece.box.y, 0.0f);
            EXPECT_LE(piece.box.z, float(window.x));
            EXPECT_LE(piece.box.w, float(window.y));
            for (std::size_t j = 0; j < i; ++j) {
                const glm::vec4& a = piece.box;
                const glm::vec4& b = pieces[j].box;
                EXPECT_TRUE(a.z <= b.x || b.z <= a.x || a.w <= b.y || b.w <= a.y)
                    << "over " << pieces[j].what;
            }
            int ink = 0;
            for (int y = int(piece.box.y); y < int(std::ceil(piece.box.w)); ++y) {
                for (int x = int(piece.box.x); x < int(std::ceil(piece.box.z)); ++x) {
                    ink += lit(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 0) << "drawn in its box";
        }
        // Nothing outside the pieces (a pixel of slack for the glyphs' edges).
        int stray = 0;
        for (int y = 0; y < window.y; ++y) {
            for (int x = 0; x < window.x; ++x) {
                if (!lit(x, y)) {
                    continue;
                }
                const bool inside =
                    std::any_of(pieces.begin(), pieces.begin() + long(count),
                                [&](const TextRenderer::HudPiece& piece) {
                                    return x >= piece.box.x - 2 && x < piece.box.z + 2 &&
                                           y >= piece.box.y - 2 && y < piece.box.w + 2;
                                });
                stray += inside ? 0 : 1;
            }
        }
        EXPECT_EQ(stray, 0);

        // The time large and centred at the bottom, the record right of it, the par over the
        // gold time left of it.
        const glm::vec4 time = pieces[4].box;
        EXPECT_GE(time.w - time.y, 1.8f * (pieces[5].box.w - pieces[5].box.y))
            << "twice the record's size";
        EXPECT_NEAR((time.x + time.z) / 2.0f, float(window.x) / 2.0f, 2.0f);
        EXPECT_LT(time.w, float(window.y) / 4.0f);
        EXPECT_GT(pieces[5].box.x, time.z);
        EXPECT_LT(pieces[6].box.z, time.x);
        EXPECT_LT(pieces[7].box.z, time.x);
        EXPECT_GT(pieces[6].box.y, pieces[7].box.w);
        // The level at the top left, the jewel's picture and count and the power-up under it.
        EXPECT_GT(pieces[0].box.y, float(window.y) * 3.0f / 4.0f);
        EXPECT_LT(pieces[1].box.z, pieces[2].box.x);
        EXPECT_LT(pieces[1].box.w, pieces[0].box.y);
        EXPECT_LT(pieces[3].box.w, pieces[1].box.y);
        // The status lines one under another, in the window's middle.
        for (std::size_t i = 9; i <= 13; ++i) {
            EXPECT_LT(pieces[i].box.w, pieces[i - 1].box.y) << pieces[i].what;
            EXPECT_NEAR((pieces[i].box.x + pieces[i].box.z) / 2.0f, float(window.x) / 2.0f, 2.0f);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &color);
    }
    // A window too small to hold the pieces apart shows the plain rows.
    for (const glm::ivec2 window : {glm::ivec2(320, 240), glm::ivec2(1280, 200)}) {
        Config::system.width = window.x;
        Config::system.height = window.y;
        EXPECT_FALSE(overlay().gameHudFits()) << window.x << " x " << window.y;
    }
    Config::system.gameHud = false;
    Config::system.width = kWidth;
    Config::system.height = kHeight;
    glViewport(0, 0, kWidth, kHeight);
    overlay().updateProjection();
}

TEST_F(TextRendererTest, HelpShowsItsLinesAndTheDebugLineInsteadOfTheHud) {
    overlay().setLevelName("Hidden");
    overlay().setPaused("Paused");
    overlay().setDebug("View frustum culling off");
    overlay().mHelpVisible = true;

    // Ten lines with the built-in settings, eleven with the extended HUD.
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        Config::system.extendedHud = extended;
        ASSERT_EQ(overlay().helpLines().size(), extended ? 11u : 10u);
        Picture expected;
        for (const TextRenderer::TextLine& help : overlay().helpLines()) {
            expectText(expected, help.text, help.position);
        }
        expectText(expected, "View frustum culling off", overlay().mTexts.at("debug").position);
        expectPicture(frame(), expected);
    }
    Config::system.extendedHud = false;

    // Help off, as F1 leaves it: the HUD again, without the debug line.
    overlay().mHelpVisible = false;
    overlay().clearDebug();
    Picture hud;
    expectText(hud, "Level: Hidden", {8.0f, 8.0f});
    const TextRenderer::TextLine& paused = overlay().mTexts.at("paused");
    expectText(hud, "Paused",
               {float(kWidth / 2 - paused.size.x / 2), float(kHeight / 2 - paused.size.y / 2)});
    expectPicture(frame(), hud);
}

TEST_F(TextRendererTest, TextOutputOffDrawsNothingHelpIncluded) {
    overlay().setLevelName("Quiet");
    Config::system.textOutput = false;
    EXPECT_EQ(frame().count(), 0);
    overlay().mHelpVisible = true;
    EXPECT_EQ(frame().count(), 0);
    overlay().renderText("Direct", {10.0f, 10.0f}, 1.0f);
    EXPECT_EQ(read().count(), 0);
}

TEST_F(TextRendererTest, CharactersOutsideAsciiDrawNothingAndDoNotAdvance) {
    overlay().setLevelName("A\xC3\xA9"
                           "B");
    const Picture accented = frame();
    overlay().setLevelName("AB");
    expectPicture(accented, frame());
    EXPECT_EQ(overlay().mGlyphs[0xC3].advance, 0u);
}

TEST_F(TextRendererTest, AMissingFontDrawsNothingAndIsReportedOnce) {
    Config::paths.font = "fonts/none-such.ttf";
    overlay().releaseGl();
    overlay().setLevelName("Nothing");
    ConsoleCapture console;
    EXPECT_EQ(frame().count(), 0);
    overlay().releaseGl();
    EXPECT_EQ(frame().count(), 0);
    EXPECT_EQ(console.err(), "Error: FreeType: Could not load font:fonts/none-such.ttf\n");
    EXPECT_EQ(console.out(), "");
}

TEST_F(TextRendererTest, AFontSizeOutOfRangeIsClampedAndSaidOnce) {
    Config::system.fontSize = 0;
    overlay().releaseGl();
    ConsoleCapture console;
    overlay().setLevelName("Tiny");
    frame();
    EXPECT_EQ(console.err(), "Error: FreeType: Font size out of range (1 to 512): 0\n");
    EXPECT_EQ(overlay().mGlyphs.size(), 128u) << "loaded at size 1";
    EXPECT_LE(overlay().mGlyphs['H'].size.y, 2);
}

TEST_F(TextRendererTest, DrawingInAnotherContextBuildsObjectsThere) {
    overlay().setLevelName("Context");
    Picture expected;
    expectText(expected, "Level: Context", {8.0f, 8.0f});
    expectPicture(frame(), expected);
    {
        // Vertex arrays are not shared between contexts: this one needs its own.
        sf::Context other(sf::ContextSettings(0, 0, 0, 4, 0), 1, 1);
        ConsoleCapture quiet; // "Font loaded"
        overlay().render();
        EXPECT_TRUE(glIsVertexArray(overlay().mVao.get()));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Back in the first context, whose objects the overlay gave up: built again, same picture.
    GlContext::window().setActive(true);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    ConsoleCapture quiet;
    expectPicture(frame(), expected);
}

// The texts and places of the HUD lines need no drawing.
TEST(TextRendererHudTest, LinesHaveTheirTextsAndKeepThePlaceOfTheirCreation) {
    TempWorkdir dir; // the built-in settings: text at (64, 64), font size 24
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    GameObject object;
    object.mName = "crate";
    object.setLocalPosition({1.0f, -2.5f, 0.126f});

    overlay.setLevelName("Moon Garden");
    overlay.setRecordTime(12.5f);
    overlay.setLevelTime(3.14159f);
    overlay.setHit({1.0f, -2.5f, 1000.004f});
    overlay.setSelection(object);
    overlay.setDebug("GL_TEXTURE_MAG_FILTER: GL_NEAREST");
    struct Expected {
        const char* key;
        const char* text;
        float y;
    };
    const Expected table[] = {{"levelName", "Level: Moon Garden", 64.0f},
                              {"recordTime", "Record: 12.50 s", 88.0f},
                              {"levelTime", "Time: 3.14 s", 112.0f},
                              {"hit", "Hit at: (1.00, -2.50, 1000.00)", 136.0f},
                              {"selection", "crate: (1.00, -2.50, 0.13)", 160.0f},
                              {"debug", "GL_TEXTURE_MAG_FILTER: GL_NEAREST", 448.0f}};
    for (const Expected& line : table) {
        ASSERT_EQ(overlay.mTexts.count(line.key), 1u) << line.key;
        const TextRenderer::TextLine& made = overlay.mTexts.at(line.key);
        EXPECT_EQ(made.text, line.text);
        EXPECT_EQ(made.position, glm::vec2(64.0f, line.y)) << line.key;
        EXPECT_FALSE(made.centered);
    }

    // Later settings change the text only.
    Config::system.textPosition = glm::vec2(5.0f, 5.0f);
    Config::system.fontSize = 10;
    overlay.setLevelTime(-1.0f);
    EXPECT_EQ(overlay.mTexts.at("levelTime").text, "Time: -1.00 s");
    EXPECT_EQ(overlay.mTexts.at("levelTime").position, glm::vec2(64.0f, 112.0f));

    overlay.clearDebug();
    overlay.clearSelection();
    overlay.clearHit();
    overlay.clearPaused(); // not there: nothing happens
    EXPECT_EQ(overlay.mTexts.size(), 3u);

    // Help: F10 at the bottom, F1 on top, one font size apart; the extended HUD puts the turning
    // keys under F10, from where F10 stood.
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        Config::system.extendedHud = extended;
        const std::vector<TextRenderer::TextLine>& help = overlay.helpLines();
        ASSERT_EQ(help.size(), extended ? 11u : 10u);
        const size_t f10 = extended ? 1 : 0;
        if (extended) {
            EXPECT_EQ(help.front().text, "Q / E: Turn left / right");
        }
        EXPECT_EQ(help[f10].text, "F10: Cycle MSAA qualities");
        EXPECT_EQ(help[f10 + 8].text, "F2: Performance output on/off");
        EXPECT_EQ(help.back().text, "F1: Display this help text");
        const float spacing = help[1].position.y - help[0].position.y;
        EXPECT_GT(spacing, 0.0f);
        for (size_t i = 0; i < help.size(); ++i) {
            EXPECT_EQ(help[i].position.y, help[0].position.y + float(i) * spacing);
        }
    }
    Config::system.extendedHud = false;
    overlay.mTexts.clear();
}

// The par shares the record's row: beside the record, or at the row's start on a level without
// one, where it would otherwise stand alone in the middle of the screen.
TEST(TextRendererHudTest, TheParStandsBesideTheRecordOrAtTheRowStartWithoutOne) {
    TempWorkdir dir; // the built-in settings: text at (64, 64), font size 24
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    const auto par = [&overlay]() { return overlay.mTexts.at("par").position; };
    overlay.setParTime(13.0f);
    EXPECT_EQ(overlay.mTexts.at("par").text, "Par: 13.00 s");
    EXPECT_EQ(par(), glm::vec2(64.0f, 88.0f)) << "no record yet";
    overlay.setRecordTime(12.5f); // a record set at the finish
    EXPECT_EQ(par(), glm::vec2(64.0f + 9.0f * 24.0f, 88.0f));
    overlay.clearRecordTime(); // the next level has none
    EXPECT_EQ(overlay.mTexts.count("recordTime"), 0u);
    EXPECT_EQ(par(), glm::vec2(64.0f, 88.0f));
    overlay.setRecordTime(20.0f);
    overlay.setParTime(0.0f);
    EXPECT_EQ(overlay.mTexts.count("par"), 0u) << "a level without a par";
    overlay.setParTime(8.0f);
    EXPECT_EQ(par(), glm::vec2(64.0f + 9.0f * 24.0f, 88.0f)) << "made beside a record";
    overlay.mTexts.clear();
}

TEST(TextRendererSetUpTest, HelpLinesStandOneFontSizeApartFromTheTextPositionUp) {
    // The overlay is made once per process and places its help lines then: a process of its
    // own makes one from known settings.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempWorkdir dir; // the built-in settings: text at (64, 64), font size 24
            TextRenderer& overlay = TextRenderer::instance();
            // Later settings move nothing: the help keeps the place of set-up time.
            Config::system.textPosition = glm::vec2(5.0f, 5.0f);
            Config::system.fontSize = 10;
            int wrong = 0;
            // F10 at y 64 up to F1 at y 280; with the extended HUD the turning keys at y 64 and
            // F1 at y 304.
            for (const bool extended : {false, true}) {
                Config::system.extendedHud = extended;
                const std::vector<TextRenderer::TextLine>& help = overlay.helpLines();
                const char* const first =
                    extended ? "Q / E: Turn left / right" : "F10: Cycle MSAA qualities";
                if (help.size() != (extended ? 11u : 10u) || help.front().text != first ||
                    help.back().text != std::string("F1: Display this help text")) {
                    std::fprintf(stderr, "%zu lines from %s\n", help.size(),
                                 help.front().text.c_str());
                    ++wrong;
                }
                for (size_t i = 0; i < help.size(); ++i) {
                    const glm::vec2 expected(64.0f, 64.0f + 24.0f * float(i));
                    if (help[i].position != expected) {
                        std::fprintf(stderr, "line %zu at (%g, %g)\n", i,
                                     double(help[i].position.x), double(help[i].position.y));
                        ++wrong;
                    }
                }
            }
            std::exit(wrong == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With the built-in settings the texts stand as the plain HUD has them; the extended HUD alone
// adds the level's number, the turning keys and the render scale.
TEST(TextRendererHudTest, OnlyTheExtendedHudAddsToThePlainTexts) {
    TempWorkdir dir; // the built-in settings
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    // The overlay's help holds the printed lines without the last line end.
    const auto lines = [](const std::string& printed) {
        return printed.substr(0, printed.size() - 1);
    };
    const auto levelName = [&overlay](unsigned number) {
        return [&overlay, number]() {
            overlay.setLevelName("First Roll", number);
            return overlay.mTexts.at("levelName").text;
        };
    };
    struct Case {
        const char* what;
        std::function<std::string()> text;
        std::string plain;
        std::string extended;
    };
    const Case cases[] = {
        {"the first level's line", levelName(1), "Level: First Roll", "Level 1: First Roll"},
        {"a level without a number", levelName(0), "Level: First Roll", "Level: First Roll"},
        {"the help F1 prints", &TextRenderer::helpText, lines(kHelpText), lines(kExtendedHelpText)},
        {"the statistics line", [] { return FrameStatistics::format(1.25f, 100, 1234, 0.5f); },
         "Frame time: 0.0125 = 80.00 FPS, triangles: 1234",
         "Frame time: 0.0125 = 80.00 FPS, triangles: 1234, render scale: 0.50"},
    };
    for (const bool extended : {false, true}) {
        Config::system.extendedHud = extended;
        for (const Case& c : cases) {
            EXPECT_EQ(c.text(), extended ? c.extended : c.plain) << c.what << ", " << extended;
        }
    }
    overlay.mTexts.clear();
}

TEST(TextRendererHudTest, AStatusShowsOnTheOverlayOnlyWhileHelpIsVisible) {
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    overlay.mHelpVisible = false;
    ConsoleCapture console;
    TextRenderer::reportStatus("Transparency off");
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);
    overlay.mHelpVisible = true;
    TextRenderer::reportStatus("Transparency on");
    EXPECT_EQ(overlay.mTexts.at("debug").text, "Transparency on");
    EXPECT_EQ(console.out(), "Transparency off\nTransparency on\n");
    overlay.mHelpVisible = false;
    overlay.mTexts.clear();
}

} // namespace
