#pragma once

// The fixed-step bookkeeping of the main loop: each frame adds its elapsed time, and every whole
// step of that time runs one update. What is left over carries into the next frame. Every missed
// step is run, however long the frame took: a slow picture never slows the game down.
//
// The one exception is a spiral: update steps that take longer on the wall clock than the time
// they simulate make every frame longer than the one before, and catching up would never end.
// When the steps of two frames in a row have run slower than the time they covered, the backlog
// is dropped (said once on the console) and the game runs slower than real time instead. A single
// slow step, such as one that builds a level, is no spiral: the steps after it catch up.
class StepAccumulator {
  public:
    // Adds one frame's elapsed time in seconds (a time below 0 or not finite adds nothing) and
    // starts that frame's steps. `now` is the wall clock in seconds as the steps begin.
    void add(float frameTime, double now);

    // True when a step of `step` seconds (above 0) is due; that step is then taken off the
    // accumulator. `now` is the wall clock in seconds, read after the step before. A caller
    // without a wall clock (one driving frames of its own times) passes the same value
    // throughout, and nothing is ever dropped.
    bool consume(float step, double now);

    // Seconds not yet spent on steps. In double, so that a long backlog still counts down in
    // whole steps.
    double mAccumulator = 0.0;
    // Steps taken since the last `add`.
    int mSteps = 0;
    // Times the backlog was dropped since construction.
    int mDrops = 0;

    static constexpr const char* kSpiralText =
        "Game: The update steps take longer than the time they simulate; the game runs slower "
        "than real time";

  private:
    double mStepsBegan = 0.0; // wall clock as this frame's steps began
    double mCovered = 0.0;    // seconds of game time this frame's steps simulated
    bool mBehind = false;     // this frame's steps took longer than `mCovered`
    bool mWasBehind = false;  // so did the steps of the last frame that ran any
};
