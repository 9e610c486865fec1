#pragma once

// The fixed-step bookkeeping of the main loop: each frame adds its elapsed time, and every whole
// step of that time runs one update. What is left over carries into the next frame. There is no
// upper bound: after a stall every missed step runs.
class StepAccumulator {
  public:
    // Adds one frame's elapsed time in seconds.
    void add(float frameTime);

    // True when a step of `step` seconds is due; that step is then taken off the accumulator.
    bool consume(float step);

    // Seconds not yet spent on steps.
    float mAccumulator = 0.0f;
};
