#include "render/Display.h"

#include "config/Config.h"
#include "core/Log.h"
#include "gl/ContextCaches.h"
#include "gl/GlObject.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "render/DisplayConnection.h"
#include "render/GlDriver.h"
#include "render/TextRenderer.h"

#include <SFML/Window.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

namespace {

// The full-screen quad: two triangles of (x, y, u, v).
constexpr GLfloat kQuad[] = {-1.0f, 1.0f,  0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f,
                             1.0f,  -1.0f, 1.0f, 0.0f, -1.0f, 1.0f,  0.0f, 1.0f,
                             1.0f,  -1.0f, 1.0f, 0.0f, 1.0f,  1.0f,  1.0f, 1.0f};

// A colour texture of `width` x `height` with no data, clamped at its edges.
GLuint makeTexture(int width, int height, GLint format, GLenum type, GLint minFilter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGB, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A 16-bit float colour texture: the scene keeps values above 1 until the tone mapping.
GLuint makeColorTexture(int width, int height, GLint minFilter) {
    return makeTexture(width, height, GL_RGB16F, GL_FLOAT, minFilter);
}

// A framebuffer with `texture` as its only colour attachment; false when it is incomplete.
bool makeTextureTarget(GLuint& framebuffer, GLuint texture) {
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void deleteTextures(std::array<GLuint, 2>& names, std::size_t count) {
    glDeleteTextures(static_cast<GLsizei>(count), names.data());
    names.fill(0);
}

void deleteFramebuffer(GLuint& name) {
    glDeleteFramebuffers(1, &name);
    name = 0;
}

void deleteRenderbuffer(GLuint& name) {
    glDeleteRenderbuffers(1, &name);
    name = 0;
}

void deleteTexture(GLuint& name) {
    glDeleteTextures(1, &name);
    name = 0;
}

// The location of `name` in `shader`'s current program, or -1 when there is no program. The shader
// remembers its locations until it is rebuilt, so passes may ask every frame.
GLint locate(const std::shared_ptr<Shader>& shader, const char* name) {
    return shader && shader->mProgram != 0 ? shader->getUniformLocation(name) : -1;
}

// Sets a uniform of the current program; a location of -1 (a name the program lacks) is skipped.
void setUniform(GLint location, GLint value) {
    if (location != -1) {
        glUniform1i(location, value);
    }
}

void setUniform(GLint location, GLfloat value) {
    if (location != -1) {
        glUniform1f(location, value);
    }
}

bool linked(const std::shared_ptr<Shader>& shader) {
    return shader && shader->isLinked();
}

// Brings one setting into [1, limit], naming the setting, its value and the limit.
void clampSetting(int& value, const char* name, int limit) {
    if (value > limit) {
        Log::message("Display: " + std::string(name) + " " + std::to_string(value) +
                     " is above the driver's maximum of " + std::to_string(limit) + ", using " +
                     std::to_string(limit));
        value = limit;
    } else if (value < 1) {
        Log::message("Display: " + std::string(name) + " " + std::to_string(value) +
                     " is below 1, using 1");
        value = 1;
    }
}

// Brings the window size into `maxWidth` x `maxHeight`, naming what set the limit.
void clampWindowSize(int maxWidth, int maxHeight, const std::string& limit) {
    SystemSettings& system = Config::system;
    if (system.width <= maxWidth && system.height <= maxHeight) {
        return;
    }
    const int width = std::min(system.width, maxWidth);
    const int height = std::min(system.height, maxHeight);
    Log::message("Display: Window size " + std::to_string(system.width) + " x " +
                 std::to_string(system.height) + " is larger than " + limit + " of " +
                 std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + ", using " +
                 std::to_string(width) + " x " + std::to_string(height));
    system.width = width;
    system.height = height;
}

// The probe of `anisotropyUnbounded`: a texture read with the coordinates of the full-screen
// quad stretched by `scale`.
constexpr char kProbeVertex[] = R"(#version 400
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoords;
uniform vec2 scale;
out vec2 uv;
void main() {
    uv = texCoords * scale;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
constexpr char kProbeFragment[] = R"(#version 400
in vec2 uv;
uniform sampler2D probe;
out vec4 color;
void main() { color = texture(probe, uv); }
)";

GLuint compileStage(GLenum type, const char* source) {
    const GLuint stage = glCreateShader(type);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    return stage;
}

// Whether anisotropic filtering at `level` costs this renderer more the more elongated a pixel's
// footprint is, past the bound the level sets: a footprint 4096 texels long for one wide and one
// 256 long, both far beyond what any level filters, cost a renderer that keeps to the level the
// same; one that does not pays about ten times as much for the longer. Measured on the quad
// `quad` drawn into a small target, each footprint's fastest of a few draws.
bool measureUnboundedAnisotropy(GLuint quad, GLint level) {
    constexpr int kTexels = 64; // the probed texture's size
    constexpr int kPixels = 16; // the target's
    constexpr double kSlowerBy = 3.0;
    constexpr float kShorter = 256.0f; // texels along the footprint
    constexpr float kLonger = 4096.0f; // 16 times as long: about 10 times the time, unbounded
    constexpr int kDraws = 5;
    using Clock = std::chrono::steady_clock;

    const GLuint program = glCreateProgram();
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, kProbeVertex);
    const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, kProbeFragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<GLubyte> grey(4 * kTexels * kTexels, 128);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexels, kTexels, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 grey.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    const GLuint target = makeTexture(kPixels, kPixels, GL_RGBA8, GL_UNSIGNED_BYTE, GL_LINEAR);
    GLuint framebuffer = 0;
    bool unbounded = false;
    if (makeTextureTarget(framebuffer, target) && linked == GL_TRUE) {
        glViewport(0, 0, kPixels, kPixels);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "probe"), 0);
        const GLint scale = glGetUniformLocation(program, "scale");
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(quad);
        // Texels along u per pixel; one along v.
        const auto draw = [&](float elongation) {
            glUniform2f(scale, elongation * kPixels / kTexels,
                        static_cast<float>(kPixels) / kTexels);
            const Clock::time_point start = Clock::now();
            glDrawArrays(GL_TRIANGLES, 0, 6);
            glFinish();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        draw(kShorter); // the renderer's own set-up for this state, untimed
        // Taken in turns and each the fastest of several, so that other work on the machine
        // slows both alike and a draw it held up does not count.
        double shorter = draw(kShorter);
        double longer = draw(kLonger);
        for (int i = 1; i < kDraws; ++i) {
            shorter = std::min(shorter, draw(kShorter));
            longer = std::min(longer, draw(kLonger));
        }
        unbounded = longer > kSlowerBy * shorter;
        glBindVertexArray(0);
        glUseProgram(0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return unbounded;
}

} // namespace

Display::Display() {
    SystemSettings& system = Config::system;
    if (system.width < 1 || system.height < 1) {
        // The window system cannot open such a window; fall back rather than fail.
        const SystemSettings defaults;
        Log::error("Display: Invalid window size " + std::to_string(system.width) + " x " +
                   std::to_string(system.height) + ", using " + std::to_string(defaults.width) +
                   " x " + std::to_string(defaults.height));
        system.width = defaults.width;
        system.height = defaults.height;
    }
    // The window object exists before the screen is measured: it holds the window library's
    // display connection, so the measuring does not open and close a connection of its own,
    // which lets a server that resets when its last client leaves drop the window's.
    mWindow = std::make_shared<sf::Window>();
    // A window beyond the screen cannot be seen whole, and one beyond what the window system
    // can address fails in the first frame.
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    if (desktop.width > 0 && desktop.height > 0) {
        clampWindowSize(static_cast<int>(desktop.width), static_cast<int>(desktop.height),
                        "the screen");
    }
    const sf::VideoMode mode(static_cast<unsigned>(system.width),
                             static_cast<unsigned>(system.height), 32);
    const sf::ContextSettings context(24, 0, 0, 4, 0); // depth, stencil, antialiasing, version
    mWindow->create(mode, system.title,
                    system.fullscreen ? sf::Style::Fullscreen : sf::Style::Default, context);
    mWindow->setVerticalSyncEnabled(system.vsync);
    mWindow->setMouseCursorVisible(false);
    mWindowedSize = sf::Vector2i(system.width, system.height);
    // The driver stays until exit, whenever this window closes (see GlDriver).
    GlDriver::keepLoaded();

    glewExperimental = GL_TRUE;
    const GLenum loaded = glewInit();
    if (loaded != GLEW_OK) {
        loaderFailed(reinterpret_cast<const char*>(glewGetErrorString(loaded)), std::cin);
    }
    // The loader may leave an error of its own probing behind; it is not the game's.
    while (glGetError() != GL_NO_ERROR) {
    }
    applyDriverLimits();
    clampToDriver();
    mRenderScale = std::clamp(system.renderScale, SystemSettings::kMinRenderScale, 1.0f);

    mPostShader = std::make_shared<Shader>("shader/post.vert", "shader/post.frag");
    mBloomShader = std::make_shared<Shader>("shader/bloom.vert", "shader/bloom.frag");
    mBlurShaders[0] = std::make_shared<Shader>("shader/blur_hor.vert", "shader/blur_hor.frag",
                                               footprintDefine(sf::Vector2i(1, 1)));
    mBlurShaders[1] = std::make_shared<Shader>("shader/blur_vert.vert", "shader/blur_vert.frag");
    mResolveShader = std::make_shared<Shader>("shader/resolve.vert", "shader/resolve.frag");
    mDrawBuffers = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};

    // Position (x, y) and texture coordinate (u, v).
    makeStaticVertexArray(mQuadVAO, mQuadVBO, kQuad, sizeof(kQuad), {2, 2});
    // Before any texture is made, so that none is filtered at a level this renderer cannot bound.
    if (anisotropyUnbounded()) {
        Texture::capAnisotropy(1);
        if (system.anisotropy > 1 || system.anisotropyMax > 1) {
            Log::message("Display: Anisotropic filtering on this renderer can take seconds a "
                         "frame in grazing views; textures are filtered at anisotropy 1");
        }
    } else {
        Texture::capAnisotropy(0);
    }

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    recreateFramebuffers();
}

Display::~Display() {
    if (mWindow && mWindow->setActive(true)) {
        // The caches let go of their objects while the context they belong to still exists.
        ContextCaches::releaseAll();
        deleteTargets();
        glDeleteBuffers(1, &mQuadVBO);
        glDeleteVertexArrays(1, &mQuadVAO);
        mQuadVBO = 0;
        mQuadVAO = 0;
    }
    mPostShader.reset();
    mBloomShader.reset();
    mBlurShaders = {};
    mReducingBlurShader.reset();
    mResolveShader.reset();
    mDrawBuffers.clear();
    if (mWindow) {
        mWindow->close();
        mWindow.reset();
    }
}

void Display::applyDriverLimits() {
    glGetIntegerv(GL_MAX_SAMPLES, &mMaxSamples);
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &mMaxAnisotropy);
    // A driver that reports nothing (no multisampling, no anisotropic filtering) still allows 1.
    mMaxSamples = mMaxSamples < 1 ? 1 : mMaxSamples;
    mMaxAnisotropy = mMaxAnisotropy < 1 ? 1 : mMaxAnisotropy;
    SystemSettings& system = Config::system;
    clampSetting(system.msaaSamples, "system.msaa-samples", mMaxSamples);
    clampSetting(system.msaaSamplesMax, "system.msaa-samples-max", mMaxSamples);
    clampSetting(system.anisotropy, "system.anisotropy", mMaxAnisotropy);
    clampSetting(system.anisotropyMax, "system.anisotropy-max", mMaxAnisotropy);
}

bool Display::anisotropyUnbounded() const {
    // The renderer stays the same for the whole process; measuring it once spares every later
    // window the probe's time.
    static std::optional<bool> unbounded;
    if (mMaxAnisotropy <= 1) {
        return false; // nothing to filter with
    }
    if (!unbounded) {
        unbounded = measureUnboundedAnisotropy(mQuadVAO, mMaxAnisotropy);
    }
    return *unbounded;
}

void Display::clampToDriver() {
    // Every frame is drawn through viewports and render targets of the window's size.
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    if (viewport[0] < 1 || viewport[1] < 1 || renderbuffer < 1) {
        return; // nothing known to clamp to
    }
    SystemSettings& system = Config::system;
    const int previousWidth = system.width;
    const int previousHeight = system.height;
    clampWindowSize(std::min(viewport[0], renderbuffer), std::min(viewport[1], renderbuffer),
                    "the driver's maximum");
    if (system.width != previousWidth || system.height != previousHeight) {
        mWindow->setSize(sf::Vector2u(static_cast<unsigned>(system.width),
                                      static_cast<unsigned>(system.height)));
    }
}

void Display::bindDefault() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Display::loaderFailed(const std::string& reason, std::istream& console) {
    std::cerr << "Could not initialize GLEW: " << reason << std::endl;
    console.get();
    std::exit(1);
}

void Display::deleteTargets() {
    deleteTextures(mColorTex, mDrawBuffers.size());
    deleteFramebuffer(mColorFBO);
    deleteRenderbuffer(mColorDepth);
    deleteTexture(mMultisampleTex);
    deleteFramebuffer(mMultisampleFBO);
    deleteRenderbuffer(mMultisampleDepth);
    deleteTextures(mPingPongTex, 2);
    deleteFramebuffer(mPingPongFBO[0]);
    deleteFramebuffer(mPingPongFBO[1]);
    deleteTexture(mLuminanceTex);
    deleteFramebuffer(mLuminanceFBO);
    deleteTexture(mUpscaleTex);
    deleteFramebuffer(mUpscaleFBO);
    mScreenTexture = 0;
    mSceneTargets = false;
    mPostTargets = false;
    mTargetSamples = 1;
}

void Display::recreateFramebuffers() {
    const SystemSettings& system = Config::system;
    // A window minimised to nothing still needs targets the frame can bind without errors.
    if (system.width < 1 || system.height < 1) {
        Log::errorOnce("Display: Frame buffer size " + std::to_string(system.width) + " x " +
                       std::to_string(system.height) + " is too small, using at least 1 x 1");
    }
    const sf::Vector2i window(std::max(system.width, 1), std::max(system.height, 1));
    mWindowSize = window;
    mTargetSize = sf::Vector2i(std::max(static_cast<int>(std::lround(window.x * mRenderScale)), 1),
                               std::max(static_cast<int>(std::lround(window.y * mRenderScale)), 1));
    const int factor = std::max(system.blurFactor, 1);
    mBlurSize =
        sf::Vector2i(std::max(mTargetSize.x / factor, 1), std::max(mTargetSize.y / factor, 1));
    const sf::Vector2i taps = footprintTaps(mTargetSize, mBlurSize);
    if (!mReducingBlurShader || taps != mReducingTaps) {
        mReducingBlurShader = std::make_shared<Shader>(
            "shader/blur_hor.vert", "shader/blur_hor.frag", footprintDefine(taps));
        mReducingTaps = taps;
    }
    deleteTargets();
    const int faults = reportProgramFaults();
    if (faults & kPostProgram) {
        // Without the copy nothing offscreen can reach the window: draw the scene straight there.
        finishRebuild(window);
        return;
    }

    int samples = (faults & kResolveProgram) ? 1 : system.msaaSamples;
    const int limit = sampleLimit();
    if (samples > limit) {
        // Said as at start-up, whichever way the count came here (a reloaded file).
        clampSetting(Config::system.msaaSamples, "system.msaa-samples", limit);
        samples = limit;
    }
    bool failed = false;
    // A count the driver refuses for this format falls back to fewer samples, down to none.
    while (samples > 1 && !buildMultisampleTarget(samples)) {
        failed = true;
        deleteTexture(mMultisampleTex);
        deleteFramebuffer(mMultisampleFBO);
        deleteRenderbuffer(mMultisampleDepth);
        samples /= 2;
    }
    if (failed) {
        Config::system.msaaSamples = std::max(samples, 1);
        Log::errorOnce("Display: Frame buffer creation failed.");
        Log::message("Display: Using " + std::to_string(std::max(samples, 1)) + " MSAA samples");
    }
    mTargetSamples = std::max(samples, 1);

    mSceneTargets = buildColorTarget();
    const bool postPrograms = !(faults & kPostProcessingPrograms);
    mPostTargets = mSceneTargets && postPrograms && buildPostTargets();
    if (mSceneTargets && !mPostTargets) {
        // No luminance step makes the scene's mipmaps: without them a mipmapped filter would
        // read an incomplete texture (black). The copy to the window reads the top level alone.
        glBindTexture(GL_TEXTURE_2D, mColorTex[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (mSceneTargets && mTargetSize != window) {
        mUpscaleTex =
            makeTexture(mTargetSize.x, mTargetSize.y, GL_RGBA8, GL_UNSIGNED_BYTE, GL_LINEAR);
        if (!makeTextureTarget(mUpscaleFBO, mUpscaleTex)) {
            // The scene cannot be scaled up: draw it at the window's size after all.
            Log::errorOnce("Display: Frame buffer creation failed.");
            mRenderScale = 1.0f;
            recreateFramebuffers();
            return;
        }
    }
    if (!mSceneTargets || (!mPostTargets && postPrograms)) {
        Log::errorOnce("Display: Frame buffer creation failed.");
        if (!mSceneTargets) {
            // Without a scene target there is nothing to post-process: draw into the window.
            deleteTargets();
            Log::message("Display: The scene is drawn straight into the window, without "
                         "post-processing");
        } else {
            Log::message("Display: Post-processing is off: its targets could not be made");
        }
    }
    finishRebuild(window);
}

sf::Vector2i Display::footprintTaps(sf::Vector2i source, sf::Vector2i target) {
    // Bilinear taps halfway between texels cover two texels each: ceil(source / target / 2).
    const auto taps = [](int from, int to) {
        from = std::max(from, 1);
        to = std::max(to, 1);
        return std::max((from + 2 * to - 1) / (2 * to), 1);
    };
    return sf::Vector2i(taps(source.x, target.x), taps(source.y, target.y));
}

std::string Display::footprintDefine(sf::Vector2i taps) {
    if (taps.x < 1 || taps.y < 1 || taps.x > kMostWrittenTaps || taps.y > kMostWrittenTaps) {
        return {};
    }
    return "#define FOOTPRINT_TAPS ivec2(" + std::to_string(taps.x) + ", " +
           std::to_string(taps.y) + ")\n";
}

int Display::sampleLimit() const {
    GLint colorSamples = mMaxSamples;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorSamples);
    return std::max(1, std::min<int>(mMaxSamples, colorSamples));
}

void Display::finishRebuild(const sf::Vector2i& window) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window.x, window.y);

    mScreenTexture = mColorTex[0];
    const sf::Vector2u size = mWindow->getSize();
    mCenter = sf::Vector2i(static_cast<int>(size.x / 2), static_cast<int>(size.y / 2));
}

int Display::programFaults() const {
    int faults = 0;
    if (!linked(mPostShader)) {
        faults |= kPostProgram;
    }
    if (!linked(mBloomShader)) {
        faults |= kBloomProgram;
    }
    if (!linked(mBlurShaders[0]) || !linked(mBlurShaders[1]) || !linked(mReducingBlurShader)) {
        faults |= kBlurProgram;
    }
    if (!linked(mResolveShader)) {
        faults |= kResolveProgram;
    }
    return faults;
}

int Display::reportProgramFaults() {
    const int faults = programFaults();
    // Said when a program fails, not again at every resize while it stays broken.
    const int fresh = faults & ~mReportedFaults;
    mReportedFaults = faults;
    if (fresh & kPostProgram) {
        Log::message("Display: The post program could not be built; the scene is drawn "
                     "straight into the window, without post-processing");
    } else if ((fresh & kPostProcessingPrograms) && !(faults & kPostProgram)) {
        Log::message(std::string("Display: The ") + ((fresh & kBloomProgram) ? "bloom" : "blur") +
                     " program could not be built; post-processing is off");
    }
    if ((fresh & kResolveProgram) && !(faults & kPostProgram)) {
        Log::message("Display: The resolve program could not be built; multisampling is off");
    }
    return faults;
}

bool Display::buildMultisampleTarget(int samples) {
    glGenFramebuffers(1, &mMultisampleFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, mMultisampleFBO);
    // One colour output: a second, for the bright part, would double what every sample of every
    // fragment writes, and the resolve derives it from these samples anyway.
    glGenTextures(1, &mMultisampleTex);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, mMultisampleTex);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGB16F, mTargetSize.x,
                            mTargetSize.y, GL_TRUE);
    // A driver may store more samples than asked for (2 become 4 on some); the resolve reads all.
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &mStoredSamples);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                           mMultisampleTex, 0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glGenRenderbuffers(1, &mMultisampleDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, mMultisampleDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32, mTargetSize.x,
                                     mTargetSize.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              mMultisampleDepth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Display::buildColorTarget() {
    glGenFramebuffers(1, &mColorFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, mColorFBO);
    for (std::size_t i = 0; i < mDrawBuffers.size(); ++i) {
        // Output 0 is averaged through its mipmaps; the bright part is only blurred.
        mColorTex[i] = makeColorTexture(mTargetSize.x, mTargetSize.y,
                                        i == 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, mDrawBuffers[i], GL_TEXTURE_2D, mColorTex[i], 0);
    }
    glGenRenderbuffers(1, &mColorDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, mColorDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, mTargetSize.x, mTargetSize.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mColorDepth);
    glDrawBuffers(static_cast<GLsizei>(mDrawBuffers.size()), mDrawBuffers.data());
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Display::buildPostTargets() {
    bool complete = true;
    for (std::size_t i = 0; i < 2; ++i) {
        mPingPongTex[i] = makeColorTexture(mBlurSize.x, mBlurSize.y, GL_LINEAR);
        complete = makeTextureTarget(mPingPongFBO[i], mPingPongTex[i]) && complete;
    }
    mLuminanceTex = makeColorTexture(1, 1, GL_LINEAR);
    complete = makeTextureTarget(mLuminanceFBO, mLuminanceTex) && complete;
    // The composite reads the blur even when no blur pass runs (blur-amount 0): start black.
    glBindFramebuffer(GL_FRAMEBUFFER, mPingPongFBO[1]);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (complete) {
        glClear(GL_COLOR_BUFFER_BIT);
    }
    return complete;
}

void Display::setRenderScale(float scale) {
    scale = std::clamp(scale, SystemSettings::kMinRenderScale, 1.0f);
    if (scale != mRenderScale) {
        mRenderScale = scale;
        recreateFramebuffers();
    }
}

void Display::bindForScene(GLuint framebuffer, float red, float green, float blue) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (framebuffer != 0) {
        glViewport(0, 0, mTargetSize.x, mTargetSize.y);
    }
    // The colour is cleared although the sky covers every pixel: a tiling renderer fills a
    // cleared tile for free but must load one that was not, which measured slower.
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, mPolygonMode);
}

void Display::bindMultisample() {
    bindForScene(mMultisampleFBO, 0.2f, 0.0f, 1.0f);
}

void Display::bindColor() {
    bindForScene(mColorFBO, 0.0f, 0.2f, 1.0f);
}

void Display::bindScene() {
    if (!mSceneTargets) {
        bindForScene(0, 0.0f, 0.0f, 0.0f);
    } else if (mMultisampleFBO != 0) {
        bindMultisample();
    } else {
        bindColor();
    }
}

void Display::resolve() {
    // Both single-sampled outputs in one pass over the samples: the scene's average and its
    // bright part.
    glBindFramebuffer(GL_FRAMEBUFFER, mColorFBO);
    glViewport(0, 0, mTargetSize.x, mTargetSize.y);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(mResolveShader->mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, mMultisampleTex);
    setUniform(locate(mResolveShader, "scene"), 0);
    setUniform(locate(mResolveShader, "samples"), mStoredSamples);
    drawQuad();
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Display::resolveScene() {
    if (mSceneTargets && mMultisampleFBO != 0) {
        resolve();
    }
}

void Display::bindLuminance() {
    glBindFramebuffer(GL_FRAMEBUFFER, mLuminanceFBO);
    glClearColor(0.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Display::drawQuad() {
    glBindVertexArray(mQuadVAO);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glUseProgram(0);
}

void Display::drawScreen(GLuint texture) {
    glUseProgram(mPostShader->mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    setUniform(locate(mPostShader, "screenTexture"), 0);
    drawQuad();
}

void Display::blur() {
    if (!Config::system.postProcessing || !mPostTargets) {
        return;
    }
    glViewport(0, 0, mBlurSize.x, mBlurSize.y);
    // Full-screen quads, whatever the scene's polygon mode: outlines would blur stale texels.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const int passes = 2 * Config::system.blurAmount;
    if (passes <= 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, mPingPongFBO[1]);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    for (int i = 0; i < passes; ++i) {
        const int k = i % 2;
        glUseProgram(i == 0 ? mReducingBlurShader->mProgram : mBlurShaders[k]->mProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindFramebuffer(GL_FRAMEBUFFER, mPingPongFBO[k]);
        glBindTexture(GL_TEXTURE_2D, i == 0 ? mColorTex[1] : mPingPongTex[(i + 1) % 2]);
        drawQuad();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, mTargetSize.x, mTargetSize.y);
}

void Display::measureLuminance() {
    if (!mPostTargets) {
        return;
    }
    bindLuminance();
    glViewport(0, 0, 1, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mScreenTexture);
    glGenerateMipmap(GL_TEXTURE_2D);
    drawScreen(mScreenTexture);
    glViewport(0, 0, mTargetSize.x, mTargetSize.y);
}

void Display::composite() {
    if (!mSceneTargets) {
        return; // the scene is already in the window
    }
    bindCompositeTarget();
    if (!Config::system.postProcessing || !mPostTargets) {
        drawScreen(mColorTex[0]);
        upscale();
        return;
    }
    glUseProgram(mBloomShader->mProgram);
    // The screen texture's mipmaps were made by the luminance step of this frame.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mScreenTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mPingPongTex[1]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mLuminanceTex);
    glActiveTexture(GL_TEXTURE0);
    const char* const samplers[] = {"screenTexture", "blurTexture", "luminanceTexture"};
    for (GLint unit = 0; unit < 3; ++unit) {
        setUniform(locate(mBloomShader, samplers[unit]), unit);
    }
    setUniform(locate(mBloomShader, "gamma"), Config::system.gamma);
    setUniform(locate(mBloomShader, "exposure"), Config::system.exposure);
    drawQuad();
    upscale();
}

void Display::bindCompositeTarget() {
    if (mUpscaleFBO == 0) {
        bindDefault();
        return;
    }
    // Cleared like the window, which lets a tiling renderer skip loading the old picture.
    glBindFramebuffer(GL_FRAMEBUFFER, mUpscaleFBO);
    glViewport(0, 0, mTargetSize.x, mTargetSize.y);
    glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Display::upscale() {
    const sf::Vector2i window(std::max(Config::system.width, 1),
                              std::max(Config::system.height, 1));
    if (mUpscaleFBO != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mUpscaleFBO);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, mTargetSize.x, mTargetSize.y, 0, 0, window.x, window.y,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The debug lines and the overlay follow at the window's size.
    glViewport(0, 0, window.x, window.y);
}

void Display::togglePolygonMode() {
    mPolygonMode = mPolygonMode == GL_LINE ? GL_FILL : GL_LINE;
    TextRenderer::reportStatus(std::string("GL_FRONT_AND_BACK: ") +
                               (mPolygonMode == GL_LINE ? "GL_LINE" : "GL_FILL"));
}

int Display::nextSampleCount(int samples, int maximum) {
    return samples >= maximum ? 1 : 2 * std::max(samples, 1);
}

void Display::cycleMultisampling() {
    int& samples = Config::system.msaaSamples;
    // The driver's most ends the cycle as the configured maximum does, and a doubling past it
    // (3 becomes 6 where 4 is the most) takes the most.
    const int limit = sampleLimit();
    samples =
        std::min(nextSampleCount(samples, std::min(Config::system.msaaSamplesMax, limit)), limit);
    recreateFramebuffers();
    // The count the rebuild really used: a target the driver refused falls back to fewer.
    const int used = mTargetSamples;
    TextRenderer::reportStatus("MSAA Samples: " + std::to_string(used) +
                               (used == 1 ? " (off)" : ""));
}

void Display::togglePostProcessing() {
    Config::system.postProcessing = !Config::system.postProcessing;
    TextRenderer::reportStatus(std::string("Bloom, HDR, Tone mapping ") +
                               (Config::system.postProcessing ? "on" : "off"));
}

void Display::toggleFullscreen() {
    if (!mWindow || !mWindow->isOpen()) {
        return;
    }
    SystemSettings& system = Config::system;
    const bool on = !system.fullscreen;
    if (on) {
        const sf::Vector2u size = mWindow->getSize();
        mWindowedSize = sf::Vector2i(static_cast<int>(size.x), static_cast<int>(size.y));
        mWindowedPosition = mWindow->getPosition();
    }
    if (!DisplayConnection::requestFullscreen(mWindow->getSystemHandle(), on)) {
        // No window manager to ask: the window covers the screen by its own place and size.
        if (on) {
            const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
            mWindow->setPosition(sf::Vector2i(0, 0));
            mWindow->setSize(sf::Vector2u(desktop.width, desktop.height));
        } else {
            mWindow->setSize(sf::Vector2u(static_cast<unsigned>(std::max(mWindowedSize.x, 1)),
                                          static_cast<unsigned>(std::max(mWindowedSize.y, 1))));
            mWindow->setPosition(mWindowedPosition);
        }
    }
    system.fullscreen = on;
    TextRenderer::reportStatus(on ? "Full screen on" : "Full screen off");
}

void Display::setWindowedSize(sf::Vector2i size) {
    mWindowedSize = sf::Vector2i(std::max(size.x, 1), std::max(size.y, 1));
    if (!Config::system.fullscreen && mWindow && mWindow->isOpen()) {
        mWindow->setSize(sf::Vector2u(static_cast<unsigned>(mWindowedSize.x),
                                      static_cast<unsigned>(mWindowedSize.y)));
    }
}

void Display::cycleScreenTexture() {
    // Without blur targets there is only the scene to show.
    const bool toBlur = mScreenTexture == mColorTex[0] && mPingPongTex[1] != 0;
    mScreenTexture = toBlur ? mPingPongTex[1] : mColorTex[0];
    std::cout << "Screen texture: " << (toBlur ? "mPingPongTex[1]" : "mColorTex[0]") << std::endl;
}

void Display::reloadShaders() {
    for (const auto& shader : {mPostShader, mBloomShader, mBlurShaders[0], mBlurShaders[1],
                               mReducingBlurShader, mResolveShader}) {
        if (shader) {
            shader->createProgram();
        }
    }
    // A program that failed or was mended changes which targets the frame can use.
    if (programFaults() != mReportedFaults) {
        recreateFramebuffers();
    }
}
