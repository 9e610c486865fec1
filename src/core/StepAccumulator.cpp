#include "core/StepAccumulator.h"

#include <cmath>

void StepAccumulator::add(float frameTime) {
    mAccumulator += frameTime;
    mSteps = 0;
}

bool StepAccumulator::consume(float step) {
    if (mAccumulator < step) {
        return false;
    }
    // Compared in double: a step of a thousandth needs 250 steps, not one less from rounding.
    const double allowed = std::ceil(double(kMaxFrameSeconds) / double(step) - 1e-6);
    if (mSteps >= (allowed < 1.0 ? 1.0 : allowed)) {
        mAccumulator = 0.0f;
        return false;
    }
    mAccumulator -= step;
    ++mSteps;
    return true;
}
