// Small renders through the shipped programs, checking what they compute rather than only that
// they build: blur weights, the far-plane sky, tone mapping, and shadows without self-shadowing.
#include "config/Config.h"
#include "core/Log.h"
#include "game/Level.h"
#include "gl/Image.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 32;

std::unique_ptr<Shader> program(const char* name, const std::string& defines = {}) {
    const std::string base = (sourceDir() / "shader" / name).string();
    return std::make_unique<Shader>(base + ".vert", base + ".frag", defines);
}

GLuint floatTexture(int w, int h, const std::vector<glm::vec4>& pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT,
                 pixels.empty() ? nullptr : pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

GLuint byteTexture(glm::u8vec3 rgb) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, &rgb);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A float render target with two colour outputs and a depth texture.
struct Target {
    explicit Target(int w = kSize, int h = kSize) : width(w), height(h) {
        color[0] = floatTexture(w, h, {});
        color[1] = floatTexture(w, h, {});
        glGenTextures(1, &depth);
        glBindTexture(GL_TEXTURE_2D, depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color[0], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, color[1], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, buffers);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(2, color.data());
        glDeleteTextures(1, &depth);
    }
    std::vector<glm::vec4> read(int attachment) const {
        std::vector<glm::vec4> pixels(size_t(width * height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        return pixels;
    }
    std::vector<float> readDepth() const {
        std::vector<float> depths(size_t(width * height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        return depths;
    }
    int width, height;
    std::array<GLuint, 2> color{};
    GLuint depth = 0, fbo = 0;
};

// Vertex arrays with their buffer, deleted together.
struct Geometry {
    Geometry(const std::vector<float>& data, const std::vector<int>& components) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        int stride = 0;
        for (int c : components) {
            stride += c;
        }
        int offset = 0;
        for (size_t i = 0; i < components.size(); ++i) {
            glEnableVertexAttribArray(GLuint(i));
            glVertexAttribPointer(GLuint(i), components[i], GL_FLOAT, GL_FALSE,
                                  GLsizei(stride * sizeof(float)),
                                  reinterpret_cast<void*>(size_t(offset) * sizeof(float)));
            offset += components[i];
        }
        count = GLsizei(data.size() / size_t(stride));
        glBindVertexArray(0);
    }
    ~Geometry() {
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
    }
    void draw() const {
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glBindVertexArray(0);
    }
    GLuint vao = 0, vbo = 0;
    GLsizei count = 0;
};

Geometry quad() {
    return Geometry({-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1},
                    {2, 2});
}

// A square of side 2·half in the plane y = 0 as mesh vertices (position, normal, uv, tangent,
// bitangent), facing +y.
Geometry meshSquare(float half) {
    std::vector<float> data;
    const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : corners) {
        const float v[14] = {c[0] * half,    0, c[1] * half, 0, 1, 0, (c[0] + 1) / 2,
                             (c[1] + 1) / 2, 1, 0,           0, 0, 0, 1};
        data.insert(data.end(), v, v + 14);
    }
    return Geometry(data, {3, 3, 2, 3, 3});
}

void setMatrix(const Shader& s, const char* name, const glm::mat4& m) {
    glUniformMatrix4fv(s.getUniformLocation(name), 1, GL_FALSE, glm::value_ptr(m));
}
void setVec3(const Shader& s, const char* name, const glm::vec3& v) {
    glUniform3fv(s.getUniformLocation(name), 1, glm::value_ptr(v));
}

class ShaderRenderTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Log::instance().mErrors.clear();
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }
    void TearDown() override {
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDepthFunc(GL_LESS);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(ShaderRenderTest, BlurKeepsFlatImagesAndSpreadsAlongItsAxisOnly) {
    const Geometry screen = quad();
    for (const char* name : {"blur_hor", "blur_vert"}) {
        const bool horizontal = std::string(name) == "blur_hor";
        auto blur = program(name);
        // Flat input stays flat: the weights sum to one.
        const GLuint flat = floatTexture(
            kSize, kSize, std::vector<glm::vec4>(kSize * kSize, {0.3f, 0.6f, 2.5f, 1}));
        // One bright texel in the middle.
        std::vector<glm::vec4> dot(kSize * kSize, glm::vec4(0));
        dot[16 * kSize + 16] = glm::vec4(1);
        const GLuint impulse = floatTexture(kSize, kSize, dot);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(blur->mProgram);
        glActiveTexture(GL_TEXTURE0);

        Target flatOut;
        glBindTexture(GL_TEXTURE_2D, flat);
        screen.draw();
        for (const glm::vec4& p : flatOut.read(0)) {
            ASSERT_NEAR(p.r, 0.3f, 1e-4f) << name;
            ASSERT_NEAR(p.b, 2.5f, 1e-3f) << name;
        }

        Target spread;
        glBindTexture(GL_TEXTURE_2D, impulse);
        screen.draw();
        const std::vector<glm::vec4> out = spread.read(0);
        float total = 0.0f;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const float v = out[size_t(y * kSize + x)].r;
                total += v;
                const int along = horizontal ? x - 16 : y - 16;
                const int across = horizontal ? y - 16 : x - 16;
                if (across != 0 || std::abs(along) > 4) {
                    EXPECT_NEAR(v, 0.0f, 1e-6f) << name << " at " << x << "," << y;
                }
            }
        }
        const auto at = [&](int along) {
            return horizontal ? out[size_t(16 * kSize + 16 + along)].r
                              : out[size_t((16 + along) * kSize + 16)].r;
        };
        EXPECT_NEAR(total, 1.0f, 1e-3f) << name;
        EXPECT_GT(at(0), at(1)) << name;
        EXPECT_GT(at(1), at(3)) << name;
        EXPECT_GT(at(3), 0.0f) << name;
        EXPECT_NEAR(at(-2), at(2), 1e-5f) << name;
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &flat);
        glDeleteTextures(1, &impulse);
        glEnable(GL_DEPTH_TEST);
    }
}

TEST_F(ShaderRenderTest, SkyLiesOnTheFarPlaneInBothOutputs) {
    auto sky = program("skybox");
    GLuint cube = 0;
    glGenTextures(1, &cube);
    // Unit 0, whatever unit a test before left active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    // In linear light, as the texture store keeps a sky.
    const glm::vec3 blue = glm::pow(glm::vec3(64, 128, 255) / 255.0f, glm::vec3(2.2f));
    for (GLenum i = 0; i < 6; ++i) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGB16F, 1, 1, 0, GL_RGB, GL_FLOAT,
                     &blue);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The cube as the level draws it (two faces are enough to fill the view here).
    std::vector<float> box;
    for (float z : {-1.0f, 1.0f}) {
        const float corners[6][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            box.insert(box.end(), {c[0], c[1], z});
        }
    }
    const Geometry geometry(box, {3});

    Target target;
    glDepthFunc(GL_LEQUAL);
    glUseProgram(sky->mProgram);
    glUniform1i(sky->getUniformLocation("skybox"), 0);
    setMatrix(*sky, "viewMatrix", glm::mat4(1.0f));
    setMatrix(*sky, "projectionMatrix",
              glm::perspective(glm::radians(60.0f), 1.0f, 0.25f, 1000.0f));
    geometry.draw();

    for (float depth : target.readDepth()) {
        ASSERT_EQ(depth, 1.0f);
    }
    const glm::vec3 expected = 1.25f * blue;
    for (const glm::vec4& p : target.read(0)) {
        ASSERT_NEAR(p.r, expected.r, 2e-3f);
        ASSERT_NEAR(p.b, expected.b, 2e-3f);
        ASSERT_EQ(p.a, 1.0f);
    }
    // Bright enough to bloom only above the threshold; a plain blue sky stays out of it.
    for (const glm::vec4& p : target.read(1)) {
        ASSERT_EQ(glm::vec3(p), glm::vec3(0.0f));
        ASSERT_EQ(p.a, 1.0f);
    }
    glDeleteTextures(1, &cube);
}

// The sky as it was drawn when its program decoded the images' gamma in every pixel of an 8-bit
// cube map: the picture the texture store's decoded cube map must keep.
const char* const kDecodingSky = R"(#version 400
in vec3 direction;
uniform samplerCube skybox;
uniform float lod;
layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
void main() {
    vec3 sky = 1.25 * pow(textureLod(skybox, direction, lod).rgb, vec3(2.2));
    color = vec4(sky, 1.0);
    bright = vec4(sky * smoothstep(1.0, 1.5, dot(sky, kLuma)), 1.0);
}
)";

// The shipped day sky through the texture store and the "skybox" program, against the same
// images decoded per pixel, in tiny views that read the small mipmap levels and a larger one that
// reads the top level, looking around, up at the sun's side and down.
TEST_F(ShaderRenderTest, SkyLooksAsWhenEveryPixelDecodedItsImages) {
    const char* const files[6] = {"right.jpg", "left.jpg", "bottom.jpg",
                                  "top.jpg",   "back.jpg", "front.jpg"};
    std::vector<std::string> faces;
    for (const char* file : files) {
        faces.push_back((sourceDir() / "res" / "textures" / "skybox" / file).string());
    }
    // As the shipped settings filter it: anisotropic filtering would read other texels in the two
    // ways (the settings go back to the built-in ones with the working folder below).
    Config::system.anisotropyColorOnly = true;
    const GLuint linear = Texture::loadCubeMap(faces, "sky look");
    ASSERT_NE(linear, 0u);
    GLuint encoded = 0;
    glGenTextures(1, &encoded);
    glBindTexture(GL_TEXTURE_CUBE_MAP, encoded);
    for (GLenum i = 0; i < 6; ++i) {
        const std::shared_ptr<Image> image = loadImage(faces[i]);
        ASSERT_TRUE(image);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGB, GLsizei(image->width),
                     GLsizei(image->height), 0, GL_BGR, GL_UNSIGNED_BYTE, image->bits);
    }
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    }
    GLint faceSize = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &faceSize);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    TempWorkdir dir;
    dir.write("decoding.frag", kDecodingSky);
    auto sky = program("skybox");
    const Shader decoding((sourceDir() / "shader" / "skybox.vert").string(),
                          (dir.path() / "decoding.frag").string());
    ASSERT_TRUE(sky->isLinked() && decoding.isLinked());
    // The level's sky cube.
    std::vector<float> box;
    const float faceCorners[6][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            for (const auto& c : faceCorners) {
                glm::vec3 v;
                v[axis] = side;
                v[(axis + 1) % 3] = c[0];
                v[(axis + 2) % 3] = c[1];
                box.insert(box.end(), {v.x, v.y, v.z});
            }
        }
    }
    const Geometry cube(box, {3});
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);

    const auto draw = [&](const Shader& program, GLuint texture, const glm::mat4& view,
                          const glm::mat4& projection, float lod) {
        glUseProgram(program.mProgram);
        glUniform1i(program.getUniformLocation("skybox"), 0);
        glUniform1f(program.getUniformLocation("lod"), lod);
        setMatrix(program, "viewMatrix", view);
        setMatrix(program, "projectionMatrix", projection);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        cube.draw();
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    };
    for (const glm::ivec2 size : {glm::ivec2(24, 16), glm::ivec2(48, 27), glm::ivec2(320, 180)}) {
        const glm::mat4 projection =
            glm::perspective(glm::radians(60.0f), float(size.x) / float(size.y), 0.1f, 100.0f);
        const float lod = Level::skyLod(faceSize, size.y, projection);
        for (float pitch : {-0.6f, 0.0f, 0.7f}) {
            for (float yaw : {0.0f, 1.3f, 2.6f, 4.0f, 5.3f}) {
                SCOPED_TRACE("size " + std::to_string(size.x) + ", pitch " + std::to_string(pitch) +
                             ", yaw " + std::to_string(yaw));
                const glm::mat4 view =
                    glm::rotate(glm::rotate(glm::mat4(1.0f), pitch, {1, 0, 0}), yaw, {0, 1, 0});
                Target now(size.x, size.y), before(size.x, size.y);
                glBindFramebuffer(GL_FRAMEBUFFER, now.fbo);
                draw(*sky, linear, view, projection, lod);
                glBindFramebuffer(GL_FRAMEBUFFER, before.fbo);
                draw(decoding, encoded, view, projection, lod);
                for (int output = 0; output < 2; ++output) {
                    const std::vector<glm::vec4> a = now.read(output), b = before.read(output);
                    glm::vec3 sumNow(0.0f), sumBefore(0.0f);
                    for (std::size_t i = 0; i < a.size(); ++i) {
                        // Filtering decoded texels instead of decoding filtered ones differs only
                        // where neighbouring texels differ: at the sun's rim, a little brighter.
                        // The bright part, a steep function of the colour there, moves more.
                        const glm::vec3 d = glm::abs(glm::vec3(a[i]) - glm::vec3(b[i]));
                        const float allowed =
                            0.01f + (output == 0 ? 0.03f : 0.3f) * glm::length(glm::vec3(b[i]));
                        ASSERT_LE(std::max(d.r, std::max(d.g, d.b)), allowed)
                            << "output " << output << ", pixel " << i;
                        sumNow += glm::vec3(a[i]);
                        sumBefore += glm::vec3(b[i]);
                    }
                    // Over the whole view the sky is as bright as before, and glows as much.
                    const glm::vec3 d = glm::abs(sumNow - sumBefore);
                    const float allowed = output == 0 ? 0.01f * glm::length(sumBefore)
                                                      : 0.05f + 0.05f * glm::length(sumBefore);
                    EXPECT_LE(std::max(d.r, std::max(d.g, d.b)), allowed) << "output " << output;
                }
            }
        }
    }
    glDeleteTextures(1, &encoded);
    Texture& store = Texture::instance();
    glDeleteTextures(1, &linear);
    store.mCubeMaps.erase("sky look");
}

// Tone mapping with the committed settings (gamma 2.2, exposure 1.0): black stays black, a
// mid-grey scene lands in the middle of the display range, brighter stays brighter and nothing
// leaves [0, 1].
TEST_F(ShaderRenderTest, BloomMapsTheHighDynamicRangeSceneOntoTheDisplay) {
    auto bloom = program("bloom");
    const Geometry screen = quad();
    const auto composite = [&](float scene, float glow, float average, float exposure) {
        const GLuint sceneTex = floatTexture(4, 4, std::vector<glm::vec4>(16, glm::vec4(scene)));
        const GLuint glowTex = floatTexture(4, 4, std::vector<glm::vec4>(16, glm::vec4(glow)));
        const GLuint averageTex = floatTexture(1, 1, {glm::vec4(average)});
        Target target(4, 4);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(bloom->mProgram);
        const GLuint textures[3] = {sceneTex, glowTex, averageTex};
        const char* names[3] = {"screenTexture", "blurTexture", "luminanceTexture"};
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            glUniform1i(bloom->getUniformLocation(names[unit]), unit);
        }
        glUniform1f(bloom->getUniformLocation("gamma"), 2.2f);
        glUniform1f(bloom->getUniformLocation("exposure"), exposure);
        screen.draw();
        const float centre = target.read(0)[size_t(1 * 4 + 1)].g;
        for (int unit = 2; unit >= 0; --unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glDeleteTextures(3, textures);
        glEnable(GL_DEPTH_TEST);
        return centre;
    };
    EXPECT_LT(composite(0.0f, 0.0f, 0.0f, 1.0f), 2.0f / 255.0f);
    const float grey = composite(0.18f, 0.0f, 0.18f, 1.0f);
    EXPECT_GT(grey, 0.35f);
    EXPECT_LT(grey, 0.65f);
    EXPECT_GT(composite(0.5f, 0.0f, 0.18f, 1.0f), grey);
    EXPECT_GT(composite(0.18f, 1.0f, 0.18f, 1.0f), grey) << "glow adds light";
    EXPECT_GT(composite(0.18f, 0.0f, 0.18f, 2.0f), grey) << "exposure brightens";
    EXPECT_LE(composite(50.0f, 50.0f, 0.18f, 1.0f), 1.0f + 2.0f / 255.0f);
}

// The lit scene through a real shadow pass: a receiver at any reasonable slope to the light does
// not shadow itself, and an occluder between it and the light does. With the full surface detail
// and with the frame-rate target's plain surfaces (the parameter: the program's defines).
class LightShadowTest : public ShaderRenderTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        ShaderRenderTest::SetUp();
        light = program("light", GetParam());
        ASSERT_TRUE(light->isLinked());
        depth = program("depth");
        white = byteTexture({255, 255, 255});
        flatNormal = byteTexture({128, 128, 255});
        normalMap = flatNormal;
        black = byteTexture({0, 0, 0});
        glGenTextures(1, &shadowMap);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kShadowSize, kShadowSize, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        const float border[4] = {1, 1, 1, 1};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void TearDown() override {
        for (GLuint unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        const GLuint textures[4] = {white, flatNormal, black, shadowMap};
        glDeleteTextures(4, textures);
        glDeleteFramebuffers(1, &shadowFbo);
        ShaderRenderTest::TearDown();
    }

    // The light as a level builds it: from -direction·50 towards the origin, 50 × 50 units wide,
    // 1 to 100 units deep.
    static glm::mat4 lightSpace(const glm::vec3& direction) {
        return glm::ortho(-25.0f, 25.0f, -25.0f, 25.0f, 1.0f, 100.0f) *
               glm::lookAt(-direction * 50.0f, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    }

    // Draws the receiver (and the occluder) with the light shader from a camera above; `shadows`
    // false leaves the shadow map cleared, so that everything counts as lit. The receiver is
    // tilted about x, then scaled by `scale`.
    std::vector<glm::vec4> render(float tiltDegrees, bool occluder, bool shadows,
                                  const glm::vec3& scale = glm::vec3(1.0f)) {
        const glm::vec3 direction(-0.5f, -1.0f, -0.75f);
        const glm::mat4 space = lightSpace(direction);
        const Geometry receiver = meshSquare(3.0f);
        const Geometry blocker = meshSquare(0.8f);
        const glm::mat4 receiverModel =
            glm::scale(glm::mat4(1.0f), scale) *
            glm::rotate(glm::mat4(1.0f), glm::radians(tiltDegrees), glm::vec3(1, 0, 0));
        const glm::mat4 blockerModel = glm::translate(glm::mat4(1.0f), -direction * 1.5f);

        glViewport(0, 0, kShadowSize, kShadowSize);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (shadows) {
            // No face culling: the receiver's own surface is in the map, the hard case for acne.
            glUseProgram(depth->mProgram);
            setMatrix(*depth, "lightSpaceMatrix", space);
            setMatrix(*depth, "modelMatrix", receiverModel);
            receiver.draw();
            if (occluder) {
                setMatrix(*depth, "modelMatrix", blockerModel);
                blocker.draw();
            }
        }

        Target target;
        const glm::vec3 eye(0.0f, 8.0f, 0.01f);
        glUseProgram(light->mProgram);
        setMatrix(*light, "viewMatrix", glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0)));
        setMatrix(*light, "projectionMatrix",
                  glm::perspective(glm::radians(30.0f), 1.0f, 0.25f, 100.0f));
        setMatrix(*light, "lightSpaceMatrix", space);
        setVec3(*light, "viewPos", eye);
        setVec3(*light, "lightColor", glm::vec3(1.0f));
        setVec3(*light, "lightDir", direction);
        setVec3(*light, "material.ambient", glm::vec3(1.0f));
        setVec3(*light, "material.diffuse", glm::vec3(1.0f));
        setVec3(*light, "material.specular", glm::vec3(1.0f));
        glUniform1f(light->getUniformLocation("material.shininess"), 32.0f);
        glUniform1f(light->getUniformLocation("alpha"), 1.0f);
        const GLuint textures[4] = {white, normalMap, black, shadowMap};
        const char* names[4] = {"texDiffuse", "texNormal", "texSpecular", "shadowMap"};
        for (int unit = 0; unit < 4; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
            glUniform1i(light->getUniformLocation(names[unit]), unit);
        }
        setMatrix(*light, "modelMatrix", receiverModel);
        receiver.draw();
        return target.read(0);
    }

    static constexpr int kShadowSize = 1024;
    std::unique_ptr<Shader> light, depth;
    GLuint white = 0, flatNormal = 0, black = 0, shadowMap = 0, shadowFbo = 0;
    GLuint normalMap = flatNormal; // the receiver's normal map: flat unless a test sets another
};

TEST_P(LightShadowTest, ReceiversDoNotShadowThemselvesAtAnySlope) {
    // The light meets the untilted receiver at about 40 degrees; the tilts take it from facing
    // the light to grazing it at about 75 degrees.
    for (float tilt : {-35.0f, 0.0f, 20.0f, 35.0f}) {
        const std::vector<glm::vec4> lit = render(tilt, false, false);
        const std::vector<glm::vec4> shadowed = render(tilt, false, true);
        int covered = 0;
        for (size_t i = 0; i < lit.size(); ++i) {
            if (lit[i].a > 0.0f) {
                ++covered;
                ASSERT_NEAR(shadowed[i].g, lit[i].g, 1e-4f) << "tilt " << tilt << " pixel " << i;
            }
        }
        EXPECT_GT(covered, kSize * kSize / 2) << "tilt " << tilt;
    }
}

// Mean colour of the pixels a render covered.
glm::vec4 meanCovered(const std::vector<glm::vec4>& pixels) {
    glm::vec4 sum(0.0f);
    int covered = 0;
    for (const glm::vec4& p : pixels) {
        if (p.a > 0.0f) {
            sum += p;
            ++covered;
        }
    }
    EXPECT_GT(covered, 0);
    return covered > 0 ? sum / float(covered) : sum;
}

TEST_P(LightShadowTest, ScaledReceiversAreShadedByTheirTrueNormal) {
    // A plane tilted by 30 degrees about x and then scaled by (x, y, z) faces the way a rigid
    // plane tilted by atan(tan 30 · y / z) does, even when a scale of 0 flattens it. A mirror turns
    // the plane's winding, so that it is seen from its back like a rigid plane drawn with clockwise
    // front faces.
    struct Case {
        const char* name;
        glm::vec3 scale;
        GLenum frontFace;
    };
    const float tilt = 30.0f;
    const Case cases[] = {
        {"stretched twice along y", {1.0f, 2.0f, 1.0f}, GL_CCW},
        {"squashed to half along y", {1.0f, 0.5f, 1.0f}, GL_CCW},
        {"stretched along x, squashed along z", {3.0f, 1.0f, 0.5f}, GL_CCW},
        {"mirrored along x", {-1.0f, 1.0f, 1.0f}, GL_CW},
        {"mirrored and stretched", {-1.0f, 2.0f, 1.0f}, GL_CW},
        // Flattened onto the horizontal plane: its normal is straight up.
        {"flattened along y", {1.0f, 0.0f, 1.0f}, GL_CCW},
    };
    for (const Case& c : cases) {
        const glm::vec4 scaled = meanCovered(render(tilt, false, false, c.scale));
        glFrontFace(c.frontFace);
        const float rigidTilt =
            glm::degrees(std::atan(std::tan(glm::radians(tilt)) * c.scale.y / c.scale.z));
        const glm::vec4 expected = meanCovered(render(rigidTilt, false, false));
        glFrontFace(GL_CCW);
        EXPECT_NEAR(scaled.r, expected.r, 2e-3f) << c.name;
        EXPECT_NEAR(scaled.g, expected.g, 2e-3f) << c.name;
        EXPECT_NEAR(scaled.b, expected.b, 2e-3f) << c.name;
    }
}

TEST_P(LightShadowTest, AnOccluderCastsAShadowOfAmbientLightOnly) {
    const std::vector<glm::vec4> lit = render(0.0f, true, false);
    const std::vector<glm::vec4> shadowed = render(0.0f, true, true);
    float darkest = 1e9f, brightest = 0.0f;
    int inShadow = 0;
    for (size_t i = 0; i < lit.size(); ++i) {
        if (lit[i].a > 0.0f) {
            darkest = std::min(darkest, shadowed[i].g);
            brightest = std::max(brightest, lit[i].g);
            inShadow += shadowed[i].g < lit[i].g * 0.5f ? 1 : 0;
        }
    }
    EXPECT_GT(inShadow, 4);
    EXPECT_LT(inShadow, kSize * kSize / 3);
    // Fully shadowed points keep the ambient term only.
    EXPECT_GT(darkest, 0.0f);
    EXPECT_LT(darkest, brightest * 0.35f);
}

// The plain surfaces leave the normal map out: a tilting map changes the full detail's shading
// and not theirs.
TEST_P(LightShadowTest, OnlyTheFullSurfaceDetailReadsTheNormalMap) {
    const glm::vec4 flat = meanCovered(render(0.0f, false, false));
    const GLuint tilted = byteTexture({230, 128, 200});
    normalMap = tilted;
    const glm::vec4 mapped = meanCovered(render(0.0f, false, false));
    normalMap = flatNormal;
    glDeleteTextures(1, &tilted);
    const bool plain = std::string(GetParam()).find("PLAIN_SURFACES") != std::string::npos;
    if (plain) {
        EXPECT_NEAR(mapped.g, flat.g, 1e-4f);
    } else {
        EXPECT_GT(std::abs(mapped.g - flat.g), 0.02f) << flat.g << " and " << mapped.g;
    }
}

INSTANTIATE_TEST_SUITE_P(SurfaceDetail, LightShadowTest,
                         ::testing::Values("", "#define PLAIN_SURFACES\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("Full") : std::string("Plain");
                         });

} // namespace
