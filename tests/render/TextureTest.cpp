/*
 * Tests the texture store end to end: a test writes a small image into a temporary directory,
 * loads it through Texture, then compares the returned GL name, the captured console text and the
 * state read back from OpenGL. The helpers at the top build good images, palettised ones and bare
 * PNG headers, and read texels and parameters back. The fixture empties the process-wide store
 * before and after a test, because cached names, filters and remembered errors would otherwise
 * carry over. Table-driven suites repeat one body over image formats, oversized headers and
 * anisotropy settings. Output is compared as whole text, so an extra or missing line fails a test
 * as much as a wrong one.
 */
#include "gl/Texture.h"
#include "config/Config.h"
#include "core/Log.h"
#include "gl/Image.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <FreeImage.h>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Three bytes in the order of GL_RGB with GL_UNSIGNED_BYTE, so readBack can let OpenGL write
// straight into a vector of these.
struct Rgb {
    BYTE r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Printed by GoogleTest when a comparison fails; the int casts are needed because a BYTE would be
// streamed as a character.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')';
}

// Pixels are given by FreeImage scan line (bottom row first), which is also OpenGL's row order.
using Pixels = std::vector<Rgb>;

// Takes over the bitmap and unloads it once it is saved, so a caller must not touch it afterwards.
// ASSERT_TRUE returns from the function it stands in, which is why this one returns void.
void save(FIBITMAP* bitmap, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.string().c_str(), 0));
    FreeImage_Unload(bitmap);
}

// Expects w * h pixels in `px`, row after row from the bottom. `bpp` is 24 or 32, as the pixel
// step below is bpp / 8 bytes.
void writeTrueColor(const std::filesystem::path& path, unsigned w, unsigned h, const Pixels& px,
                    unsigned bpp = 24) {
    FIBITMAP* bitmap = FreeImage_Allocate(int(w), int(h), int(bpp));
    for (unsigned y = 0; y < h; ++y) {
        // Each row is looked up afresh because FreeImage pads scan lines to a multiple of 4 bytes:
        // 3 pixels of 24 bits take 9 bytes but the next row starts 12 further on.
        BYTE* line = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < w; ++x) {
            BYTE* p = line + x * (bpp / 8);
            const Rgb& c = px[y * w + x];
            // The FI_RGBA_ constants give the byte position of each channel, since FreeImage's
            // order in memory depends on the platform.
            p[FI_RGBA_RED] = c.r;
            p[FI_RGBA_GREEN] = c.g;
            p[FI_RGBA_BLUE] = c.b;
            if (bpp == 32) {
                p[FI_RGBA_ALPHA] = BYTE(x * 100); // must not leak into the colour
            }
        }
    }
    save(bitmap, path);
}

// 8 bits per pixel through a palette; with `grey` the palette is the identity grey ramp.
void writePalettised(const std::filesystem::path& path, unsigned w, unsigned h, const Pixels& px,
                     bool grey) {
    FIBITMAP* bitmap = FreeImage_Allocate(int(w), int(h), 8);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (int i = 0; i < 256; ++i) {
        // Index i stands for grey level i. The coloured case overwrites entries from 1 upwards and
        // leaves the rest of the ramp in place.
        palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    for (unsigned y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < w; ++x) {
            const unsigned i = y * w + x;
            const Rgb& c = px[i];
            if (grey) {
                // The index is itself the grey value, so only red is read and the caller must pass
                // pixels with three equal channels.
                line[x] = c.r;
            } else {
                // Gives every pixel a palette entry of its own, so at most 255 pixels fit. At
                // width 3, pixel x = 2, y = 1 has i = 5 and uses entry 6. RGBQUAD is filled in the
                // order blue, green, red.
                palette[i + 1] = RGBQUAD{c.b, c.g, c.r, 0};
                line[x] = BYTE(i + 1);
            }
        }
    }
    save(bitmap, path);
}

// A PNG of a few bytes that declares `w` x `h` grey pixels and holds none: its header, an empty
// image data chunk and the end. Decoding it would allocate the whole declared size first.
void writePngHeader(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
    // The CRC-32 that PNG puts after each chunk, worked out bit by bit without a table. The
    // register starts with all bits set and is inverted at the end.
    const auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xffffffffu;
        for (unsigned char byte : bytes) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) {
                // 0 - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
                // polynomial is mixed in only when a 1 is shifted out.
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            }
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores its numbers with the highest byte first: 9000 is 0x2328 and becomes the bytes 00
    // 00 23 28.
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        // The length counts the data alone, while the checksum covers type and data together.
        return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    // The 13 bytes of an IHDR chunk: width, height, 8 bits per sample, colour type 0 for grey,
    // then zero for compression, filter and interlace. The braces make a string of five characters
    // out of the list.
    const std::string header = be32(w) + be32(h) + std::string{8, 0, 0, 0, 0};
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the line-end bytes of the signature as they are. The temporary stream
    // closes at the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) +
                                                 chunk("IHDR", header) + chunk("IDAT", "") +
                                                 chunk("IEND", "");
}

// What FreeImage's decoders reported (a truncated image that was decoded says so here).
std::string& decoderMessages() {
    // Kept in static storage because FreeImage takes a plain function as its message handler,
    // which cannot capture a local. It outlives a test, so whoever records must clear it first.
    static std::string messages;
    return messages;
}

// Has the signature FreeImage_SetOutputMessage asks for; the format is ignored and messages pile
// up one per line.
void recordDecoderMessage(FREE_IMAGE_FORMAT, const char* message) {
    decoderMessages() += std::string(message) + "\n";
}

// Needs a current GL context. The value starts at 0 because glGetIntegerv writes nothing when it
// fails.
GLint driverLimit(GLenum limit) {
    GLint value = 0;
    glGetIntegerv(limit, &value);
    return value;
}

// Reads level 0 as tightly packed RGB and returns its size through `w` and `h`. `target` may also
// be a single cube face: size and image queries take a face, but binding takes the cube map as a
// whole, hence the choice below.
Pixels readBack(GLenum target, GLuint texture, int& w, int& h) {
    glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, texture);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
    Pixels pixels(size_t(w * h));
    // By default OpenGL pads the rows it writes to 4 bytes. For a 3 x 2 image the second row would
    // then start at byte 12 and end at 21, beyond the 18 bytes held by the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Back to OpenGL's default, so that later reads in the same context are not affected.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, 0);
    return pixels;
}

// Here `target` must be one that can be bound, so GL_TEXTURE_CUBE_MAP and not one of its faces.
// Nothing is left bound to it afterwards.
GLint parameter(GLenum target, GLuint texture, GLenum name) {
    glBindTexture(target, texture);
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    glBindTexture(target, 0);
    return value;
}

// In the order of OpenGL's face targets, +X, -X, +Y, -Y, +Z, -Z, which are consecutive numbers.
// The tests rely on it: index i is the face GL_TEXTURE_CUBE_MAP_POSITIVE_X + i.
const std::array<std::string, 6> kFaces{"sky/px.png", "sky/nx.png", "sky/py.png",
                                        "sky/ny.png", "sky/pz.png", "sky/nz.png"};

// Shared ground of all the suites here: an empty store, a temporary directory and a set of six
// valid cube faces on demand.
class TextureTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // An error is reported once, so a text remembered from an earlier test would be missing
        // from the console in this one.
        Log::instance().mErrors.clear();
        // Must be read before resetStore, which sets the cap to 0.
        mCapBefore = Texture::instance().mAnisotropyCap;
        resetStore();
    }
    void TearDown() override {
        resetStore();
        // Comes after resetStore for the same reason: the other order would lose the restored cap.
        Texture::capAnisotropy(mCapBefore);
    }

    // The store is process-wide; every test starts from an empty one with the initial filters.
    static void resetStore() {
        Texture& store = Texture::instance();
        // Both maps hold GL texture names as their values, so one loop serves flat textures and
        // cube maps.
        for (auto* map : {&store.mTextures, &store.mCubeMaps}) {
            for (const auto& entry : *map) {
                glDeleteTextures(1, &entry.second);
            }
            map->clear();
        }
        // These names are in a list of their own and would stay allocated in the context if only
        // the maps were emptied.
        for (GLuint name : store.mForgotten) {
            glDeleteTextures(1, &name);
        }
        // Deleted names must not stay listed: OpenGL may hand the same number out again, and the
        // next reset would delete a live texture.
        store.mForgotten.clear();
        store.mUsers.clear();
        store.mColorMaps.clear();
        // The filter cycles start from this pair, and the expected sequences in the tests below
        // count on it.
        store.mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
        store.mMagFilter = GL_LINEAR;
        store.mAnisotropyCap = 0; // a display may have held it down: back after the test
    }
    int mCapBefore = 0;

    void writeFaces() {
        for (size_t i = 0; i < kFaces.size(); ++i) {
            // Red runs 0, 40, 80, 120, 160, 200, so every face has its own colour and a swapped
            // pair shows up. Face 3, for example, is (120, 135, 7).
            const BYTE v = BYTE(40 * i);
            writeTrueColor(dir.path() / kFaces[i], 2, 2, Pixels(4, Rgb{v, BYTE(255 - v), 7}));
        }
    }

    std::vector<std::string> faces() const { return {kFaces.begin(), kFaces.end()}; }

    TempWorkdir dir;
};

// One way of storing an image; the test body is the same for all of them.
struct FormatCase {
    const char* name;
    // Receives path, width, height and pixels, the last with the bottom row first.
    std::function<void(const std::filesystem::path&, unsigned, unsigned, const Pixels&)> write;
    // Asks the test for pixels with equal channels, since the grey writer stores only one of them.
    bool grey;
};

// GoogleTest finds this by argument lookup and shows the name instead of a dump of the object's
// bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class TextureFormatTest : public TextureTest, public ::testing::WithParamInterface<FormatCase> {};

// Width 3 makes rows of 9 bytes, padded to 12 on both sides of the upload.
TEST_P(TextureFormatTest, UploadsAs24BitColourWithRowPadding) {
    const FormatCase& c = GetParam();
    const unsigned w = 3, h = 2;
    Pixels pixels;
    for (unsigned i = 0; i < w * h; ++i) {
        // Gives 30, 67, 104, 141, 178, 215 for the six pixels. All differ, and with red, green and
        // blue unequal in the coloured cases, swapped channels, flipped rows or skewed padding
        // would all break the comparison.
        const BYTE v = BYTE(30 + 37 * i);
        pixels.push_back(c.grey ? Rgb{v, v, v} : Rgb{v, BYTE(255 - v), BYTE(i * 20)});
    }
    c.write(dir.path() / "image.png", w, h, pixels);

    ConsoleCapture console;
    const GLuint texture = Texture::loadTexture("image.png");
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(console.out(), "Texture: image.png loaded\n");
    EXPECT_EQ(console.err(), "");

    int width = 0, height = 0;
    // The expected pixels need no flipping: FreeImage and OpenGL both begin with the bottom row.
    // For the 32-bit case this also shows that alpha was dropped.
    EXPECT_EQ(readBack(GL_TEXTURE_2D, texture, width, height), pixels);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    // An error flag stays set until it is asked for, so this one check covers the GL calls made
    // above it as well.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The lambdas bring the two writers to the common signature by fixing the bit depth or the palette
// kind. The last argument turns each case's name into the test's name, so names must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, TextureFormatTest,
    ::testing::Values(FormatCase{"TrueColor24",
                                 [](auto& p, unsigned w, unsigned h, auto& px) {
                                     writeTrueColor(p, w, h, px);
                                 },
                                 false},
                      FormatCase{"TrueColorWithAlpha32",
                                 [](auto& p, unsigned w, unsigned h, auto& px) {
                                     writeTrueColor(p, w, h, px, 32);
                                 },
                                 false},
                      FormatCase{"Palettised",
                                 [](auto& p, unsigned w, unsigned h, auto& px) {
                                     writePalettised(p, w, h, px, false);
                                 },
                                 false},
                      FormatCase{"GreyScale",
                                 [](auto& p, unsigned w, unsigned h, auto& px) {
                                     writePalettised(p, w, h, px, true);
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextureTest, SecondRequestComesFromTheCache) {
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    ConsoleCapture console;
    const GLuint first = Texture::loadTexture("a.png");
    EXPECT_EQ(Texture::loadTexture("a.png"), first);
    // One line for two requests shows that the second did not load the file again; the equal name
    // alone would not say so.
    EXPECT_EQ(console.out(), "Texture: a.png loaded\n");
    EXPECT_EQ(Texture::instance().mTextures.size(), 1u);
}

TEST_F(TextureTest, FailedPathIsReportedOnceAndRetriedEveryTime) {
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadTexture("later.png"), 0u);
    // The same result without a second message: a failure returns 0 each time but is printed only
    // once.
    EXPECT_EQ(Texture::loadTexture("later.png"), 0u);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load later.png\n"
                             "Error: Texture: later.png not loaded\n");
    EXPECT_TRUE(Texture::instance().mTextures.empty());

    // Not a picture at all: FreeImage does not recognise the contents.
    dir.write("notes.png", "just some text");
    console.clear();
    EXPECT_EQ(Texture::loadTexture("notes.png"), 0u);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load notes.png\n"
                             "Error: Texture: notes.png not loaded\n");

    writeTrueColor(dir.path() / "later.png", 1, 1, Pixels(1, Rgb{9, 9, 9}));
    console.clear();
    // Loads although this path failed twice before, so a failure must not be stored as a cache
    // entry.
    EXPECT_NE(Texture::loadTexture("later.png"), 0u);
    EXPECT_EQ(console.out(), "Texture: later.png loaded\n");
}

TEST_F(TextureTest, ClearForgetsPathsButKeepsTheTexturesValid) {
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    const GLuint before = Texture::loadTexture("a.png");
    Texture::clear();
    ConsoleCapture console;
    const GLuint after = Texture::loadTexture("a.png");
    EXPECT_EQ(console.out(), "Texture: a.png loaded\n");
    // The old texture still exists, so OpenGL cannot give its name out again and the two must
    // differ.
    EXPECT_NE(after, before);
    EXPECT_TRUE(glIsTexture(before));
}

// A declared size and the reason expected for its refusal.
struct OversizeCase {
    const char* name;
    std::uint32_t width;  // 0: one more than the driver's largest texture
    std::uint32_t height; // likewise
    const char* problem;  // after "W x H pixels is more than the "; "%" is the driver's limit
};

void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.name;
}

class OversizeTest : public TextureTest, public ::testing::WithParamInterface<OversizeCase> {};

// The size is read from the header and refused before the decoder allocates a pixel; the model
// then falls back to its default texture. A declared size that would be cheap to allocate keeps
// this test small even where the check were missing.
TEST_P(OversizeTest, IsRefusedFromItsHeaderWithoutDecoding) {
    const OversizeCase& c = GetParam();
    const auto side = std::uint32_t(driverLimit(GL_MAX_TEXTURE_SIZE));
    // A zero becomes one pixel over the limit: with a limit of 16384 the file declares 16385, the
    // smallest side that must be refused.
    const std::uint32_t width = c.width == 0 ? side + 1 : c.width;
    const std::uint32_t height = c.height == 0 ? side + 1 : c.height;
    writePngHeader(dir.path() / "huge.png", width, height);
    std::string problem = c.problem;
    // The driver's limit is known only at run time, so the table carries a mark that is filled in
    // here; the pixel budget case has none and stays as written.
    if (const auto mark = problem.find('%'); mark != std::string::npos) {
        problem.replace(mark, 1, std::to_string(side));
    }
    decoderMessages().clear();
    // Installed just around the load and taken out again at once, so that other tests do not write
    // to the recorded text.
    FreeImage_SetOutputMessage(recordDecoderMessage);
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadTexture("huge.png"), 0u);
    FreeImage_SetOutputMessage(nullptr);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load huge.png: " + std::to_string(width) +
                                 " x " + std::to_string(height) + " pixels is more than the " +
                                 problem + "\nError: Texture: huge.png not loaded\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(decoderMessages(), "") << "the pixels were decoded";
    EXPECT_TRUE(Texture::instance().mTextures.empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The first two cases exceed one side by a single pixel. 9000 x 9000 is 81,000,000 pixels, over
// the budget of 67,108,864 (8192 x 8192), and needs a driver that takes sides of 9000, as the side
// limit is reported first.
INSTANTIATE_TEST_SUITE_P(
    Table, OversizeTest,
    ::testing::Values(OversizeCase{"WiderThanTheDriverTakes", 0, 1, "% a side this driver takes"},
                      OversizeCase{"TallerThanTheDriverTakes", 1, 0, "% a side this driver takes"},
                      OversizeCase{"AboveThePixelBudget", 9000, 9000,
                                   "67108864 pixels an image may have"}),
    [](const auto& info) { return std::string(info.param.name); });

// The level makers' case: a 1 KB file that declares 100,000 pixels square, beside the model that
// names it. Refused as the generated headers are, with the budget of memory untouched.
TEST_F(TextureTest, TheHundredThousandSquareBombIsRefused) {
    const std::filesystem::path bomb =
        sourceDir() / "tests/fixtures/hostile/bomb_truncated_100000.png";
    // Stops here if the fixture is absent; otherwise the load would also return 0 and only the
    // error text would differ.
    ASSERT_TRUE(std::filesystem::exists(bomb));
    const auto side = std::to_string(driverLimit(GL_MAX_TEXTURE_SIZE));
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadTexture(bomb.string()), 0u);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load " + bomb.string() +
                                 ": 100000 x 100000 pixels is more than the " + side +
                                 " a side this driver takes\nError: Texture: " + bomb.string() +
                                 " not loaded\n");
    // Without a driver's bound the pixel budget holds the same file back.
    console.clear();
    // The 0 stands for no limit on the sides, which leaves the budget as the only bound. 100000 x
    // 100000 is 10,000,000,000 pixels, about 149 times what it allows.
    EXPECT_EQ(loadImage(bomb.string(), ConsoleSink::console(), 0), nullptr);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load " + bomb.string() +
                                 ": 100000 x 100000 pixels is more than the 67108864 pixels an "
                                 "image may have\n");
}

// A format whose size FreeImage can only learn by decoding is not decoded at all.
TEST_F(TextureTest, AnImageThatCannotBeSizedFirstIsRefused) {
    // GIF holds at most 8 bits per pixel, hence the depth. The pixels do not matter, because the
    // refusal comes before they are read.
    FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 8);
    ASSERT_TRUE(FreeImage_Save(FIF_GIF, bitmap, (dir.path() / "a.gif").string().c_str(), 0));
    FreeImage_Unload(bitmap);
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadTexture("a.gif"), 0u);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load a.gif: the size of a GIF image "
                             "cannot be read before decoding it\n"
                             "Error: Texture: a.gif not loaded\n");
}

TEST_F(TextureTest, CubeMapUploadsFacesInTargetOrderAndIsCachedByName) {
    writeFaces();
    ConsoleCapture console;
    const GLuint cube = Texture::loadCubeMap(faces(), "sky");
    ASSERT_NE(cube, 0u);
    // The empty list shows that a cached cube map is found by its name alone, without looking at
    // the faces.
    EXPECT_EQ(Texture::loadCubeMap({}, "sky"), cube);
    EXPECT_EQ(console.out(), "Texture: sky loaded\n");
    // Every face in linear light, in every mipmap level: each image's values decoded with the
    // images' gamma of 2.2, so the sky need not decode them in every pixel.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (GLenum i = 0; i < 6; ++i) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        const float v = float(40 * i);
        // Worked out as the loader should: face 1 has red 40, so (40 / 255) ^ 2.2 is about 0.017;
        // green 215 gives about 0.687 and blue 7 about 0.00037.
        const glm::vec3 expected = glm::pow(glm::vec3(v, 255 - v, 7) / 255.0f, glm::vec3(2.2f));
        for (int level = 0; level < 2; ++level) {
            GLint size = 0, format = 0;
            glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &size);
            glGetTexLevelParameteriv(face, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
            // A face of 2 x 2 has two levels, of sizes 2 and 1. As each face is of one colour,
            // averaging leaves it unchanged and both levels share the expected value.
            EXPECT_EQ(size, 2 >> level) << "face " << i << ", level " << level;
            // Linear values of dark colours need floating point: the blue of 0.00037 would round
            // to 0 in 8 bits.
            EXPECT_EQ(format, GL_RGB16F) << "face " << i << ", level " << level;
            std::vector<glm::vec3> texels(std::size_t(size * size));
            // A texel is 12 bytes here, so rows always end on a multiple of 4 and the pack
            // alignment can stay at its default.
            glGetTexImage(face, level, GL_RGB, GL_FLOAT, texels.data());
            for (const glm::vec3& texel : texels) {
                EXPECT_NEAR(texel.r, expected.r, 1e-3f) << "face " << i << ", level " << level;
                EXPECT_NEAR(texel.g, expected.g, 1e-3f) << "face " << i << ", level " << level;
                // Tighter than the others because blue is only about 0.00037; a tolerance of 1e-3
                // would accept 0 as well.
                EXPECT_NEAR(texel.b, expected.b, 1e-4f) << "face " << i << ", level " << level;
            }
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, CubeMapWithAMissingFaceIsDeletedAndNotCached) {
    writeFaces();
    // Index 3 is sky/ny.png, the one the error must name; the other five faces remain valid.
    std::filesystem::remove(dir.path() / kFaces[3]);
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadCubeMap(faces(), "sky"), 0u);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load sky/ny.png\n"
                             "Error: Texture: sky not loaded\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(Texture::instance().mCubeMaps.empty());
    EXPECT_EQ(Texture::loadCubeMap(faces(), "sky"), 0u); // tried again, reported once

    // Writes all six again, the removed one included, so the name that failed twice can now load.
    writeFaces();
    EXPECT_NE(Texture::loadCubeMap(faces(), "sky"), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, CubeMapFacesThatAreNotSquareOrDifferInSizeAreOneErrorAndNotCached) {
    // Spoils one face of a good set: which one, the size it gets and the single line expected for
    // it.
    struct Case {
        size_t face;
        unsigned width, height;
        std::string error;
    };
    const Case cases[] = {
        {3, 4, 2, "Error: Texture: sky/ny.png is 4 x 2 pixels; a face of sky must be square\n"},
        {0, 2, 1, "Error: Texture: sky/px.png is 2 x 1 pixels; a face of sky must be square\n"},
        {4, 4, 4,
         "Error: Texture: sky/pz.png is 4 x 4 pixels; the faces of sky must be of one size, as "
         "sky/px.png (2 x 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kFaces[c.face]);
        // Starts each case without remembered errors, so the first of its two tries prints and the
        // second is silent.
        Log::instance().mErrors.clear();
        // Also repairs the face the previous case spoiled, leaving exactly one bad face after the
        // next write.
        writeFaces();
        writeTrueColor(dir.path() / kFaces[c.face], c.width, c.height,
                       Pixels(c.width * c.height, Rgb{1, 2, 3}));
        ConsoleCapture console;
        EXPECT_EQ(Texture::loadCubeMap(faces(), "sky"), 0u);
        EXPECT_EQ(Texture::loadCubeMap(faces(), "sky"), 0u); // tried again, said once
        EXPECT_EQ(console.err(), c.error);
        EXPECT_EQ(console.out(), "");
        EXPECT_TRUE(Texture::instance().mCubeMaps.empty());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Mended faces load at the next try.
    writeFaces();
    EXPECT_NE(Texture::loadCubeMap(faces(), "sky"), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, ACubeMapFaceAboveTheDriversLimitIsRefusedBeforeDecoding) {
    writeFaces();
    // Cube maps have a limit of their own, which need not equal the one for flat textures. Both
    // sides go over it by one, so the face stays square and only its size can be at fault.
    const auto side = std::uint32_t(driverLimit(GL_MAX_CUBE_MAP_TEXTURE_SIZE));
    writePngHeader(dir.path() / kFaces[2], side + 1, side + 1);
    ConsoleCapture console;
    EXPECT_EQ(Texture::loadCubeMap(faces(), "sky"), 0u);
    const std::string size = std::to_string(side + 1) + " x " + std::to_string(side + 1);
    EXPECT_EQ(console.err(), "Error: FreeImage: Could not load sky/py.png: " + size +
                                 " pixels is more than the " + std::to_string(side) +
                                 " a side this driver takes\nError: Texture: sky not loaded\n");
    EXPECT_TRUE(Texture::instance().mCubeMaps.empty());
}

TEST_F(TextureTest, EmptyFaceListGivesACachedTextureWithoutImages) {
    ConsoleCapture console;
    const GLuint cube = Texture::loadCubeMap({}, "nothing");
    // No faces is not a failure: a name is created, announced and cached, though it holds no
    // image.
    EXPECT_NE(cube, 0u);
    EXPECT_EQ(Texture::loadCubeMap({}, "nothing"), cube);
    EXPECT_EQ(console.out(), "Texture: nothing loaded\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, FilterCyclesWalkTheirSequencesOverEveryTexture) {
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    writeFaces();
    const GLuint flat = Texture::loadTexture("a.png");
    const GLuint cube = Texture::loadCubeMap(faces(), "sky");

    ConsoleCapture console;
    // The cycle has three filters and starts at GL_LINEAR_MIPMAP_LINEAR, so the first step wraps
    // round to GL_NEAREST and the fourth is back there.
    const std::vector<std::pair<std::string, GLint>> minSteps{
        {"GL_TEXTURE_MIN_FILTER: GL_NEAREST", GL_NEAREST},
        {"GL_TEXTURE_MIN_FILTER: GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST},
        {"GL_TEXTURE_MIN_FILTER: GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR},
        {"GL_TEXTURE_MIN_FILTER: GL_NEAREST", GL_NEAREST}};
    std::string expected;
    for (const auto& [line, value] : minSteps) {
        EXPECT_EQ(Texture::cycleMinFilter(), line);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, flat, GL_TEXTURE_MIN_FILTER), value);
        EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_MIN_FILTER), value);
        expected += line + "\n";
    }
    // Only two filters alternate here, starting from GL_LINEAR; the third step shows the wrap.
    const std::vector<std::pair<std::string, GLint>> magSteps{
        {"GL_TEXTURE_MAG_FILTER: GL_NEAREST", GL_NEAREST},
        {"GL_TEXTURE_MAG_FILTER: GL_LINEAR", GL_LINEAR},
        {"GL_TEXTURE_MAG_FILTER: GL_NEAREST", GL_NEAREST}};
    for (const auto& [line, value] : magSteps) {
        EXPECT_EQ(Texture::cycleMagFilter(), line);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, flat, GL_TEXTURE_MAG_FILTER), value);
        EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_MAG_FILTER), value);
        expected += line + "\n";
    }
    // Each step prints its line once, although it changes two textures.
    EXPECT_EQ(console.out(), expected);

    // New textures take the current filters.
    writeTrueColor(dir.path() / "b.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    const GLuint later = Texture::loadTexture("b.png");
    // GL_NEAREST is where both sequences above ended; a texture made with the store's initial
    // filters would fail here.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, later, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, later, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A starting level, the configured maximum and the settings expected from successive cycle steps.
struct AnisotropyCase {
    int start;
    int max;
    std::vector<int> levels;
    bool colorOnly; // system.anisotropy-color-only
};

void PrintTo(const AnisotropyCase& c, std::ostream* os) {
    *os << "from " << c.start << " to " << c.max << (c.colorOnly ? ", colour maps only" : "");
}

class AnisotropyTest : public TextureTest, public ::testing::WithParamInterface<AnisotropyCase> {};

// Every texture and the sky get the level; with the colour-only rule the colour maps alone.
TEST_P(AnisotropyTest, CycleDoublesUpToTheMaximumThenRestartsAtOne) {
    const AnisotropyCase& c = GetParam();
    Config::system.anisotropy = c.start;
    Config::system.anisotropyMax = c.max;
    Config::system.anisotropyColorOnly = c.colorOnly;
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    writeTrueColor(dir.path() / "n.png", 2, 2, Pixels(4, Rgb{128, 128, 255}));
    ConsoleCapture console;
    const GLuint flat = Texture::loadTexture("a.png");
    // The false says that the file is not a colour map, which excludes it under the colour-only
    // rule.
    const GLuint normals = Texture::loadTexture("n.png", false);
    writeFaces();
    const GLuint cube = Texture::loadCubeMap(faces(), "sky");
    // OpenGL clamps what it reports to the hardware's limit.
    const auto expectLevels = [&](int level) {
        // A setting may go past 16 while the texture cannot: level 24 is read back as 16. This
        // assumes hardware with a limit of 16.
        const int applied = std::min(level, 16);
        const int others = c.colorOnly ? 1 : applied;
        EXPECT_EQ(parameter(GL_TEXTURE_2D, flat, GL_TEXTURE_MAX_ANISOTROPY_EXT), applied);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, normals, GL_TEXTURE_MAX_ANISOTROPY_EXT), others);
        EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_MAX_ANISOTROPY_EXT), others);
    };
    // A configured 0 means no anisotropy, which OpenGL expresses as 1, its smallest value.
    expectLevels(std::max(c.start, 1));
    console.clear();
    std::string expected;
    for (int level : c.levels) {
        const std::string line = "GL_TEXTURE_MAX_ANISOTROPY_EXT: " + std::to_string(level);
        EXPECT_EQ(Texture::cycleAnisotropy(), line);
        // The configuration keeps the uncapped number, so from 12 it holds 24 even though the
        // textures report 16.
        EXPECT_EQ(Config::system.anisotropy, level);
        expectLevels(level);
        expected += line + "\n";
    }
    EXPECT_EQ(console.out(), expected);
    // The frame-rate target's quiet setter follows the same rule.
    Texture::setAnisotropy(2);
    expectLevels(2);
    // A file first used as a normal map and then as a colour map is filtered as a colour map.
    EXPECT_EQ(Texture::loadTexture("n.png"), normals);
    // Under the colour-only rule this load raises the cached texture from 1 to 2 without creating
    // another; without the rule it was at 2 already.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, normals, GL_TEXTURE_MAX_ANISOTROPY_EXT), 2);
    // Unchanged since the cycle steps, so neither the setter nor the cached load printed anything.
    EXPECT_EQ(console.out(), expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The settings read again may switch the rule; it holds from the next change of the level.
TEST_F(TextureTest, TheColourOnlyRuleHoldsFromTheNextChangeOfTheLevel) {
    Config::system.anisotropy = 4;
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    writeTrueColor(dir.path() / "n.png", 2, 2, Pixels(4, Rgb{128, 128, 255}));
    writeFaces();
    const GLuint flat = Texture::loadTexture("a.png");
    const GLuint normals = Texture::loadTexture("n.png", false);
    const GLuint cube = Texture::loadCubeMap(faces(), "sky");
    // Turns the rule on and then off. The second pass sets the same level 8 again, and the normal
    // map and the sky must still rise from 1 to 8, so an unchanged number must not be skipped.
    for (const bool colorOnly : {true, false}) {
        SCOPED_TRACE(colorOnly ? "colour maps only" : "every texture");
        Config::system.anisotropyColorOnly = colorOnly;
        Texture::setAnisotropy(8);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, flat, GL_TEXTURE_MAX_ANISOTROPY_EXT), 8);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, normals, GL_TEXTURE_MAX_ANISOTROPY_EXT),
                  colorOnly ? 1 : 8);
        EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube, GL_TEXTURE_MAX_ANISOTROPY_EXT),
                  colorOnly ? 1 : 8);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Anisotropy picks among mipmaps; under a minifying filter without them it has nothing to pick
// from, and a software renderer then slows to a crawl (F5 after F4 with anisotropy 4).
TEST_F(TextureTest, AnisotropyAppliesOnlyWhileTheMinifyingFilterReadsMipmaps) {
    writeTrueColor(dir.path() / "a.png", 2, 2, Pixels(4, Rgb{1, 2, 3}));
    writeTrueColor(dir.path() / "n.png", 2, 2, Pixels(4, Rgb{128, 128, 255}));
    writeTrueColor(dir.path() / "later.png", 2, 2, Pixels(4, Rgb{4, 5, 6}));
    const auto level = [](GLuint texture) {
        return parameter(GL_TEXTURE_2D, texture, GL_TEXTURE_MAX_ANISOTROPY_EXT);
    };
    // One call together with everything it should leave behind. The setting and the level applied
    // are separate because they part ways while the filter reads no mipmaps.
    struct Step {
        std::function<std::string()> action;
        std::string line;
        int setting; // system.anisotropy afterwards
        int applied; // what the colour map holds afterwards
    };
    // The magnifying filter has no influence. With GL_NEAREST as minifying filter the applied
    // level is 1 while the setting moves on from 4 to 8 to 2; the next filter reads mipmaps and
    // the 2 is applied without another call to set it.
    const std::vector<Step> steps{
        {Texture::cycleMagFilter, "GL_TEXTURE_MAG_FILTER: GL_NEAREST", 4, 4},
        {Texture::cycleMinFilter, "GL_TEXTURE_MIN_FILTER: GL_NEAREST", 4, 1},
        // The player's choice is kept, and its line unchanged, but not applied without mipmaps.
        {Texture::cycleAnisotropy, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 8", 8, 1},
        {[] {
             // The setter has no line to return, so an empty one stands in and fits it to the
             // signature of the cycle functions.
             Texture::setAnisotropy(2);
             return std::string();
         },
         "", 2, 1},
        {Texture::cycleMinFilter, "GL_TEXTURE_MIN_FILTER: GL_NEAREST_MIPMAP_NEAREST", 2, 2},
        {Texture::cycleMinFilter, "GL_TEXTURE_MIN_FILTER: GL_LINEAR_MIPMAP_LINEAR", 2, 2},
        {Texture::cycleAnisotropy, "GL_TEXTURE_MAX_ANISOTROPY_EXT: 4", 4, 4},
        {Texture::cycleMinFilter, "GL_TEXTURE_MIN_FILTER: GL_NEAREST", 4, 1},
    };
    for (const bool colorOnly : {false, true}) {
        SCOPED_TRACE(colorOnly ? "colour maps only" : "every texture");
        // The first pass leaves other filters behind and n.png marked as a colour map. Without a
        // reset the second would begin with GL_LINEAR as its first magnifying step and a normal
        // map at the wrong level.
        resetStore();
        Config::system.anisotropy = 4;
        Config::system.anisotropyMax = 16;
        Config::system.anisotropyColorOnly = colorOnly;
        const GLuint flat = Texture::loadTexture("a.png");
        const GLuint normals = Texture::loadTexture("n.png", false);
        ConsoleCapture console;
        std::string expected;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.line);
            EXPECT_EQ(step.action(), step.line);
            EXPECT_EQ(Config::system.anisotropy, step.setting);
            EXPECT_EQ(level(flat), step.applied);
            EXPECT_EQ(level(normals), colorOnly ? 1 : step.applied);
            // The silent setter must add nothing at all, not even a line break.
            expected += step.line.empty() ? "" : step.line + "\n";
        }
        EXPECT_EQ(console.out(), expected);
        // Still without mipmaps: a new colour map, and a normal map now asked for as a colour
        // map, stay at 1 too; both get the setting once the filter reads mipmaps again.
        const GLuint later = Texture::loadTexture("later.png");
        EXPECT_EQ(level(later), 1);
        EXPECT_EQ(Texture::loadTexture("n.png"), normals);
        EXPECT_EQ(level(normals), 1);
        // Moves from GL_NEAREST to GL_NEAREST_MIPMAP_NEAREST. Both textures then get 4, the
        // setting left by the last anisotropy step, and the former normal map gets it under the
        // colour-only rule too.
        Texture::cycleMinFilter();
        EXPECT_EQ(level(later), 4);
        EXPECT_EQ(level(normals), 4);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The level doubles while it is below the maximum, so it may overshoot once: from 3 it goes 6, 12,
// 24 and only then back to 1. From 16 it restarts at once, and from 0 the first step gives 1. The
// last two rows repeat the first two under the colour-only rule.
INSTANTIATE_TEST_SUITE_P(Table, AnisotropyTest,
                         ::testing::Values(AnisotropyCase{16, 16, {1, 2, 4, 8, 16, 1}, false},
                                           AnisotropyCase{3, 16, {6, 12, 24, 1, 2}, false},
                                           AnisotropyCase{0, 16, {1, 2}, false},
                                           AnisotropyCase{16, 16, {1, 2, 4, 8, 16, 1}, true},
                                           AnisotropyCase{3, 16, {6, 12, 24, 1, 2}, true}));

} // namespace
