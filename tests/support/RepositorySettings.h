#pragma once

#include "config/Config.h"
#include "support/TempWorkdir.h"

#include <filesystem>

// The built-in settings with the repository's models and textures, levels from `levels` and a
// records file outside the repository: how tests play shipped or hand-made levels.
inline void useRepositorySettings(const std::filesystem::path& levels) {
    Config::reset();
    Config::paths.resource = "";
    Config::paths.models = (sourceDir() / "res/models/").string();
    Config::paths.textures = (sourceDir() / "res/textures/").string();
    Config::paths.levels = levels.string() + "/";
    Config::paths.records =
        (std::filesystem::temp_directory_path() / "pebblerun-no-records.json").string();
}
