#pragma once

#include <GL/glew.h>
#include <SFML/System/Vector2.hpp>
#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class Shader;

namespace sf {
class Window;
}

// The program's one window and its OpenGL context, and the offscreen targets the frame is drawn
// through: a multisampled scene target (16-bit float colour: the lit scene), a single-sampled one
// with two outputs (the lit scene and its bright part), two reduced-size blur targets, a 1x1
// luminance target, the full-screen quad and the programs of the screen-space passes.
// Construction opens the window from the settings, loads the OpenGL entry points, switches on the
// state the whole run relies on and builds the targets; the context stays current on the main
// thread until the display is destroyed, which deletes every GL name it owns.
class Display {
  public:
    // Opens the window at `system.width` x `system.height`, brought within the screen and the
    // driver's limits (the settings follow, with a message). When the OpenGL loader fails the
    // process ends (see `loaderFailed`).
    Display();
    virtual ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::shared_ptr<sf::Window> getWindow() const { return mWindow; }

    // Binds the window's framebuffer for a full-screen image: cleared colour, no depth test,
    // filled polygons.
    void bindDefault();

    // Rebuilds every target at `system.width` x `system.height` with `system.msaa-samples` and
    // `system.blur-factor`; called at construction, on a window resize and when the samples
    // change. A target the driver cannot make is reported once and replaced by a working
    // fallback: fewer samples, or the scene straight into the window with no post-processing.
    // A screen-space program that did not link falls back the same way, with one message: no
    // "post" (the copy) draws the scene into the window, no "bloom" or blur turns
    // post-processing off, no "resolve" turns multisampling off.
    void recreateFramebuffers();

    // Sets the fraction of the window's size the scene targets are made at (kept within 0.25 to
    // 1) and rebuilds them when it changed. Below 1 the composite goes into a target of that size
    // and is scaled up to the window; the overlay is drawn over it at the window's size.
    void setRenderScale(float scale);
    float renderScale() const { return mRenderScale; }

    // The frame's steps. `bindScene` binds and clears the target the scene is drawn into (the
    // multisampled one when it exists, else the single-sampled one, else the window), with depth
    // testing on and the current polygon mode; `resolveScene`, when there is a multisampled
    // target, averages its samples into the single-sampled target's two outputs: the lit scene,
    // and its bright part taken from each sample before averaging (as the scene programs would).
    void bindScene();
    void resolveScene();
    void bindMultisample();
    void bindColor();
    void resolve();
    void bindLuminance();
    // Draws `texture` over the bound target with the "post" program (a plain copy).
    void drawScreen(GLuint texture);
    // The bloom blur passes at 1/`system.blur-factor` size, while post-processing is on.
    void blur();
    // The average colour of `mScreenTexture` into the 1x1 luminance target (every frame).
    void measureLuminance();
    // The final picture on the window: tone-mapped scene, bloom and average with `system.gamma`
    // and `system.exposure`, or the scene colour unchanged while post-processing is off.
    void composite();

    // The sample count after `samples` in the multisampling cycle: 1 once `maximum` is reached,
    // else twice as many (a count below 1 counts as 1).
    static int nextSampleCount(int samples, int maximum);

    // Function-key actions; each prints its status line on standard output, and all but the
    // screen texture's also show it on the overlay while its help is visible. The multisampling
    // key prints the count the rebuilt targets use, within what the driver allows.
    void togglePolygonMode();
    void cycleMultisampling();
    void togglePostProcessing();
    void cycleScreenTexture();
    // F11 and Alt+Return: switches between the window and full screen on the same window and
    // context, printing "Full screen on" or "Full screen off" (also on the overlay while its help
    // is visible) and flipping `system.fullscreen`. The window manager is asked to make the window
    // cover the screen; without one that can, the window is moved and sized to the screen itself.
    // Going back restores the window's size and place from before. The targets follow with the
    // window's Resized event, as for any resize.
    void toggleFullscreen();
    // The window's size to go back to when full screen ends.
    sf::Vector2i windowedSize() const { return mWindowedSize; }
    // The options screen's window size: the window is asked for `size` at once, or, in full
    // screen, takes it when full screen ends. The caller rebuilds the targets for the new size
    // (see `Input::windowResized`); the window's Resized event follows as for any resize.
    void setWindowedSize(sf::Vector2i size);

    // Bilinear taps per axis the first blur pass needs to cover the footprint of one blur pixel
    // when `source` texels are reduced to `target` pixels (each at least 1): the count "blur_hor"
    // works out per pixel, exactly.
    static sf::Vector2i footprintTaps(sf::Vector2i source, sf::Vector2i target);
    // The line that gives "blur_hor" its taps as constants (see the file), or nothing beyond
    // `kMostWrittenTaps` per axis, where the program counts them per pixel as without it.
    static std::string footprintDefine(sf::Vector2i taps);
    // Beyond this many taps per axis (a blur factor above 8) the written-out loops would make a
    // program slow to build for what a tiny blur target saves.
    static constexpr int kMostWrittenTaps = 4;

    // Rebuilds the display's programs from their files (the reload key), and the targets
    // when a program's failure or repair changes what the frame can use.
    void reloadShaders();

    // Whether the scene is drawn offscreen (false after the scene targets could not be made) and
    // whether the blur and luminance targets are usable.
    bool hasSceneTargets() const { return mSceneTargets; }
    bool hasPostTargets() const { return mPostTargets; }
    // Size of the scene targets (the window's size times the render scale) and of the blur
    // targets made by the last rebuild.
    sf::Vector2i targetSize() const { return mTargetSize; }
    // The window size (`system.width` x `system.height`, at least 1 x 1) the last rebuild was for.
    sf::Vector2i windowSize() const { return mWindowSize; }
    sf::Vector2i blurSize() const { return mBlurSize; }
    // Samples of the multisampled target made by the last rebuild; 1 when there is none.
    int targetSamples() const { return mTargetSamples; }

    // Reports a failed OpenGL loader on standard error, waits for a key on `console` and ends
    // the process with status 1. The game cannot run without the entry points.
    [[noreturn]] static void loaderFailed(const std::string& reason, std::istream& console);

    std::shared_ptr<sf::Window> mWindow;
    // Half the window's actual size in pixels; the mouse is warped here.
    sf::Vector2i mCenter;
    bool mMouseCaptured = true;
    bool mQuit = false;
    bool mHasFocus = true;

    std::shared_ptr<Shader> mPostShader;  // "post": copies a texture
    std::shared_ptr<Shader> mBloomShader; // "bloom": the composite
    // "blur_hor" with one tap per axis, for the passes that blur at the same size, and
    // "blur_vert".
    std::array<std::shared_ptr<Shader>, 2> mBlurShaders;
    // "blur_hor" for the first pass, which reduces the scene's bright part to the blur size, with
    // the taps of that reduction; made again when a rebuild of the targets changes them.
    std::shared_ptr<Shader> mReducingBlurShader;
    std::shared_ptr<Shader> mResolveShader; // "resolve": samples to both outputs
    GLuint mQuadVAO = 0;
    GLuint mQuadVBO = 0;
    GLuint mMultisampleFBO = 0;
    GLuint mColorFBO = 0;
    GLuint mMultisampleDepth = 0;
    GLuint mColorDepth = 0;
    std::array<GLuint, 2> mColorTex{};
    // The multisampled target's one colour texture: the lit scene. Its bright part is made from
    // the samples when they are resolved, so only the single-sampled target has a second output.
    GLuint mMultisampleTex = 0;
    std::vector<GLenum> mDrawBuffers;
    std::array<GLuint, 2> mPingPongFBO{};
    std::array<GLuint, 2> mPingPongTex{};
    // What the luminance and composite steps read: `mColorTex[0]`, or the blur for debugging.
    GLuint mScreenTexture = 0;
    GLuint mLuminanceFBO = 0;
    GLuint mLuminanceTex = 0;
    GLenum mPolygonMode = GL_FILL; // applied when a scene target is bound
    // The composite at the scene's size, scaled up to the window; only while the render scale
    // makes the scene smaller than the window.
    GLuint mUpscaleFBO = 0;
    GLuint mUpscaleTex = 0;

    // What the driver allows, read once the context exists. The matching settings are clamped to
    // these at construction.
    GLint mMaxSamples = 0;
    GLint mMaxAnisotropy = 0;
    // Reads the limits and clamps the multisampling and anisotropy settings to them, saying so.
    // Called at construction and after the settings were read again.
    void applyDriverLimits();
    // Whether this renderer's anisotropic filtering costs a texture read more the more elongated
    // the pixel's footprint is, without the bound its level should set. Views that make
    // footprints elongated without limit (grazing ones near a large surface's vanishing line,
    // most of all with multisampling in small windows) then take seconds a frame, so the
    // construction holds the filtering at 1 on such a renderer (`Texture::capAnisotropy`) and
    // says so once. Measured once per process, in about a tenth of a second.
    bool anisotropyUnbounded() const;

  private:
    // The screen-space programs that did not link, as bits.
    enum ProgramFault {
        kPostProgram = 1,
        kBloomProgram = 2,
        kBlurProgram = 4,
        kResolveProgram = 8,
        kPostProcessingPrograms = kBloomProgram | kBlurProgram,
    };
    int programFaults() const;
    // The most samples a multisampled colour texture with a depth buffer may have here.
    int sampleLimit() const;
    // The faults of the programs, saying which fallback each newly failed one brings.
    int reportProgramFaults();
    // The end of every rebuild: window framebuffer and viewport, screen texture, centre.
    void finishRebuild(const sf::Vector2i& window);
    // Deletes every target (names back to 0).
    void deleteTargets();
    // Builds the multisampled scene target with `samples`; false when it is incomplete.
    bool buildMultisampleTarget(int samples);
    bool buildColorTarget();
    bool buildPostTargets();
    // Binds a scene target (or the window) for the scene: clear colour, depth test, polygon mode.
    void bindForScene(GLuint framebuffer, float red, float green, float blue);
    // The composite's framebuffer: the window, or the upscale target below full scale.
    void bindCompositeTarget();
    // Scales the upscale target up onto the window, when there is one.
    void upscale();
    void drawQuad();

    float mRenderScale = 1.0f;
    // Where and how large the window was before it went full screen.
    sf::Vector2i mWindowedSize{0, 0};
    sf::Vector2i mWindowedPosition{0, 0};
    sf::Vector2i mTargetSize;
    sf::Vector2i mWindowSize;
    sf::Vector2i mBlurSize;
    int mTargetSamples = 1;
    GLint mStoredSamples = 1; // what the multisampled texture really holds, read by the resolve
    bool mSceneTargets = false;
    bool mPostTargets = false;
    int mReportedFaults = 0;    // the program faults the targets were last built for
    sf::Vector2i mReducingTaps; // what `mReducingBlurShader` was built for
    // Shrinks the window (and `system.width`/`system.height`) to the driver's largest viewport and
    // renderbuffer, saying so. The screen's size is applied before the window opens.
    void clampToDriver();
};
