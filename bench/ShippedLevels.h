#pragma once

#include "config/Config.h"

#include <string>

// The built-in settings with the shipped levels, models and textures of the source folder, for
// the benches that load levels without a game around them.
inline void useShippedLevels() {
    const std::string source = PEBBLERUN_SOURCE_DIR_DEFAULT;
    Config::reset();
    Config::paths.resource = "";
    Config::paths.models = source + "/res/models/";
    Config::paths.textures = source + "/res/textures/";
    Config::paths.levels = source + "/res/levels/";
}
