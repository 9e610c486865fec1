// Cost of the game's whole frame (shadow pass, sky, scene, resolve, bloom blur, luminance and
// composite) on the heaviest shipped level under the software renderer, at the shipped settings.
// The time of each pass is read on the clock once the work before it is done. The whole frame is
// compared with a reference in the same run that does the same GPU work with nothing around it: the
// same targets, shader files, meshes and textures, drawn straight from their vertex buffers from a
// list recorded once, with every uniform location looked up once and no game objects or level. The
// camera stands at fixed places around the marble's spawn; every figure is a mean over the same
// number of frames. Further: what each setting the frame-rate target may lower saves (and the
// blur's size, which it leaves), what the sky costs and covers, and the blur with its taps
// written out against its taps counted per pixel. Alternatives measured here and not taken are
// recorded in bench/DECISIONS.md.
#include "BenchGame.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/ShadowMap.h"
#include "render/TextRenderer.h"
#include "scene/GameObject.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <iostream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The frame's size: 480 x 270 keeps a run short; PEBBLERUN_BENCH_SIZE=WxH (1280x720, say)
// measures another.
int benchSize(bool height) {
    int width = 480, tall = 270;
    if (const char* size = std::getenv("PEBBLERUN_BENCH_SIZE")) {
        if (std::sscanf(size, "%dx%d", &width, &tall) != 2 || width < 1 || tall < 1) {
            width = 480;
            tall = 270;
        }
    }
    return height ? tall : width;
}
const int kWidth = benchSize(false);
const int kHeight = benchSize(true);

// The game, started from the source folder with the shipped settings, on the level with the most
// triangles.
Game& game() {
    static Game* instance = [] {
        Game* g = startBenchGame(kWidth, kHeight);
        // The frame at full scale, as the settings give it without a frame-rate target.
        Config::system.targetFps = 0.0f;
        Config::system.renderScale = 1.0f;
        g->mDisplay->setRenderScale(1.0f);
        loadHeaviestLevel(*g);
        std::cerr << "Level: " << g->mLevel->mFile << ", " << g->mLevel->mObjects.size()
                  << " objects" << std::endl;
        return g;
    }();
    return *instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The seconds `frames` frames of the game take, after one untimed frame that absorbs what a
// change just made costs (a rebuild, an upload).
double timeFrames(Game& g, sf::Window& window, int frames) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.render();
    glFinish();
    const Clock::time_point a = Clock::now();
    for (int i = 0; i < frames; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g.render();
        window.display();
    }
    glFinish();
    return seconds(Clock::now() - a);
}

// Free camera at one of four fixed places around the marble's spawn, looking at it.
void placeCamera(Game& g, int place) {
    Camera& camera = *g.mCamera;
    camera.setTarget(nullptr);
    const glm::vec3 spawn = g.mPlayer->mSpawn;
    camera.mYaw = 1.5707964f * static_cast<float>(place);
    camera.mPitch = 0.35f;
    // Behind the look direction, 8 units away and above.
    camera.mPosition = spawn - 8.0f * camera.getForward();
}

// Nine moments of a frame: before its first pass and after each.
using PassStamps = std::array<Clock::time_point, 9>;

// Moment `index`, once the work before it is done: the software renderer defers drawing until a
// flush, so without the wait a pass's work would be counted in whichever pass flushes it. (Its
// timestamp queries, read this way before, put the scene pass's time under the pass before.)
void stamp(PassStamps& stamps, int index) {
    glFinish();
    stamps[static_cast<std::size_t>(index)] = Clock::now();
}

// One mesh as the scene pass draws it: its object's matrix, the material values in effect, its
// textures in sampler order and its alpha; see-through ones are drawn twice.
struct SceneDraw {
    glm::mat4 model;
    glm::vec3 ambient, diffuse, specular;
    float shininess;
    float alpha;
    bool seeThrough;
    std::array<GLuint, 3> textures;
    GLuint vao;
    GLsizei count;
};

struct DepthDraw {
    glm::mat4 model;
    GLuint vao;
    GLsizei count;
};

// The reference frame: the game's frame replayed from lists recorded once, straight from the
// vertex buffers into the display's targets, with programs of its own from the same files.
class ReferenceFrame {
  public:
    // Records what the game's frame at the current camera draws; the game must just have drawn it.
    explicit ReferenceFrame(Game& g) : mDisplay(*g.mDisplay) {
        Level& level = *g.mLevel;
        Light& light = *level.mLights.front();
        mLightSpace = level.getLightSpaceMatrix(light);
        mLightColor = light.getColor();
        mLightDir = light.getDirection();
        mShadowMap = g.mShadowMap.mTexture;
        mShadowFramebuffer = g.mShadowMap.mFramebuffer;
        mSkyTexture = level.mSkyboxTexture;
        mSkyVAO = level.mSkyboxVAO;
        Camera& camera = *g.mCamera;
        mViewPos = camera.mPosition;
        mView = camera.getView();
        mProjection = camera.getProjection();
        mSkyView = glm::mat4(glm::mat3(mView));
        if (light.getAnimation()) {
            mSkyView = mSkyView * glm::mat4_cast(light.getRotation());
        }
        for (const auto& object : level.mObjects) {
            // The casters the game's shadow pass draws.
            if (object->mModel && !Level::outsideShadowVolume(mLightSpace, object->getModelMatrix(),
                                                              object->mModel->mRadius)) {
                for (const auto& mesh : object->mModel->mMeshes) {
                    mDepth.push_back({object->getModelMatrix(), mesh->mVAO,
                                      static_cast<GLsizei>(mesh->mIndices.size())});
                }
            }
        }
        for (const std::size_t index : level.opaqueOrder()) {
            record(*level.mOpaque[index]);
        }
        for (auto it = level.mTransparent.rbegin(); it != level.mTransparent.rend(); ++it) {
            for (const auto& object : it->second) {
                record(*object);
            }
        }
        mOpaqueCount = level.mOpaque.size();
        lookUp();
    }

    // Draws the frame; with `stamps`, the moment before the first pass and after each.
    void draw(PassStamps* stamps = nullptr) {
        const SystemSettings& system = Config::system;
        const auto mark = [&](int index) {
            if (stamps) {
                stamp(*stamps, index);
            }
        };
        mark(0);
        // Shadow pass.
        glUseProgram(mDepthProgram.mProgram);
        glUniformMatrix4fv(mDepthLightSpace, 1, GL_FALSE, glm::value_ptr(mLightSpace));
        glViewport(0, 0, system.shadowSize, system.shadowSize);
        glBindFramebuffer(GL_FRAMEBUFFER, mShadowFramebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_FRONT);
        for (const DepthDraw& d : mDepth) {
            glUniformMatrix4fv(mDepthModel, 1, GL_FALSE, glm::value_ptr(d.model));
            glBindVertexArray(d.vao);
            glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
        }
        glCullFace(GL_BACK);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        mark(1);

        // The scene target.
        const bool multisampled = mDisplay.mMultisampleFBO != 0;
        glBindFramebuffer(GL_FRAMEBUFFER,
                          multisampled ? mDisplay.mMultisampleFBO : mDisplay.mColorFBO);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        mark(2);
        // The sky is drawn inside the scene, after the opaque objects, as the game does.
        mark(3);
        const auto drawSky = [&] {
            glUseProgram(mSkyProgram.mProgram);
            glUniformMatrix4fv(mSkyViewLocation, 1, GL_FALSE, glm::value_ptr(mSkyView));
            glUniformMatrix4fv(mSkyProjection, 1, GL_FALSE, glm::value_ptr(mProjection));
            glDisable(GL_CULL_FACE);
            glDepthFunc(GL_LEQUAL);
            glBindVertexArray(mSkyVAO);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, mSkyTexture);
            glDrawArrays(GL_TRIANGLES, 0, 36);
            glDepthFunc(GL_LESS);
            glEnable(GL_CULL_FACE);
            glUseProgram(mSceneProgram.mProgram);
        };

        // Scene.
        glUseProgram(mSceneProgram.mProgram);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, mShadowMap);
        glUniform3fv(mScene.viewPos, 1, glm::value_ptr(mViewPos));
        glUniformMatrix4fv(mScene.view, 1, GL_FALSE, glm::value_ptr(mView));
        glUniformMatrix4fv(mScene.projection, 1, GL_FALSE, glm::value_ptr(mProjection));
        glUniformMatrix4fv(mScene.lightSpace, 1, GL_FALSE, glm::value_ptr(mLightSpace));
        glUniform3fv(mScene.lightColor, 1, glm::value_ptr(mLightColor));
        glUniform3fv(mScene.lightDir, 1, glm::value_ptr(mLightDir));
        for (std::size_t i = 0; i < mDraws.size(); ++i) {
            if (i == mOpaqueCount) {
                drawSky();
                glDepthMask(GL_FALSE);
            }
            const SceneDraw& d = mDraws[i];
            glUniformMatrix4fv(mScene.model, 1, GL_FALSE, glm::value_ptr(d.model));
            glUniform3fv(mScene.ambient, 1, glm::value_ptr(d.ambient));
            glUniform3fv(mScene.diffuse, 1, glm::value_ptr(d.diffuse));
            glUniform3fv(mScene.specular, 1, glm::value_ptr(d.specular));
            glUniform1f(mScene.shininess, d.shininess);
            glUniform1f(mScene.alpha, d.alpha);
            for (GLenum unit = 0; unit < 3; ++unit) {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, d.textures[unit]);
            }
            glBindVertexArray(d.vao);
            if (d.seeThrough) {
                glCullFace(GL_FRONT);
                glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
                glCullFace(GL_BACK);
            }
            glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
        }
        if (mOpaqueCount == mDraws.size()) {
            drawSky();
        }
        glDepthMask(GL_TRUE);
        mark(4);

        // Resolve.
        if (multisampled) {
            glBindFramebuffer(GL_FRAMEBUFFER, mDisplay.mColorFBO);
            glDisable(GL_DEPTH_TEST);
            glUseProgram(mResolveProgram.mProgram);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, mDisplay.mMultisampleTex);
            glUniform1i(mResolveSamples, mStoredSamples);
            glBindVertexArray(mDisplay.mQuadVAO);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        mark(5);

        // Bloom blur.
        const bool post = system.postProcessing;
        glBindVertexArray(mDisplay.mQuadVAO);
        if (post) {
            const sf::Vector2i blur = mDisplay.blurSize();
            glViewport(0, 0, blur.x, blur.y);
            glActiveTexture(GL_TEXTURE0);
            for (int i = 0; i < 2 * system.blurAmount; ++i) {
                glUseProgram(i == 0 ? mReducingBlur.mProgram : mBlurPrograms[i % 2].mProgram);
                glBindFramebuffer(GL_FRAMEBUFFER, mDisplay.mPingPongFBO[i % 2]);
                glBindTexture(GL_TEXTURE_2D,
                              i == 0 ? mDisplay.mColorTex[1] : mDisplay.mPingPongTex[(i + 1) % 2]);
                glDrawArrays(GL_TRIANGLES, 0, 6);
            }
        }
        mark(6);

        // Average brightness.
        glBindFramebuffer(GL_FRAMEBUFFER, mDisplay.mLuminanceFBO);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, 1, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mDisplay.mColorTex[0]);
        glGenerateMipmap(GL_TEXTURE_2D);
        glUseProgram(mPostProgram.mProgram);
        glUniform1i(mPostScreen, 0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        mark(7);

        // Composite.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        if (post) {
            glUseProgram(mBloomProgram.mProgram);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, mDisplay.mPingPongTex[1]);
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, mDisplay.mLuminanceTex);
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(mBloom.screen, 0);
            glUniform1i(mBloom.blur, 1);
            glUniform1i(mBloom.luminance, 2);
            glUniform1f(mBloom.gamma, system.gamma);
            glUniform1f(mBloom.exposure, system.exposure);
        }
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        glUseProgram(0);
        mark(8);
        // The text overlay is drawn over both frames alike; it is not one of the picture's passes.
        TextRenderer::instance().render();
    }

  private:
    struct SceneUniforms {
        GLint viewPos, view, projection, lightSpace, lightColor, lightDir, model, ambient, diffuse,
            specular, shininess, alpha;
    };
    struct BloomUniforms {
        GLint screen, blur, luminance, gamma, exposure;
    };

    void record(GameObject& object) {
        const bool seeThrough = object.mAlpha < 1.0f && Config::system.transparency;
        for (const auto& mesh : object.mModel->mMeshes) {
            SceneDraw d{};
            d.model = object.getModelMatrix();
            d.ambient = object.mAmbientSet ? object.mAmbient : mesh->mAmbient;
            d.diffuse = object.mDiffuseSet ? object.mDiffuse : mesh->mDiffuse;
            d.specular = object.mSpecularSet ? object.mSpecular : mesh->mSpecular;
            d.shininess = object.mShininessSet ? object.mShininess : mesh->mShininess;
            d.alpha = seeThrough ? object.mAlpha : 1.0f;
            d.seeThrough = seeThrough;
            // The game binds them in the sampler names' order to units 0, 1, 2.
            std::size_t unit = 0;
            for (const auto& [sampler, texture] : mesh->mTextures) {
                if (unit < 3) {
                    d.textures[unit] = texture;
                    mSamplers[unit] = sampler;
                }
                ++unit;
            }
            d.vao = mesh->mVAO;
            d.count = static_cast<GLsizei>(mesh->mIndices.size());
            mDraws.push_back(d);
        }
    }

    void lookUp() {
        mDepthLightSpace = mDepthProgram.getUniformLocation("lightSpaceMatrix");
        mDepthModel = mDepthProgram.getUniformLocation("modelMatrix");
        mSkyViewLocation = mSkyProgram.getUniformLocation("viewMatrix");
        mSkyProjection = mSkyProgram.getUniformLocation("projectionMatrix");
        const Shader& s = mSceneProgram;
        mScene = {s.getUniformLocation("viewPos"),
                  s.getUniformLocation("viewMatrix"),
                  s.getUniformLocation("projectionMatrix"),
                  s.getUniformLocation("lightSpaceMatrix"),
                  s.getUniformLocation("lightColor"),
                  s.getUniformLocation("lightDir"),
                  s.getUniformLocation("modelMatrix"),
                  s.getUniformLocation("material.ambient"),
                  s.getUniformLocation("material.diffuse"),
                  s.getUniformLocation("material.specular"),
                  s.getUniformLocation("material.shininess"),
                  s.getUniformLocation("alpha")};
        // Samplers keep their units for the program's life: set once.
        glUseProgram(s.mProgram);
        for (int unit = 0; unit < 3; ++unit) {
            glUniform1i(s.getUniformLocation(mSamplers[unit]), unit);
        }
        glUniform1i(s.getUniformLocation("shadowMap"), 3);
        glUseProgram(mSkyProgram.mProgram);
        glUniform1i(mSkyProgram.getUniformLocation("skybox"), 0);
        glUseProgram(0);
        mPostScreen = mPostProgram.getUniformLocation("screenTexture");
        mResolveSamples = mResolveProgram.getUniformLocation("samples");
        if (mDisplay.mMultisampleTex != 0) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, mDisplay.mMultisampleTex);
            glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES,
                                     &mStoredSamples);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        }
        const Shader& b = mBloomProgram;
        mBloom = {b.getUniformLocation("screenTexture"), b.getUniformLocation("blurTexture"),
                  b.getUniformLocation("luminanceTexture"), b.getUniformLocation("gamma"),
                  b.getUniformLocation("exposure")};
    }

    Display& mDisplay;
    Shader mDepthProgram{"shader/depth.vert", "shader/depth.frag"};
    Shader mSkyProgram{"shader/skybox.vert", "shader/skybox.frag"};
    Shader mSceneProgram{"shader/light.vert", "shader/light.frag"};
    Shader mPostProgram{"shader/post.vert", "shader/post.frag"};
    Shader mResolveProgram{"shader/resolve.vert", "shader/resolve.frag"};
    Shader mBloomProgram{"shader/bloom.vert", "shader/bloom.frag"};
    // The blur with its taps as the display gives them.
    std::array<Shader, 2> mBlurPrograms{Shader("shader/blur_hor.vert", "shader/blur_hor.frag",
                                               Display::footprintDefine(sf::Vector2i(1, 1))),
                                        Shader("shader/blur_vert.vert", "shader/blur_vert.frag")};
    Shader mReducingBlur{"shader/blur_hor.vert", "shader/blur_hor.frag",
                         Display::footprintDefine(
                             Display::footprintTaps(mDisplay.targetSize(), mDisplay.blurSize()))};
    std::vector<DepthDraw> mDepth;
    std::vector<SceneDraw> mDraws;
    std::size_t mOpaqueCount = 0;
    std::array<std::string, 3> mSamplers{"texDiffuse", "texNormal", "texSpecular"};
    glm::mat4 mLightSpace, mView, mProjection, mSkyView;
    glm::vec3 mLightColor, mLightDir, mViewPos;
    GLuint mShadowMap = 0, mShadowFramebuffer = 0, mSkyTexture = 0, mSkyVAO = 0;
    GLint mDepthLightSpace = -1, mDepthModel = -1, mSkyViewLocation = -1, mSkyProjection = -1;
    GLint mPostScreen = -1, mResolveSamples = -1, mStoredSamples = 1;
    SceneUniforms mScene{};
    BloomUniforms mBloom{};
};

// Stamps the moment after each pass of the game's own frame. The sky is drawn inside the scene
// pass, after the opaque objects; its moment follows the scene target's at once, as in the
// reference.
class PassStamper final : public Game::PassObserver {
  public:
    explicit PassStamper(PassStamps& stamps) : mStamps(stamps) {}
    void passDone(Game::Pass pass) override {
        static constexpr int kAfter[] = {1, 2, 4, 5, 6, 7, 8};
        stamp(mStamps, kAfter[static_cast<int>(pass)]);
        if (pass == Game::Pass::SceneTarget) {
            stamp(mStamps, 3);
        }
    }

  private:
    PassStamps& mStamps;
};

// The game's frame as `Game::render` draws it, with a timestamp before it and after each pass.
void timedGameFrame(Game& g, PassStamps& stamps) {
    PassStamper stamper(stamps);
    stamp(stamps, 0);
    g.render(&stamper);
}

constexpr int kPasses = 8;
static_assert(std::tuple_size<PassStamps>::value == kPasses + 1, "a moment around each pass");
const char* const kPassNames[kPasses] = {"shadow_ms",  "clear_ms", "sky_ms",   "scene_ms",
                                         "resolve_ms", "blur_ms",  "lumin_ms", "composite_ms"};

// Adds each pass's time in milliseconds from a frame's moments to `sums`.
void addPassTimes(const PassStamps& stamps, std::array<double, kPasses>& sums) {
    for (std::size_t i = 0; i < kPasses; ++i) {
        sums[i] += 1000.0 * seconds(stamps[i + 1] - stamps[i]);
    }
}

// Arguments: frames per camera place; multisampling samples; post-processing on (1) or off (0).
// The first run is the shipped settings.
void BM_FrameAgainstSameWork(benchmark::State& state) {
    Game& g = game();
    sf::Window& window = *g.mDisplay->getWindow();
    const int frames = static_cast<int>(state.range(0));
    const int savedSamples = Config::system.msaaSamples;
    const bool savedPost = Config::system.postProcessing;
    Config::system.msaaSamples = static_cast<int>(state.range(1));
    Config::system.postProcessing = state.range(2) != 0;
    g.mDisplay->recreateFramebuffers();
    PassStamps stamps[2];

    double full = 0.0, reference = 0.0;
    std::array<double, kPasses> gamePasses{}, referencePasses{};
    int timed = 0;
    unsigned triangles = 0;
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; ++place) {
            placeCamera(g, place);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            g.render(); // the lists the reference records are this frame's
            ReferenceFrame plain(g);
            glFinish();
            const Clock::time_point a = Clock::now();
            for (int i = 0; i < frames; ++i) {
                plain.draw();
                window.display();
            }
            glFinish();
            const Clock::time_point b = Clock::now();
            for (int i = 0; i < frames; ++i) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                g.render();
                window.display();
            }
            glFinish();
            const Clock::time_point c = Clock::now();
            reference += seconds(b - a);
            full += seconds(c - b);
            iteration += seconds(c - b);
            triangles = g.triangleCount();

            // Pass times, from frames of their own so that the waits do not count above.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            timedGameFrame(g, stamps[0]);
            plain.draw(&stamps[1]);
            addPassTimes(stamps[0], gamePasses);
            addPassTimes(stamps[1], referencePasses);
            ++timed;
        }
        state.SetIterationTime(iteration);
    }
    Config::system.msaaSamples = savedSamples;
    Config::system.postProcessing = savedPost;
    g.mDisplay->recreateFramebuffers();

    const double perFrame = 1000.0 / (4.0 * frames * static_cast<double>(state.iterations()));
    state.counters["frame_ms"] = full * perFrame;
    state.counters["ref_ms"] = reference * perFrame;
    state.counters["ratio"] = full / reference;
    state.counters["triangles"] = triangles;
    for (int i = 0; i < kPasses; ++i) {
        state.counters[kPassNames[i]] = gamePasses[static_cast<std::size_t>(i)] / timed;
        state.counters[std::string("ref_") + kPassNames[i]] =
            referencePasses[static_cast<std::size_t>(i)] / timed;
    }
}

BENCHMARK(BM_FrameAgainstSameWork)
    ->Args({5, 4, 1})
    ->Args({5, 1, 0})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One setting the frame-rate target may lower, changed from the shipped settings.
struct Variant {
    const char* name;
    void (*apply)(Game&, bool lowered);
};

void setSamples(Game& g, int samples) {
    Config::system.msaaSamples = samples;
    g.mDisplay->recreateFramebuffers();
}

void setShadow(Game& g, int size) {
    g.mShadowMap = ShadowMap(size);
    Config::system.shadowSize = size;
}

// Two samples cost a software renderer what four do: it stores four either way.
const Variant kVariants[] = {
    {"samples_1", [](Game& g, bool low) { setSamples(g, low ? 1 : 4); }},
    {"aniso_1", [](Game&, bool low) { Texture::setAnisotropy(low ? 1 : 4); }},
    {"blur_pairs_1", [](Game&, bool low) { Config::system.blurAmount = low ? 1 : 2; }},
    // The blur targets at an eighth of the scene's size instead of a quarter.
    {"blur_factor_8",
     [](Game& g, bool low) {
         Config::system.blurFactor = low ? 8 : 4;
         g.mDisplay->recreateFramebuffers();
     }},
    {"shadow_1024", [](Game& g, bool low) { setShadow(g, low ? 1024 : 2048); }},
    {"shadow_512", [](Game& g, bool low) { setShadow(g, low ? 512 : 2048); }},
    {"scale_0.7", [](Game& g, bool low) { g.mDisplay->setRenderScale(low ? 0.7f : 1.0f); }},
    {"no_post", [](Game&, bool low) { Config::system.postProcessing = !low; }},
    // The level draws no sky without its program.
    {"no_sky",
     [](Game& g, bool low) {
         static std::shared_ptr<Shader> sky = g.mSkyboxShader;
         g.mSkyboxShader = low ? nullptr : sky;
     }},
};

// What each setting the frame-rate target may lower saves from the frame at the shipped settings:
// frames alternate shipped, lowered, lowered, shipped at two camera places, and the counter is
// the lowered frame's time over the shipped one's (below 1 saves). Argument: frames per block.
void BM_SettingCost(benchmark::State& state) {
    Game& g = game();
    sf::Window& window = *g.mDisplay->getWindow();
    const int frames = static_cast<int>(state.range(0));
    Texture::setAnisotropy(4);
    setSamples(g, 4);
    const auto block = [&](const Variant& v, bool low) {
        v.apply(g, low);
        return timeFrames(g, window, frames);
    };
    std::vector<double> shipped(std::size(kVariants)), lowered(std::size(kVariants));
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; place += 2) {
            placeCamera(g, place);
            for (std::size_t v = 0; v < std::size(kVariants); ++v) {
                const double a1 = block(kVariants[v], false);
                const double b1 = block(kVariants[v], true);
                const double b2 = block(kVariants[v], true);
                const double a2 = block(kVariants[v], false);
                shipped[v] += a1 + a2;
                lowered[v] += b1 + b2;
                iteration += a1 + a2 + b1 + b2;
            }
        }
        state.SetIterationTime(iteration);
    }
    double all = 0.0;
    for (std::size_t v = 0; v < std::size(kVariants); ++v) {
        state.counters[kVariants[v].name] = lowered[v] / shipped[v];
        all += shipped[v];
    }
    state.counters["shipped_ms"] =
        all * 1000.0 /
        (2.0 * 2.0 * frames * static_cast<double>(std::size(kVariants) * state.iterations()));
}

BENCHMARK(BM_SettingCost)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What filtering the colour maps alone (`system.anisotropy-color-only`, as shipped) saves from the
// frame at the shipped settings over filtering every texture and the sky at the same level: frames
// alternate every texture, colour maps only, colour maps only, every texture at four camera places.
// Counters: `ratio` is the colour-only frame's time over the other's (below 1 saves). Arguments:
// frames per block, anisotropy level.
void BM_AnisotropyColorOnly(benchmark::State& state) {
    Game& g = game();
    sf::Window& window = *g.mDisplay->getWindow();
    const int frames = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    setSamples(g, 4);
    // Measured where the filtering is in force: the display holds it at 1 on a renderer whose
    // filtering can take seconds a frame (the software one), whatever the rule.
    const int held = Texture::instance().mAnisotropyCap;
    Texture::capAnisotropy(0);
    const bool shipped = Config::system.anisotropyColorOnly;
    const auto block = [&](bool colorOnly) {
        Config::system.anisotropyColorOnly = colorOnly;
        Texture::setAnisotropy(level);
        return timeFrames(g, window, frames);
    };
    double every = 0.0, only = 0.0;
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; ++place) {
            placeCamera(g, place);
            const double a1 = block(false);
            const double b1 = block(true);
            const double b2 = block(true);
            const double a2 = block(false);
            every += a1 + a2;
            only += b1 + b2;
            iteration += a1 + a2 + b1 + b2;
        }
        state.SetIterationTime(iteration);
    }
    Config::system.anisotropyColorOnly = shipped;
    Texture::capAnisotropy(held);
    Texture::setAnisotropy(4);
    const double count = 4.0 * 2.0 * frames * static_cast<double>(state.iterations());
    state.counters["ratio"] = only / every;
    state.counters["every_ms"] = every * 1000.0 / count;
    state.counters["color_only_ms"] = only * 1000.0 / count;
}

BENCHMARK(BM_AnisotropyColorOnly)
    ->Args({3, 4})
    ->Args({3, 16})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the sky as the game draws it costs, over the same scene at the four camera places: the sky
// drawn over the opaque objects' depth, and the counters are its median draw, its share of the
// whole frame and the share of the sky's pixels (samples) in the picture. Argument: samples.
void BM_SkyDraw(benchmark::State& state) {
    Game& g = game();
    Level& level = *g.mLevel;
    const int savedSamples = Config::system.msaaSamples;
    setSamples(g, static_cast<int>(state.range(0)));
    GLuint query = 0;
    glGenQueries(1, &query);
    constexpr int kRounds = 7, kDraws = 3;
    std::vector<double> sky, frames;
    double skySamples = 0.0;
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; ++place) {
            placeCamera(g, place);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            g.render();
            glFinish();
            Clock::time_point a = Clock::now();
            g.render();
            glFinish();
            frames.push_back(seconds(Clock::now() - a));
            // The opaque objects' depth, which hides most of the sky, then only the sky.
            g.mDisplay->bindScene();
            level.render(g.mShadowMap.mTexture, g.mSceneShader, nullptr);
            glBeginQuery(GL_SAMPLES_PASSED, query);
            level.renderSkybox(g.mSkyboxShader);
            glEndQuery(GL_SAMPLES_PASSED);
            GLuint passed = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
            skySamples += passed / (static_cast<double>(g.mDisplay->targetSize().x) *
                                    g.mDisplay->targetSize().y * g.mDisplay->targetSamples());
            for (int round = 0; round < kRounds; ++round) {
                glFinish();
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kDraws; ++i) {
                    level.renderSkybox(g.mSkyboxShader);
                }
                glFinish();
                sky.push_back(seconds(Clock::now() - start) / kDraws);
                iteration += sky.back();
            }
        }
        state.SetIterationTime(iteration);
    }
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2] * 1000.0;
    };
    state.counters["sky_ms"] = middle(sky);
    state.counters["frame_ms"] = middle(frames);
    state.counters["sky_share"] = middle(sky) / middle(frames);
    state.counters["sky_pixels"] = skySamples / (4.0 * static_cast<double>(state.iterations()));
    glDeleteQueries(1, &query);
    setSamples(g, savedSamples);
}

BENCHMARK(BM_SkyDraw)
    ->Arg(4)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window's picture after a frame, 3 bytes a pixel.
std::vector<unsigned char> windowPixels() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// The one-minute load average, to read each figure against.
double loadAverage() {
    double load = -1.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1.0;
        }
        std::fclose(file);
    }
    return load;
}

// The blur with its taps written out (as the game draws it) against the same file with its taps
// counted per pixel (as a file without the define draws it). Frames alternate in blocks at two
// camera places; the counters are each frame's and blur's time, the written-out frame over the
// counted one, the share of the frame saved, and how far the window's pictures lie apart in 0..255
// (largest difference and pixels that differ at all).
// Arguments: frames per block; multisampling samples.
void BM_BlurTapsWrittenOut(benchmark::State& state) {
    Game& g = game();
    Display& display = *g.mDisplay;
    sf::Window& window = *display.getWindow();
    const double loadBefore = loadAverage();
    const int savedSamples = Config::system.msaaSamples;
    setSamples(g, static_cast<int>(state.range(1)));
    const int frames = static_cast<int>(state.range(0));
    const std::shared_ptr<Shader> written[2] = {display.mReducingBlurShader,
                                                display.mBlurShaders[0]};
    const auto counted = std::make_shared<Shader>("shader/blur_hor.vert", "shader/blur_hor.frag");
    const std::shared_ptr<Shader> ways[2][2] = {{written[0], written[1]}, {counted, counted}};
    PassStamps stamps;
    std::array<double, 2> frameTime{}, blurTime{};
    const auto block = [&](int way) {
        display.mReducingBlurShader = ways[way][0];
        display.mBlurShaders[0] = ways[way][1];
        const double spent = timeFrames(g, window, frames);
        frameTime[static_cast<std::size_t>(way)] += spent;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        timedGameFrame(g, stamps);
        std::array<double, kPasses> passes{};
        addPassTimes(stamps, passes);
        blurTime[static_cast<std::size_t>(way)] += passes[5];
        return spent;
    };
    // The window's picture drawn each way; the counted one differs from the written-out one by
    // its largest channel difference, over the pixels with any.
    const auto picture = [&](int way) {
        display.mReducingBlurShader = ways[way][0];
        display.mBlurShaders[0] = ways[way][1];
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g.render();
        return windowPixels();
    };
    int largest = 0;
    double differing = 0.0;
    int blocks = 0;
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; place += 2) {
            placeCamera(g, place);
            for (const int way : {0, 1, 1, 0}) {
                iteration += block(way);
            }
            blocks += 2;
            const std::vector<unsigned char> reference = picture(0);
            const std::vector<unsigned char> other = picture(1);
            for (std::size_t i = 0; i < reference.size(); i += 3) {
                int d = 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    d = std::max(d, std::abs(int(other[i + c]) - int(reference[i + c])));
                }
                largest = std::max(largest, d);
                differing += d > 0 ? 1.0 : 0.0;
            }
        }
        state.SetIterationTime(iteration);
    }
    display.mReducingBlurShader = written[0];
    display.mBlurShaders[0] = written[1];
    setSamples(g, savedSamples);

    const char* const names[2] = {"written", "counted"};
    for (std::size_t way = 0; way < 2; ++way) {
        state.counters[std::string(names[way]) + "_frame_ms"] =
            frameTime[way] * 1000.0 / (frames * blocks);
        state.counters[std::string(names[way]) + "_blur_ms"] = blurTime[way] / blocks;
    }
    state.counters["frame_over_counted"] = frameTime[0] / frameTime[1];
    state.counters["saved_of_counted"] = 1.0 - frameTime[0] / frameTime[1];
    state.counters["largest_diff_counted"] = largest;
    state.counters["differing_px_counted"] =
        differing / (2.0 * static_cast<double>(state.iterations()));
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}

BENCHMARK(BM_BlurTapsWrittenOut)
    ->Args({8, 4})
    ->Args({8, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
