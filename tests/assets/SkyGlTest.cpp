// The sky cube loaded as the game loads it (FreeImage, 24-bit BGR rows bottom first, the six
// files in the game's target order) and sampled by a real OpenGL cube-map lookup: every
// direction must show the sky the generator meant for it. This checks the face orientation
// against the driver rather than against our reading of the cube-map conventions.

#include <FreeImage.h>
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Generators.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

namespace {

// The index is added to GL_TEXTURE_CUBE_MAP_POSITIVE_X, so the order means +X, -X, +Y, -Y, +Z, -Z.
// Note that bottom.jpg goes to +Y and top.jpg to -Y; reordering the list moves pictures to other
// faces.
const char* const kSkyFiles[6] = {"right.jpg", "left.jpg", "bottom.jpg",
                                  "top.jpg",   "back.jpg", "front.jpg"};
// Also the width of the render target and the size of the directions array in the fragment shader,
// where 64 is written out. Change both together.
constexpr int kSamples = 64;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The shader
// is returned even if it failed to compile, and the caller must delete it.
GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// Holds the GL objects of one test. loadCube() has to succeed before sample(), which reads mCube,
// and sample() is meant to be called once per test since it overwrites the other names.
class SkyCubeMap : public GlTest {
  protected:
    // Names that were never created are still 0, which the glDelete calls ignore, so this also
    // works when loadCube() fails and sample() never runs.
    void TearDown() override {
        glDeleteTextures(1, &mCube);
        glDeleteTextures(1, &mTarget);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteProgram(mProgram);
        glDeleteVertexArrays(1, &mVao);
    }

    // Uploads the faces exactly as the game's texture store does.
    bool loadCube() {
        glGenTextures(1, &mCube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, mCube);
        for (int i = 0; i < 6; ++i) {
            std::string path =
                (sourceDir() / "res" / "textures" / "skybox" / kSkyFiles[i]).string();
            FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
            // A missing or unrecognised file ends the load here, before anything is decoded.
            if (format == FIF_UNKNOWN) {
                return false;
            }
            std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> loaded(
                FreeImage_Load(format, path.c_str(), 0), &FreeImage_Unload);
            // The conversion returns a new bitmap, so the loaded one and the converted one each
            // need their own owner.
            std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bitmap(
                FreeImage_ConvertTo24Bits(loaded.get()), &FreeImage_Unload);
            // OpenGL copies the pixels during the call, so both bitmaps may be freed at the end of
            // the iteration. FreeImage pads rows to 4 bytes, which matches OpenGL's default unpack
            // alignment: a row 3 pixels wide takes 12 bytes, not 9.
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGB,
                         GLsizei(FreeImage_GetWidth(bitmap.get())),
                         GLsizei(FreeImage_GetHeight(bitmap.get())), 0, GL_BGR, GL_UNSIGNED_BYTE,
                         FreeImage_GetBits(bitmap.get()));
        }
        // The default minification filter expects mipmaps. None are uploaded, so without this line
        // the texture would be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        // Lets filtering blend across neighbouring faces, which matters for the test directions
        // that lie exactly on cube edges and corners.
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        return true;
    }

    // Draws one pixel per direction, each the cube map's colour in that direction.
    std::vector<glm::vec3> sample(const std::vector<glm::vec3>& directions) {
        // Builds one triangle from the vertex number alone: 0, 1 and 2 give (-1, -1), (3, -1) and
        // (-1, 3), which covers the whole viewport without a vertex buffer.
        const char* vertex =
            "#version 330 core\n"
            "void main() {\n"
            "  vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);\n"
            "  gl_Position = vec4(p, 0.0, 1.0);\n"
            "}\n";
        // gl_FragCoord.x is 0.5, 1.5 and so on at pixel centres, so truncation gives 0, 1 and so
        // on: pixel i shows directions[i].
        const char* fragment =
            "#version 330 core\n"
            "uniform samplerCube skybox;\n"
            "uniform vec3 directions[64];\n"
            "out vec4 colour;\n"
            "void main() { colour = texture(skybox, directions[int(gl_FragCoord.x)]); }\n";
        mProgram = glCreateProgram();
        GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
        glAttachShader(mProgram, vs);
        glAttachShader(mProgram, fs);
        glLinkProgram(mProgram);
        // An attached shader is only marked for deletion and stays alive until the program goes in
        // TearDown().
        glDeleteShader(vs);
        glDeleteShader(fs);

        glGenTextures(1, &mTarget);
        glBindTexture(GL_TEXTURE_2D, mTarget);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSamples, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTarget, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        // A core profile refuses to draw without a bound vertex array, even when no attributes are
        // used.
        glGenVertexArrays(1, &mVao);
        glBindVertexArray(mVao);
        glUseProgram(mProgram);
        // Sets uniforms on the current program, so glUseProgram must come first. The list must not
        // be empty, and it should hold kSamples entries so that every pixel has a direction.
        glUniform3fv(glGetUniformLocation(mProgram, "directions"), GLsizei(directions.size()),
                     &directions[0].x);
        glUniform1i(glGetUniformLocation(mProgram, "skybox"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, mCube);
        glViewport(0, 0, kSamples, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDrawArrays(GL_TRIANGLES, 0, 3);

        std::vector<unsigned char> pixels(kSamples * 4);
        glReadPixels(0, 0, kSamples, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glUseProgram(0);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // An error flag stays set until it is read, so this also catches errors left by
        // loadCube().
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<glm::vec3> colours;
        for (int i = 0; i < kSamples; ++i) {
            // Keeps the byte range 0 to 255 and drops alpha, so callers must scale expected
            // colours by 255.
            colours.emplace_back(pixels[std::size_t(i) * 4], pixels[std::size_t(i) * 4 + 1],
                                 pixels[std::size_t(i) * 4 + 2]);
        }
        return colours;
    }

    GLuint mCube = 0, mTarget = 0, mFramebuffer = 0, mProgram = 0, mVao = 0;
};

TEST_F(SkyCubeMap, EveryDirectionShowsTheSkyMeantForIt) {
    ASSERT_TRUE(loadCube());
    // The face centres, edge midpoints and corners, then directions spread over the sphere.
    std::vector<glm::vec3> directions = {
        {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},  {0, -1, 0},  {0, 0, 1},  {0, 0, -1}, {1, 1, 0},
        {-1, 1, 0}, {0, 1, 1},  {0, 1, -1}, {1, 0, 1},   {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1},
        {1, -1, 0}, {0, -1, 1}, {1, 1, 1},  {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}};
    // The list above has 20 entries, so this adds 44 to reach exactly kSamples.
    for (int i = int(directions.size()); i < kSamples; ++i) {
        // A spiral over the sphere, from below the horizon to the zenith.
        float y = -0.6f + 1.55f * float(i) / float(kSamples), angle = 2.39996f * float(i);
        // Puts the point on the unit sphere: at i = 20, y is about -0.116 and r about 0.993. The
        // heights used stay between -1 and 1, so the root is always real.
        float r = std::sqrt(1.0f - y * y);
        directions.emplace_back(r * std::cos(angle), y, r * std::sin(angle));
    }
    for (glm::vec3& d : directions) {
        d = glm::normalize(d);
    }
    std::vector<glm::vec3> seen = sample(directions);
    ASSERT_EQ(seen.size(), directions.size());
    double total = 0.0;
    for (std::size_t i = 0; i < directions.size(); ++i) {
        // The same generator function is evaluated directly, so the comparison covers the files,
        // the upload and the lookup together.
        glm::vec3 expected = skyColour(directions[i]) * 255.0f;
        glm::vec3 diff = glm::abs(seen[i] - expected);
        float worst = std::max(diff.r, std::max(diff.g, diff.b));
        total += worst;
        // JPEG loss, filtering and 8-bit rounding rule out an exact match, so the worst channel
        // may be off by 24 of 255.
        EXPECT_LE(worst, 24.0f) << "direction " << directions[i].x << " " << directions[i].y << " "
                                << directions[i].z;
    }
    // Catches a general shift that the single limit lets through: an error of 10 in every
    // direction passes above but fails here.
    EXPECT_LE(total / double(directions.size()), 6.0);
}

} // namespace

// The named skies read as what they are called: dusk glows warm at the horizon under a darker
// sky, night is dark with a bright moon where the day has its sun, overcast is grey all over.
TEST(NamedSkies, LookLikeTheirNames) {
    // horizon and away share the same low height and face opposite ways, so the checks below cover
    // the side towards the glow and the side behind it.
    const glm::vec3 up(0, 1, 0), horizon(0.5f, 0.05f, 0.75f), away(-0.5f, 0.05f, -0.75f);
    const auto brightness = [](glm::vec3 c) { return (c.r + c.g + c.b) / 3.0f; };
    // The spread between the strongest and weakest channel, 0 for pure grey: (0.5, 0.45, 0.42)
    // gives 0.08, within the overcast limit.
    const auto saturation = [](glm::vec3 c) {
        return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    };

    const glm::vec3 duskGlow = skyColour(SkyKind::Dusk, horizon);
    EXPECT_GT(duskGlow.r, duskGlow.b + 0.3f) << "a warm horizon under the sun";
    EXPECT_LT(brightness(skyColour(SkyKind::Dusk, up)), brightness(duskGlow));
    // Calling skyColour without a kind gives the sky that the cube-map test expects, used here as
    // the reference for dusk.
    EXPECT_LT(brightness(skyColour(SkyKind::Dusk, up)), brightness(skyColour(up)));

    for (const glm::vec3& d : {up, horizon, away}) {
        EXPECT_LT(brightness(skyColour(SkyKind::Night, d)), 0.2f);
        EXPECT_LT(saturation(skyColour(SkyKind::Overcast, d)), 0.12f);
        EXPECT_GT(brightness(skyColour(SkyKind::Overcast, d)), 0.35f);
    }
    // Looks along sunDirection() and needs more than 0.8, where the three night directions above
    // must stay below 0.2.
    EXPECT_GT(brightness(skyColour(SkyKind::Night, sunDirection())), 0.8f) << "the moon";
}
