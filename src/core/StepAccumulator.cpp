#include "core/StepAccumulator.h"

#include "core/Log.h"

#include <cmath>

void StepAccumulator::add(float frameTime, double now) {
    if (mSteps > 0) {
        mWasBehind = mBehind;
    }
    mSteps = 0;
    mCovered = 0.0;
    mBehind = false;
    mStepsBegan = now;
    if (std::isfinite(frameTime) && frameTime > 0.0f) {
        mAccumulator += frameTime;
    }
}

bool StepAccumulator::consume(float step, double now) {
    mBehind = mSteps > 0 && now - mStepsBegan > mCovered;
    if (mAccumulator < step) {
        return false;
    }
    const double left = mAccumulator - step;
    const bool spiral = mBehind && mWasBehind;
    // A backlog so large that a step no longer shortens it (no clock's frame comes near) could
    // never be run down either.
    if (spiral || !(left < mAccumulator)) {
        mAccumulator = 0.0;
        ++mDrops;
        if (spiral) {
            Log::messageOnce(kSpiralText);
        }
        return false;
    }
    mAccumulator = left;
    mCovered += step;
    ++mSteps;
    return true;
}
