#include "level/LevelCatalog.h"

#include "config/Config.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "level/JsonRead.h"
#include "level/LevelLoader.h"

#include <cmath>
#include <map>

namespace {

constexpr float kMaxPar = 1e6f;

struct TierInfo {
    std::string tier;
    float par = 0.0f;
    float gold = 0.0f;
};

// A time must be one a run can show: above 0 and below a million seconds; else 0, no time.
float timeOf(const Json::Value& value) {
    const float seconds = JsonRead::isNumber(value) ? JsonRead::toFloat(value) : 0.0f;
    return seconds > 0.0f && seconds < kMaxPar ? seconds : 0.0f;
}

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
            const Json::Value& times = levels[file];
            TierInfo& info = tiers[file];
            info.tier = name;
            // A number alone is the par of a level without a gold time.
            if (times.isObject()) {
                info.par = timeOf(JsonRead::member(times, "par"));
                info.gold = timeOf(JsonRead::member(times, "gold"));
            } else {
                info.par = timeOf(times);
                info.gold = 0.0f;
            }
            // A gold medal is the harder one: without a par, or slower than it, there is none.
            if (info.par == 0.0f || info.gold > info.par) {
                info.gold = 0.0f;
            }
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

float LevelCatalog::goldTime(const std::string& file) {
    const std::map<std::string, TierInfo> tiers = readTiers();
    const auto found = tiers.find(file);
    return found == tiers.end() ? 0.0f : found->second.gold;
}

LevelCatalog::Medal LevelCatalog::medal(float time, float par, float gold) {
    if (!std::isfinite(time)) {
        return Medal::None;
    }
    if (gold > 0.0f && time <= gold) {
        return Medal::Gold;
    }
    return par > 0.0f && time <= par ? Medal::Par : Medal::None;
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
        entry.gold = info == tiers.end() ? 0.0f : info->second.gold;
        mLevels.push_back(std::move(entry));
    }
}
