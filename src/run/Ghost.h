#pragma once

#include "game/Replay.h"
#include "scene/ObjectRole.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>

class GameObject;
class Level;
class Simulation;

// The best run of a level, played beside the player as a translucent marble. It runs its own
// quiet copy of the level on the recorded inputs and keeps in step with the player's clock: it
// waits at the moment its own clock started until the player first moves, then advances one
// recorded step per update step of the player's level, and stays at its goal when its run is over.
class Ghost {
  public:
    // The ghost of the replay at `path` for the running `level`, or null with the reason in `why`
    // (empty when there simply is no best run yet).
    static std::unique_ptr<Ghost> load(const std::string& path, const Level& level,
                                       std::string& why);
    ~Ghost();
    Ghost(const Ghost&) = delete;
    Ghost& operator=(const Ghost&) = delete;

    // After each update step of the player's level; `playerMoved` is whether the player's
    // marble has moved yet (its clock runs).
    void follow(bool playerMoved);
    // The ghost's marble, to be drawn with the transparent objects.
    std::shared_ptr<GameObject> marble() const;
    // Recorded steps played so far.
    std::uint32_t position() const { return mCursor.position(); }

    // Opacity of the ghost's marble.
    static constexpr float kAlpha = 0.35f;
    // The colour the ghost's marble is drawn in while its run holds `powerUp` (white for none).
    static glm::vec3 powerUpTint(ObjectRole::PowerUp powerUp);

  private:
    explicit Ghost(Replay replay);

    Replay mReplay;
    Replay::Cursor mCursor;
    std::unique_ptr<Simulation> mSimulation;
    bool mStarted = false;
};
