/*
 * Translates power-ups to and from their texts by searching one table, so the key given out is
 * also the key accepted.
 */
#include "scene/ObjectRole.h"

#include <iterator>

namespace {

struct PowerUpName {
    ObjectRole::PowerUp powerUp;
    const char* key;
    const char* title;
};

// `None` has no row, so both name lookups run through to their last return and no key yields it.
constexpr PowerUpName kNames[] = {
    {ObjectRole::PowerUp::SuperJump, "super-jump", "Super jump"},
    {ObjectRole::PowerUp::SuperSpeed, "super-speed", "Super speed"},
    {ObjectRole::PowerUp::Glide, "glide", "Glide"},
    {ObjectRole::PowerUp::TimeStop, "time-stop", "Time stop"},
};

} // namespace

const char* ObjectRole::powerUpKey(PowerUp powerUp) {
    for (const PowerUpName& name : kNames) {
        if (name.powerUp == powerUp) {
            return name.key;
        }
    }
    return "";
}

const char* ObjectRole::powerUpTitle(PowerUp powerUp) {
    for (const PowerUpName& name : kNames) {
        if (name.powerUp == powerUp) {
            return name.title;
        }
    }
    return "";
}

// The match is exact, case included; on false `powerUp` keeps the caller's value.
bool ObjectRole::powerUpFromKey(const std::string& key, PowerUp& powerUp) {
    for (const PowerUpName& name : kNames) {
        if (key == name.key) {
            powerUp = name.powerUp;
            return true;
        }
    }
    return false;
}
