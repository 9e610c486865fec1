#pragma once

#include "game/InputEvent.h"
#include "game/SimulationSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Camera;
class DebugDrawer;
class Level;
class LevelLoader;
class Player;
class RunListener;

// A level run driven by recorded or scripted inputs instead of the devices: for replay checks,
// the ghost, the window's replay mode and the recording of scripted runs. Its levels are built
// with its own settings, never the process-wide ones; each step applies the step's inputs to the
// marble in order and updates the level, so several simulations and the game's own run can share
// the process. Never offers a finish to the
// records. Main thread only; needs no OpenGL context (the models keep their geometry).
class Simulation {
  public:
    // `camera` is handed to the levels (the window's replay mode follows with it). `listener`
    // (not owned, outliving the simulation's levels) is attached to every level it builds: the
    // window's replay shows its run with the game's presenter. Without one nothing is shown,
    // printed or played, and the loads write no console lines.
    Simulation(const SimulationSettings& settings, std::shared_ptr<Camera> camera,
               RunListener* listener = nullptr);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Builds level file `entry` of the levels folder with a new marble. False when it cannot be
    // played (the loader's reasons are logged when it has a listener).
    bool load(const std::string& entry);
    // One update step with `events` in order; a restart builds the level again, and the inputs
    // after it reach the new marble. A `debugDrawer` whose mode is not 0 gets the step's physics
    // lines, as in play.
    void step(const std::vector<InputEvent>& events,
              const std::shared_ptr<DebugDrawer>& debugDrawer = nullptr);

    std::shared_ptr<Level> level() const { return mLevel; }
    std::shared_ptr<Player> player() const { return mPlayer; }
    // Steps run since the level was last built.
    std::uint32_t steps() const { return mSteps; }
    float stepSeconds() const { return mSettings.stepSeconds(); }
    const SimulationSettings& settings() const { return mSettings; }

    // For recording: the values a level file sets for the marble become part of the settings,
    // as they do in play. Off when replaying, where the recorded values hold.
    bool mTakesLevelSettings = false;

  private:
    bool build();

    SimulationSettings mSettings;
    RunListener* mListener;
    std::string mEntry;
    std::shared_ptr<LevelLoader> mLoader;
    std::shared_ptr<Level> mLevel;
    std::shared_ptr<Player> mPlayer;
    std::uint32_t mSteps = 0;
};
