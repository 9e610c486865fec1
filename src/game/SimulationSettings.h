#pragma once

#include "config/Config.h"

#include <string>

// The settings a run's simulation depends on: the marble's physics, the update rate, the physics
// substeps and the hull reduction. A level run is handed a value of these and reads nothing
// else: a replay keeps the values it was recorded with and is played with them, whatever
// `config.json` or an earlier level has set since.
struct SimulationSettings {
    PlayerSettings player;
    float updatesPerSecond = 60.0f;
    int physicsSubsteps = 10;
    bool convexReduce = true;

    // The process-wide values now.
    static SimulationSettings current();
    // True when every value is within the range `config.json` accepts for it (see
    // `SimulationRanges`); otherwise false with the first value outside in `problem`, e.g.
    // "system.updates-per-second is 0.001, outside its range from 10 to 1000".
    bool check(std::string& problem) const;
    // Seconds of one update step at this rate (the built-in 60 per second for a rate that cannot
    // drive a loop).
    float stepSeconds() const;

    // Equal when every value has the same bits.
    bool operator==(const SimulationSettings& other) const;
    bool operator!=(const SimulationSettings& other) const { return !(*this == other); }
};
