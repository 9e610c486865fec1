#pragma once

#include "core/FrameStatistics.h"
#include "core/StepAccumulator.h"

#include <SFML/System/Clock.hpp>
#include <memory>

class Display;

// The one object that drives the run: it owns the window and, once `init` has run, the main loop
// advances the simulation in fixed steps of 1 / `system.updates-per-second` seconds and draws one
// frame per pass until the window closes or a quit is requested.
class Game {
  public:
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Opens the display and sets the OpenGL state of the whole run. Called once, before `run`.
    void init();

    // The main loop. Returns when the window is closed or the display's `mQuit` is set.
    void run();

    // The loop in parts, for `run` and for code that drives a fixed number of frames:
    // `beginRun` starts the clock reading and warps the mouse to the window's centre; each
    // `runFrame` is one pass (update steps, statistics, drawing, presenting, error drain) and
    // returns false, without running, once the loop is over.
    void beginRun();
    bool runFrame();

    // Flip the pause and the once-a-second statistics line, printing the new state.
    void togglePause();
    void togglePerformanceOutput();

    std::shared_ptr<Display> getDisplay() const { return mDisplay; }

    // Logs every pending OpenGL error code once for the whole run ("OpenGL: 0x500").
    static void drainGlErrors();

    // Seconds of one update step at the current settings. A rate that is not positive cannot
    // drive the loop; the built-in 60 steps per second are used instead, and that is logged once.
    static float stepSeconds();

    sf::Clock mClock;
    float mWinTimer = 0.0f; // seconds left of the countdown after a won level
    bool mWinning = false;
    bool mPaused = false;
    bool mPerformanceOutput = false;
    std::shared_ptr<Display> mDisplay;

  private:
    // State of the running loop.
    float mLast = 0.0f;
    StepAccumulator mAccumulator;
    FrameStatistics mStatistics;

    // One fixed update step of `step` seconds.
    void updateStep(float step);
    // Input of an update step. Until the input mapping exists it only notices the window being
    // closed.
    void handleInput(float step);
    // Once per frame after the update steps: the countdown after a won level.
    void handleWin(float frameTime);
    // The frame's drawing between clearing and presenting.
    void render();
    // Triangles drawn by the last scene pass, for the statistics line.
    unsigned triangleCount() const;
};
