// The generated pictures, read through FreeImage the way the game reads them: sizes, the exact
// default textures, well-formed tiling material maps, and a sky cube whose faces meet.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TempWorkdir.h"

namespace fs = std::filesystem;

namespace {

// A picture as the game gets it: 24-bit, rows bottom first; channels as RGB floats 0..255.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<glm::vec3> pixels;
    bool ok() const { return width > 0; }
    const glm::vec3& at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

Picture load(const fs::path& path) {
    Picture picture;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.string().c_str(), 0);
    if (format == FIF_UNKNOWN) {
        return picture;
    }
    std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> loaded(
        FreeImage_Load(format, path.string().c_str(), 0), &FreeImage_Unload);
    if (!loaded) {
        return picture;
    }
    std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bitmap(
        FreeImage_ConvertTo24Bits(loaded.get()), &FreeImage_Unload);
    picture.width = int(FreeImage_GetWidth(bitmap.get()));
    picture.height = int(FreeImage_GetHeight(bitmap.get()));
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < picture.width; ++x) {
            picture.pixels.emplace_back(row[x * 3 + FI_RGBA_RED], row[x * 3 + FI_RGBA_GREEN],
                                        row[x * 3 + FI_RGBA_BLUE]);
        }
    }
    return picture;
}

fs::path textures() {
    return sourceDir() / "res" / "textures";
}

const char* const kMaterials[] = {"tiles",  "wood",  "metal", "grass",   "stone",
                                  "marble", "jewel", "goal",  "impulse", "hazard"};

struct DefaultCase {
    const char* file;
    glm::vec3 rgb;
};

TEST(Textures, DefaultTexturesHoldTheirExactValues) {
    const DefaultCase cases[] = {{"default_diffuse.png", {255, 255, 255}},
                                 {"default_specular.png", {128, 128, 128}},
                                 {"default_normal.png", {128, 128, 255}}};
    for (const DefaultCase& c : cases) {
        Picture p = load(textures() / c.file);
        ASSERT_TRUE(p.ok()) << c.file;
        EXPECT_LE(p.width, 16) << c.file;
        EXPECT_LE(p.height, 16) << c.file;
        for (const glm::vec3& pixel : p.pixels) {
            ASSERT_EQ(pixel, c.rgb) << c.file;
        }
    }
}

class MaterialMaps : public ::testing::TestWithParam<const char*> {};

TEST_P(MaterialMaps, ThreeMapsOfOneSmallPowerOfTwoSize) {
    Picture maps[3] = {load(textures() / (std::string(GetParam()) + "_diffuse.png")),
                       load(textures() / (std::string(GetParam()) + "_specular.png")),
                       load(textures() / (std::string(GetParam()) + "_normal.png"))};
    for (const Picture& p : maps) {
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p.width, maps[0].width);
        EXPECT_EQ(p.height, maps[0].height);
    }
    EXPECT_TRUE(maps[0].width == 256 || maps[0].width == 512);
    EXPECT_TRUE(maps[0].height == 256 || maps[0].height == 512);
}

// Decoded normals are unit vectors facing out of the surface, and on average the surface is
// flat: a normal map whose green or red channel were inverted or biased would fail this.
TEST_P(MaterialMaps, NormalMapHoldsUnitOutwardNormals) {
    Picture p = load(textures() / (std::string(GetParam()) + "_normal.png"));
    ASSERT_TRUE(p.ok());
    glm::vec3 sum(0.0f);
    for (const glm::vec3& pixel : p.pixels) {
        glm::vec3 n = pixel / 255.0f * 2.0f - 1.0f;
        ASSERT_NEAR(glm::length(n), 1.0f, 0.03f);
        ASSERT_GT(n.z, 0.2f);
        sum += n;
    }
    glm::vec3 mean = sum / float(p.pixels.size());
    EXPECT_NEAR(mean.x, 0.0f, 0.12f);
    EXPECT_NEAR(mean.y, 0.0f, 0.12f);
}

// Textures repeat across large pieces: the step over the wrap-around (last column to first, last
// row to first) is no larger than the step between two neighbouring columns or rows inside the
// picture, such as the grout lines of the pattern.
TEST_P(MaterialMaps, DiffuseMapTilesWithoutSeams) {
    Picture p = load(textures() / (std::string(GetParam()) + "_diffuse.png"));
    ASSERT_TRUE(p.ok());
    auto step = [&](int x0, int y0, int x1, int y1) {
        glm::vec3 d = glm::abs(p.at(x0, y0) - p.at(x1, y1));
        return double(d.r + d.g + d.b) / 3.0;
    };
    std::vector<double> columns(std::size_t(p.width), 0.0), rows(std::size_t(p.height), 0.0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            columns[std::size_t(x)] += step(x, y, (x + 1) % p.width, y) / p.height;
            rows[std::size_t(y)] += step(x, y, x, (y + 1) % p.height) / p.width;
        }
    }
    double worstColumn = *std::max_element(columns.begin(), columns.end() - 1);
    double worstRow = *std::max_element(rows.begin(), rows.end() - 1);
    EXPECT_LE(columns.back(), worstColumn * 1.1 + 1.0);
    EXPECT_LE(rows.back(), worstRow * 1.1 + 1.0);
}

TEST_P(MaterialMaps, SpecularMapIsGrey) {
    Picture p = load(textures() / (std::string(GetParam()) + "_specular.png"));
    ASSERT_TRUE(p.ok());
    for (const glm::vec3& pixel : p.pixels) {
        ASSERT_EQ(pixel.r, pixel.g);
        ASSERT_EQ(pixel.g, pixel.b);
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, MaterialMaps, ::testing::ValuesIn(kMaterials));

// --- Sky ---

// The six files in the order the game hands them to the cube-map targets +x, -x, +y, -y, +z, -z.
const char* const kSkyFiles[6] = {"right.jpg", "left.jpg", "bottom.jpg",
                                  "top.jpg",   "back.jpg", "front.jpg"};

class Sky : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (int i = 0; i < 6; ++i) {
            sFaces[i] = load(textures() / "skybox" / kSkyFiles[i]);
        }
    }
    static void TearDownTestSuite() {
        for (Picture& face : sFaces) {
            face = Picture();
        }
    }

    // What a cube-map lookup returns for `direction` when the faces are uploaded in the game's
    // order with the first row in memory (the bottom row of the file) as row 0: OpenGL's
    // major-axis rule, nearest texel.
    static glm::vec3 sample(glm::vec3 d) {
        glm::vec3 a = glm::abs(d);
        int face;
        float sc, tc, ma;
        if (a.x >= a.y && a.x >= a.z) {
            ma = a.x;
            face = d.x > 0 ? 0 : 1;
            sc = d.x > 0 ? -d.z : d.z;
            tc = -d.y;
        } else if (a.y >= a.z) {
            ma = a.y;
            face = d.y > 0 ? 2 : 3;
            sc = d.x;
            tc = d.y > 0 ? d.z : -d.z;
        } else {
            ma = a.z;
            face = d.z > 0 ? 4 : 5;
            sc = d.z > 0 ? d.x : -d.x;
            tc = -d.y;
        }
        const Picture& p = sFaces[face];
        int x = std::min(p.width - 1, int((sc / ma + 1.0f) * 0.5f * float(p.width)));
        int y = std::min(p.height - 1, int((tc / ma + 1.0f) * 0.5f * float(p.height)));
        return p.at(x, y);
    }

    static Picture sFaces[6];
};

Picture Sky::sFaces[6];

TEST_F(Sky, SixSquareFacesOfOneSize) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(sFaces[i].ok()) << kSkyFiles[i];
        EXPECT_EQ(sFaces[i].width, sFaces[0].width) << kSkyFiles[i];
        EXPECT_EQ(sFaces[i].height, sFaces[0].width) << kSkyFiles[i];
    }
    EXPECT_GE(sFaces[0].width, 256);
}

// Along each of the cube's twelve edges, the two faces that meet there show the same colour.
TEST_F(Sky, FacesMeetWithoutSeams) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(sFaces[i].ok());
    }
    const float inset = 1.0f - 1.5f / float(sFaces[0].width);
    int edges = 0;
    for (int axisA = 0; axisA < 3; ++axisA) {
        for (int axisB = axisA + 1; axisB < 3; ++axisB) {
            int free = 3 - axisA - axisB;
            for (float signA : {-1.0f, 1.0f}) {
                for (float signB : {-1.0f, 1.0f}) {
                    double total = 0.0;
                    float worst = 0.0f;
                    const int steps = 64;
                    for (int k = 0; k < steps; ++k) {
                        glm::vec3 onA(0.0f), onB(0.0f);
                        onA[axisA] = signA;
                        onA[axisB] = signB * inset;
                        onB[axisA] = signA * inset;
                        onB[axisB] = signB;
                        onA[free] = onB[free] = -0.95f + 1.9f * float(k) / float(steps - 1);
                        glm::vec3 diff = glm::abs(sample(onA) - sample(onB));
                        float d = std::max(diff.r, std::max(diff.g, diff.b));
                        total += d;
                        worst = std::max(worst, d);
                    }
                    ++edges;
                    EXPECT_LE(total / steps, 6.0)
                        << "edge " << axisA << signA << " / " << axisB << signB;
                    EXPECT_LE(worst, 24.0f) << "edge " << axisA << signA << " / " << axisB << signB;
                }
            }
        }
    }
    EXPECT_EQ(edges, 12);
}

// The sky is upright: blue overhead, darker below the horizon, and the sun stands where the
// default light comes from (opposite to its direction (-0.5, -1, -0.75)).
TEST_F(Sky, SunAndZenithAreWhereTheLightComesFrom) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(sFaces[i].ok());
    }
    const glm::vec3 sunDirection = glm::normalize(glm::vec3(0.5f, 1.0f, 0.75f));
    glm::vec3 sun = sample(sunDirection);
    // Around the sun the sky glows; the same ring on the other side of the zenith does not.
    auto ringBrightness = [&](glm::vec3 centre) {
        glm::vec3 side = glm::normalize(glm::cross(centre, glm::vec3(0.0f, 0.0f, 1.0f)));
        glm::vec3 other = glm::cross(centre, side);
        float sum = 0.0f;
        for (int k = 0; k < 36; ++k) {
            float a = 6.2831853f * float(k) / 36.0f;
            glm::vec3 c =
                sample(glm::normalize(centre + 0.1f * (std::cos(a) * side + std::sin(a) * other)));
            sum += (c.r + c.g + c.b) / 3.0f;
        }
        return sum / 36.0f;
    };
    glm::vec3 mirrored(-sunDirection.x, sunDirection.y, -sunDirection.z);
    glm::vec3 zenith = sample(glm::vec3(0.0f, 1.0f, 0.0f));
    glm::vec3 nadir = sample(glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_GT(std::min(sun.r, std::min(sun.g, sun.b)), 220.0f);
    EXPECT_GT(ringBrightness(sunDirection), ringBrightness(mirrored) + 25.0f);
    EXPECT_GT(zenith.b, zenith.r + 40.0f);
    EXPECT_LT(nadir.r + nadir.g + nadir.b, zenith.r + zenith.g + zenith.b);
    glm::vec3 horizon = sample(glm::vec3(-1.0f, 0.01f, 0.0f));
    EXPECT_GT(horizon.r + horizon.g + horizon.b, nadir.r + nadir.g + nadir.b + 60.0f);
}

} // namespace
