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

    // Takes from `after` the values a reload of the settings changed from `before` that a running
    // level reads as it plays (the marble's push, jump and kick values, the physics substeps);
    // the others keep what this run was built with. So a reload still reaches the marble at once
    // while a level's own values hold wherever the reload left a value alone.
    void takeReloaded(const SimulationSettings& before, const SimulationSettings& after);
    // The marble's part of `takeReloaded`, for a marble's own copy of its values.
    static void takeReloaded(PlayerSettings& into, const PlayerSettings& before,
                             const PlayerSettings& after);

    // Equal when every value has the same bits.
    bool operator==(const SimulationSettings& other) const;
    bool operator!=(const SimulationSettings& other) const { return !(*this == other); }
};
