#pragma once

#include "scene/ObjectRole.h"

#include <cstddef>

class GameObject;

// What the rules of a run make of an object when the marble touches it, as the editor switches
// it: plain, a jewel, a goal, a checkpoint or one of the power-ups. A value type, compared and
// copied freely.
struct ObjectFlags {
    bool collectible = false;
    bool win = false;
    bool checkpoint = false;
    ObjectRole::PowerUp powerUp = ObjectRole::PowerUp::None;

    // The flags `object` has now.
    static ObjectFlags of(const GameObject& object);
    // Gives `object` these flags; its rigid body, if any, is the caller's business.
    void applyTo(GameObject& object) const;
    // The marble passes through jewels and power-ups.
    bool passThrough() const { return collectible || powerUp != ObjectRole::PowerUp::None; }

    // The editor's cycle: plain, jewel, goal, checkpoint, then the power-ups in their order.
    static constexpr std::size_t kCycleLength = 8;
    static ObjectFlags cycle(std::size_t index);
    // The flags after these in the cycle; flags outside it (a goal that is also a jewel) go on
    // with the jewel, as plain ones do.
    ObjectFlags next() const;
    // "plain", "jewel", "goal", "checkpoint" or the power-up's key ("super-jump").
    const char* label() const;

    bool operator==(const ObjectFlags& other) const {
        return collectible == other.collectible && win == other.win &&
               checkpoint == other.checkpoint && powerUp == other.powerUp;
    }
    bool operator!=(const ObjectFlags& other) const { return !(*this == other); }
};
