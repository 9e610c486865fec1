#include "level/LevelCatalog.h"

#include "config/Config.h"
#include "core/Log.h"
#include "level/JsonRead.h"
#include "level/LevelLoader.h"
#include "sets/SetPaths.h"

#include <cmath>
#include <map>

namespace {

constexpr float kMaxPar = 1e6f;

struct TierInfo {
    std::string tier;
    float par = 0.0f;
};

// Level file name -> tier and par, from the tiers file; empty (logged) when it cannot be read.
std::map<std::string, TierInfo> readTiers() {
    std::map<std::string, TierInfo> tiers;
    const std::string path = LevelCatalog::tiersPath();
    Json::Value root;
    std::string errors;
    switch (JsonRead::parseFile(path, root, errors)) {
    case JsonRead::FileStatus::CannotOpen:
        return tiers; // the file is optional: no tiers, no pars
    case JsonRead::FileStatus::ParseFailed:
        Log::error("Level catalog: Failed to load tiers: " + path);
        return tiers;
    case JsonRead::FileStatus::Ok:
        break;
    }
    const Json::Value& list = JsonRead::member(root, "tiers");
    if (!list.isArray()) {
        Log::error("Level catalog: No tiers array found in: " + path);
        return tiers;
    }
    const JsonRead read(path);
    for (const Json::Value& tier : list) {
        std::string name;
        read.text(tier, "name", name);
        const Json::Value& levels = JsonRead::member(tier, "levels");
        if (!levels.isObject()) {
            continue;
        }
        for (const std::string& file : levels.getMemberNames()) {
            const Json::Value& par = levels[file];
            TierInfo& info = tiers[file];
            info.tier = name;
            // A par must be a time a run can show: above 0 and below a million seconds.
            const float seconds = JsonRead::isNumber(par) ? JsonRead::toFloat(par) : 0.0f;
            info.par = seconds > 0.0f && seconds < kMaxPar ? seconds : 0.0f;
        }
    }
    return tiers;
}

} // namespace

std::string LevelCatalog::tiersPath() {
    return SetPaths::levelsFolder() + "tiers.json";
}

float LevelCatalog::parTime(const std::string& file) {
    const std::map<std::string, TierInfo> tiers = readTiers();
    const auto found = tiers.find(file);
    return found == tiers.end() ? 0.0f : found->second.par;
}

void LevelCatalog::load() {
    mLevels.clear();
    const std::string path = LevelLoader::indexPath();
    Json::Value root;
    std::string errors;
    if (JsonRead::parseFile(path, root, errors) != JsonRead::FileStatus::Ok || !root.isArray()) {
        Log::error("Level catalog: Could not read level index: " + path);
        return;
    }
    const std::map<std::string, TierInfo> tiers = readTiers();
    const JsonRead read(path);
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        Entry entry;
        read.textOf(root[i], "Level index entry " + std::to_string(i), entry.file);
        entry.name = entry.file;
        // The display name is the level's own; a file that cannot be read keeps its file name
        // (playing it will say why).
        const std::string levelPath = SetPaths::levelFile(entry.file);
        Json::Value level;
        if (!entry.file.empty() &&
            JsonRead::parseFile(levelPath, level, errors) == JsonRead::FileStatus::Ok) {
            const Json::Value& world = JsonRead::member(level, "world");
            if (world.isObject()) {
                JsonRead(levelPath).text(world, "name", entry.name);
            }
        }
        const auto info = tiers.find(entry.file);
        entry.tier = info == tiers.end() || info->second.tier.empty() ? "Other" : info->second.tier;
        entry.par = info == tiers.end() ? 0.0f : info->second.par;
        mLevels.push_back(std::move(entry));
    }
}
