#include "run/Simulation.h"

#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "scene/ModelLoader.h"

Simulation::Simulation(const SimulationSettings& settings, std::shared_ptr<Camera> camera,
                       RunListener* listener)
    : mSettings(settings), mListener(listener) {
    mLoader = std::make_shared<LevelLoader>(std::move(camera), nullptr);
    mLoader->mListener = listener;
    // A load no one watches writes nothing; the texts it logs are still remembered.
    if (listener == nullptr) {
        mLoader->setConsole(ConsoleSink::unwatched());
    }
}

Simulation::~Simulation() = default;

bool Simulation::load(const std::string& entry) {
    mEntry = entry;
    return build();
}

bool Simulation::build() {
    mSteps = 0;
    // The marble's model through this simulation's console: the marble takes it from the cache.
    ModelLoader::getModel("marble.obj",
                          mListener ? ConsoleSink::console() : ConsoleSink::unwatched());
    // A camera that follows a marble follows the new one: the listener's `show` sees to it.
    auto player = std::make_shared<Player>();
    std::shared_ptr<Level> level = mLoader->loadLevelFile(mEntry, player, mSettings);
    if (!level) {
        mLevel.reset();
        mPlayer.reset();
        return false;
    }
    // The level may have set marble settings of its own; the recorded values hold for a replay.
    if (mTakesLevelSettings) {
        mSettings = level->mSettings;
    } else {
        level->mSettings = mSettings;
        player->mSettings = mSettings.player;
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
