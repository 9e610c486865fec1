#pragma once

#include "core/FrameStatistics.h"
#include "core/RunPresenter.h"
#include "core/StepAccumulator.h"
#include "game/GameControl.h"
#include "game/Replay.h"
#include "menu/PlaySession.h"
#include "menu/ScreenStack.h"
#include "render/QualityAdapter.h"
#include "render/ShadowMap.h"

#include <SFML/System/Clock.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Camera;
class FrontEnd;
class PlayScreen;
class DebugDrawer;
class Display;
class Level;
class LevelLoader;
class Player;
class Shader;

// The one object that drives the run: it owns the window, the shader programs, the camera, the
// level loader and the shadow map for the whole run, and the current level with its marble, which
// every level switch replaces. Once `init` has run, the main loop advances the simulation in fixed
// steps of 1 / `system.updates-per-second` seconds and draws one frame per pass until the window
// closes or a quit is requested. Destroying the game releases its GL objects while its window's
// context still exists.
class Game : public GameControl, private PlaySession {
  public:
    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Opens the display, builds the programs, the camera with its marble and the shadow map, sets
    // the OpenGL state of the whole run and loads level 0. Called once, before `run`.
    void init();

    // Switch to level `index` (wrapping past the last one) or to the current level again, each
    // time with a new marble; cancels a running win countdown and keeps the pause.
    void loadLevel(unsigned index) override;
    void restartLevel() override;
    // As `loadLevel`, for the title's preview of a level: its record is taken from the records
    // as the title last read them, without reading the file again for every level shown.
    void previewLevel(unsigned index) override;
    // The loader's level number and the number of levels it lists (0 before `init`).
    unsigned levelIndex() const override;
    unsigned levelCount() const override;

    // Rebuilds every program of the game from its files, printing "Reloading shaders".
    void reloadShaders() override;

    // Divide: the debug drawer's next mode (after the last comes 0 again), printed as
    // "Debug drawer: Mode: " and the mode; the current level's world draws into the drawer while
    // the mode is not 0.
    void cycleDebugDrawerMode() override;
    // Plays `replay` in the window instead of the player's inputs, from its level's start, with
    // the usual camera; the player takes over the marble when the recording ends. A level key
    // leaves the replay; restarting starts it again. The level replayed becomes the current one:
    // a restart after the replay builds it again, and a win moves on to the level after it.
    // False (printed) when its settings are outside the ranges `config.json` accepts, or its level
    // cannot be loaded or has changed since the recording.
    bool startReplay(const Replay& replay) override;
    bool isReplaying() const override;
    // After a reload of the settings (BackSpace) that found `before` in force: the values the
    // running level reads as it plays and the reload changed reach its marble and physics at
    // once (see `SimulationSettings::takeReloaded`); a replay playing keeps its recorded ones.
    void takeReloadedSettings(const SimulationSettings& before) override;
    void pictureChanged() override;
    // The replay that played `level` in the window, also once it has ended and the player took
    // the marble over; null for a level built for the player. Valid until the next replay starts.
    const Replay* replayOf(const Level& level) const override;
    // Shows or hides the ghost of the level's best run, printing "Ghost on" or "Ghost off"; with
    // `system.extended-hud` the HUD says so too.
    void toggleGhost() override;
    // The replay playing in the window plays 1, 2 or 4 of its own steps per update step (always
    // the same steps, only more of them per frame), printing "Replay speed: 2x" and the like; with
    // `system.extended-hud` the HUD's "Replay" line gives the speed. Nothing while none plays.
    int replaySpeed() const override;
    void setReplaySpeed(int speed) override;
    // Where the best run of level file `entry` is kept: `paths.replays` + the name with
    // ".replay" in place of its extension (folders flattened).
    static std::string replayPath(const std::string& entry);
    // The editor saved the current level. In a player's set, the next run of that level built
    // from the saved files that finishes is kept as its reference run, what `--check` plays
    // (`PlayScreen::referenceRunPath`), and said on the console. Nothing for the shipped levels.
    void levelSaved() override;

    // The front end of `system.menus` (read at `init`): whether the game has it, whether one of
    // its menus is open (the level then stands still), and opening the pause menu over the
    // running level (false without menus).
    bool hasMenus() const override { return mFrontEnd != nullptr; }
    bool menuOpen() const override;
    bool openPauseMenu() override;
    bool menuTakesEveryKey() const override;
    FrontEnd* frontEnd() const { return mFrontEnd.get(); }
    // Play, the base of the game's screens, and the stack, for tests and benches to look at and
    // step by hand.
    PlayScreen& playScreen() const { return *mPlay; }
    const ScreenStack& screens() const { return mScreens; }
    // The run being recorded on the current level since it was built.
    const Replay& lastRun() const override;

    // The main loop. Returns when the window is closed or the display's `mQuit` is set.
    void run();

    // The loop in parts, for `run` and for code that drives a fixed number of frames:
    // `beginRun` starts the clock reading and warps the mouse to the window's centre; each
    // `runFrame` is one pass (update steps, statistics, drawing, presenting, error drain) and
    // returns false, without running, once the loop is over.
    void beginRun();
    bool runFrame();
    // One pass with `frameTime` seconds elapsed since the last, instead of the clock's reading.
    // Every step due runs: with no clock there is no spiral to guard against.
    bool runFrame(float frameTime);

    // Flip the pause and the once-a-second statistics line, printing the new state.
    void togglePause() override;
    void togglePerformanceOutput() override;
    bool isPaused() const override { return mPaused; }

    std::shared_ptr<Display> getDisplay() const override { return mDisplay; }
    std::shared_ptr<Shader> getSceneShader() const { return mSceneShader; }
    // The scene program the frame draws with: the plain one (built with `kPlainSurfaces`) while the
    // frame-rate target holds the surface detail off.
    const std::shared_ptr<Shader>& sceneShaderInUse() const;
    static constexpr const char* kPlainSurfaces = "#define PLAIN_SURFACES\n";
    std::shared_ptr<Player> getPlayer() const override { return mPlayer; }
    std::shared_ptr<Camera> getCamera() const override { return mCamera; }
    std::shared_ptr<Level> currentLevel() const override { return mLevel; }
    // Shows and sounds what the levels played report; the loader attaches it to every level it
    // builds, the window's replay to the levels it plays. A level set from outside attaches it
    // with `Level::setListener`.
    RunPresenter& presenter() { return mPresenter; }

    // The parts of a frame, in the order `runFrame` calls them. One fixed update step of `step`
    // seconds: input, the step of the screen on top (play's step of the level unless paused, or
    // a menu's, the level standing still), the camera and its culling of the level's objects.
    void updateStep(float step);
    // Once per frame after the update steps: starts the countdown when the level is won and,
    // `system.win-delay` seconds of unpaused frames later, loads the next level (`PlayScreen`).
    void handleWin(float frameTime);
    // The countdown after a won level: running, and the seconds it has left.
    bool winning() const;
    float winTimer() const;
    // The frame's drawing after the window was cleared: the shadow pass; the sky and the scene
    // into the display's scene target; resolve, bloom blur, average brightness and the composite
    // onto the window; then the physics debug lines and last the text overlay. Without a display
    // the scene goes straight into the bound framebuffer.
    // The passes of the picture, in the order `render` draws them.
    enum class Pass { Shadow, SceneTarget, Scene, Resolve, Blur, Luminance, Composite };
    // Told by `render` as each pass is done, for timing them (the render benchmark); the game's
    // own frames pass none. A frame without a display tells only the first three.
    class PassObserver {
      public:
        virtual ~PassObserver() = default;
        virtual void passDone(Pass pass) = 0;
    };
    void render(PassObserver* observer = nullptr);
    // The first step of `render`: the level's depth from its first light into the shadow map;
    // ends with the window's framebuffer bound at the window's size and cleared.
    void renderShadowPass();
    // Triangles drawn by the last scene pass, for the statistics line.
    unsigned triangleCount() const;
    // Once per frame before drawing: follows `system.render-scale` or, while `system.target-fps`
    // is above 0, feeds the frame time to the adapter and applies a changed render quality (render
    // scale, samples, shadow map size, anisotropy, blur), printing one line per change. A value
    // the player chose since (F6, F10) becomes the adapter's ceiling for that setting.
    void adaptQuality(float frameTime);
    // The adapter while a target is set; empty otherwise.
    const std::optional<QualityAdapter>& qualityAdapter() const { return mQualityAdapter; }

    // Logs every pending OpenGL error code once for the whole run ("OpenGL: 0x500").
    static void drainGlErrors();

    // Seconds of one update step at the current settings. A rate that is not positive cannot
    // drive the loop; the built-in 60 steps per second are used instead, and that is logged once.
    // A rate above `kMaxUpdatesPerSecond` (infinity included) runs at that rate, also logged once.
    static float stepSeconds();
    static constexpr float kMaxUpdatesPerSecond = 1000.0f;

    sf::Clock mClock;
    bool mPaused = false;
    bool mPerformanceOutput = false;
    std::shared_ptr<Display> mDisplay;
    std::shared_ptr<Shader> mSceneShader; // "light": the scene pass
    // "light" with PLAIN_SURFACES defined, for the frame-rate target's lowest surface detail;
    // made when first needed.
    std::shared_ptr<Shader> mPlainSceneShader;
    std::shared_ptr<Shader> mDepthShader; // "depth": the shadow pass
    std::shared_ptr<Shader> mSkyboxShader;
    std::shared_ptr<Level> mLevel;
    std::shared_ptr<Player> mPlayer;
    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<LevelLoader> mLevelLoader;
    std::shared_ptr<DebugDrawer> mDebugDrawer; // the physics debug lines, off at start
    // Depth texture and framebuffer of the shadow pass; released first when the game goes.
    ShadowMap mShadowMap;

  private:
    // No level calls it while the game is being destroyed.
    RunPresenter mPresenter;
    // Play at the bottom, the menus over it; the top one takes the steps and draws over the
    // frame.
    ScreenStack mScreens;
    // The menus, when `system.menus` is on; they go before the display, whose context holds
    // their drawing, and before the stack they stand on.
    std::unique_ptr<FrontEnd> mFrontEnd;

    // The shadow pass's one uniform, looked up again only when its program was rebuilt.
    GLuint mLightSpaceProgram = 0;
    GLint mLightSpaceLocation = -1;

    // The frame-rate target's adapter, the target and the best quality it was made for; it is
    // made anew when the settings change them.
    std::optional<QualityAdapter> mQualityAdapter;
    float mAdaptedTarget = 0.0f;
    RenderQuality mBestQuality;
    // What the adapter last applied, to tell a player's choice from its own.
    RenderQuality mAppliedQuality;
    // Sets the render scale, samples, shadow map's size, anisotropy, blur and surface detail of
    // `quality`.
    void applyQuality(const RenderQuality& quality);
    // The quality the settings ask for.
    static RenderQuality settingsQuality();
    // The adapter's ceiling: the settings, where the adapter's own last value is not what they
    // hold, else the ceiling so far.
    RenderQuality chosenQuality() const;

    // One pass of the loop; `onClock` when `frameTime` was read from `mClock`, whose readings
    // then also time the steps.
    bool pass(float frameTime, bool onClock);
    // `mClock` in seconds, to the microsecond however long the game runs.
    double wallClock() const;

    // State of the running loop.
    float mLast = 0.0f;
    StepAccumulator mAccumulator;
    FrameStatistics mStatistics;

    // Gives the current level's world the debug drawer while its mode is not 0, else none.
    void attachDebugDrawer();

    // The session interface of the play screen.
    LevelLoader* levelLoader() const override { return mLevelLoader.get(); }
    const std::shared_ptr<Camera>& sessionCamera() const override { return mCamera; }
    const std::shared_ptr<DebugDrawer>& sessionDebugDrawer() const override { return mDebugDrawer; }
    RunListener* runListener() override { return &mPresenter; }
    const std::shared_ptr<Level>& sessionLevel() const override { return mLevel; }
    const std::shared_ptr<Player>& sessionPlayer() const override { return mPlayer; }
    const std::shared_ptr<Player>& newMarble() override;
    void takeLevel(std::shared_ptr<Level> level, std::shared_ptr<Player> player) override;
    void menusLevelStarted(const Level& level) override;
    bool menusLevelFinished() override;
    void closeMenus() override;
    bool sessionPaused() const override { return mPaused; }

    // The running session and the stack's base, made with the game. Declared last, so it goes
    // first: its replay's levels report to the presenter and its ghost sits in the game's level.
    std::unique_ptr<PlayScreen> mPlay;
};
