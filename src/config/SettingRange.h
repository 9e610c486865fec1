#pragma once

#include <string>

// The values a numeric setting accepts, from `min` to `max` inclusive. The ranges themselves are
// listed with the settings (`Config`), so `config.json`, a level's marble values and the settings
// a replay recorded are held to the same rules.
struct SettingRange {
    const char* key; // the setting's name, "system.updates-per-second"
    float min;
    float max;

    // False for values outside and for NaN.
    bool contains(float value) const { return value >= min && value <= max; }
    // The value itself when it is inside, else the nearer end (`min` for NaN).
    float nearest(float value) const;
    // "from 10 to 1000", as the messages say it.
    std::string span() const;
};
