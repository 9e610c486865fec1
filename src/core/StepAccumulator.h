#pragma once

// The fixed-step bookkeeping of the main loop: each frame adds its elapsed time, and every whole
// step of that time runs one update. What is left over carries into the next frame. One frame
// runs at most `kMaxFrameSeconds` worth of steps (at least one): after a stall, or when the steps
// cost more than the time they simulate, the rest of the time is dropped, so the loop always
// gets back to drawing and reading input instead of falling ever further behind.
class StepAccumulator {
  public:
    // Simulated time one frame may catch up on.
    static constexpr float kMaxFrameSeconds = 0.25f;

    // Adds one frame's elapsed time in seconds and starts that frame's count of steps.
    void add(float frameTime);

    // True when a step of `step` seconds (above 0) is due; that step is then taken off the
    // accumulator. Once the frame has run its share of steps the remaining time is dropped.
    bool consume(float step);

    // Seconds not yet spent on steps.
    float mAccumulator = 0.0f;
    // Steps taken since the last `add`.
    int mSteps = 0;
};
