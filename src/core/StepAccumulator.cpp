#include "core/StepAccumulator.h"

void StepAccumulator::add(float frameTime) { mAccumulator += frameTime; }

bool StepAccumulator::consume(float step) {
    if (mAccumulator < step) {
        return false;
    }
    mAccumulator -= step;
    return true;
}
