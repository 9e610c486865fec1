/*
 * Moves the touch rules between an object and a small value, and steps that value through the
 * editor's cycle. `of` and `applyTo` mirror each other field by field, so a new flag has to go
 * into both and into `operator==`, by which `next` finds its place.
 */
#include "scene/ObjectFlags.h"

#include "scene/GameObject.h"

ObjectFlags ObjectFlags::of(const GameObject& object) {
    ObjectFlags flags;
    flags.collectible = object.mCollectible;
    flags.win = object.mWin;
    flags.checkpoint = object.mRole.checkpoint;
    flags.powerUp = object.mRole.powerUp;
    return flags;
}

void ObjectFlags::applyTo(GameObject& object) const {
    object.mCollectible = collectible;
    object.mWin = win;
    object.mRole.checkpoint = checkpoint;
    object.mRole.powerUp = powerUp;
}

// The index wraps: 8 is plain again and 9 the jewel.
ObjectFlags ObjectFlags::cycle(std::size_t index) {
    ObjectFlags flags;
    switch (index % kCycleLength) {
    case 1:
        flags.collectible = true;
        break;
    case 2:
        flags.win = true;
        break;
    case 3:
        flags.checkpoint = true;
        break;
    case 4:
        flags.powerUp = ObjectRole::PowerUp::SuperJump;
        break;
    case 5:
        flags.powerUp = ObjectRole::PowerUp::SuperSpeed;
        break;
    case 6:
        flags.powerUp = ObjectRole::PowerUp::Glide;
        break;
    case 7:
        flags.powerUp = ObjectRole::PowerUp::TimeStop;
        break;
    default:
        break;
    }
    return flags;
}

ObjectFlags ObjectFlags::next() const {
    for (std::size_t i = 0; i < kCycleLength; ++i) {
        if (cycle(i) == *this) {
            // After the time stop, `i` is 7 and `cycle(8)` wraps to plain.
            return cycle(i + 1);
        }
    }
    return cycle(1);
}

const char* ObjectFlags::label() const {
    // A power-up outranks the other flags: a super jump that is also a goal reads "super-jump",
    // not "mixed".
    if (powerUp != ObjectRole::PowerUp::None) {
        return ObjectRole::powerUpKey(powerUp);
    }
    if (collectible && !win && !checkpoint) {
        return "jewel";
    }
    if (win && !collectible && !checkpoint) {
        return "goal";
    }
    if (checkpoint && !collectible && !win) {
        return "checkpoint";
    }
    return collectible || win || checkpoint ? "mixed" : "plain";
}
