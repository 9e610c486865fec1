#include "game/Simulation.h"

#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"

#include <iostream>
#include <sstream>

namespace {

// Holds back the console lines of a load no one watches ("Successfully loaded" for every ghost).
class ConsoleMute {
  public:
    explicit ConsoleMute(bool active) : mActive(active) {
        if (mActive) {
            mOut = std::cout.rdbuf(mSink.rdbuf());
            mErr = std::cerr.rdbuf(mSink.rdbuf());
        }
    }
    ~ConsoleMute() {
        if (mActive) {
            std::cout.rdbuf(mOut);
            std::cerr.rdbuf(mErr);
        }
    }
    ConsoleMute(const ConsoleMute&) = delete;
    ConsoleMute& operator=(const ConsoleMute&) = delete;

  private:
    bool mActive;
    std::ostringstream mSink;
    std::streambuf* mOut = nullptr;
    std::streambuf* mErr = nullptr;
};

} // namespace

Simulation::Simulation(const SimulationSettings& settings, std::shared_ptr<Camera> camera,
                       RunListener* listener)
    : mSettings(settings), mListener(listener) {
    mLoader = std::make_shared<LevelLoader>(std::move(camera), nullptr);
    mLoader->mListener = listener;
}

Simulation::~Simulation() = default;

bool Simulation::load(const std::string& entry) {
    mEntry = entry;
    return build();
}

bool Simulation::build() {
    const SimulationSettings::Use use(mSettings);
    const ConsoleMute mute(mListener == nullptr);
    mSteps = 0;
    // A camera that follows a marble follows the new one: the listener's `show` sees to it.
    auto player = std::make_shared<Player>();
    std::shared_ptr<Level> level = mLoader->loadLevelFile(mEntry, player);
    if (!level) {
        mLevel.reset();
        mPlayer.reset();
        return false;
    }
    // The level may have set marble settings of its own; the recorded values hold for a replay.
    if (mTakesLevelSettings) {
        mSettings = SimulationSettings::current();
    } else {
        mSettings.apply();
    }
    level->mKeepsRecords = false;
    mLevel = level;
    mPlayer = player;
    return true;
}

void Simulation::step(const std::vector<InputEvent>& events,
                      const std::shared_ptr<DebugDrawer>& debugDrawer) {
    if (!mLevel) {
        return;
    }
    const SimulationSettings::Use use(mSettings);
    for (const InputEvent& event : events) {
        if (event.kind == InputEvent::Kind::Restart) {
            if (!build()) {
                return;
            }
            continue;
        }
        mPlayer->applyInput(event);
    }
    mLevel->update(mSettings.stepSeconds(), debugDrawer);
    ++mSteps;
}
