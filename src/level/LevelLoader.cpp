/*
 * Turns an entry of the level index, or a level file named directly, into a playable Level.
 * loadLevel() rereads the index, picks an entry and passes it through loadEntry() and buildEntry()
 * to buildLevel(), which parses the file and fills the physics world, light, marble and camera.
 * When the index or the level cannot be used, that path ends in a built-in default level, while
 * loadLevelFile() returns null instead. The object lists and the objects reader are shared by all
 * builds, so beginBuild() must empty them before each one.
 */
#include "level/LevelLoader.h"

#include "base/ContentHash.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Record.h"
#include "level/JsonRead.h"
#include "level/LevelSections.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"

#include <utility>

LevelLoader::LevelLoader(std::shared_ptr<Camera> camera, std::shared_ptr<Player> player)
    : mCamera(std::move(camera)), mPlayer(std::move(player)) {}

// The objects reader reports through its own pointer, so both are set together. Only the address
// is kept: the sink has to outlive its use here.
void LevelLoader::setConsole(ConsoleSink& console) {
    mConsole = &console;
    mObjectsReader.mConsole = &console;
}

std::string LevelLoader::indexPath() {
    return SetPaths::levelsFolder() + "levels.json";
}

// Appends to `mLevels` without clearing it, so callers empty the list first. An empty array still
// counts as success; loadLevel() checks for that itself.
bool LevelLoader::loadLevelIndex() {
    const std::string path = indexPath();
    Json::Value root;
    std::string errors;
    switch (JsonRead::parseFile(path, root, errors)) {
    case JsonRead::FileStatus::CannotOpen:
        mConsole->error("Level loader: Could not open level index: " + path);
        return false;
    case JsonRead::FileStatus::ParseFailed:
        mConsole->error("Level loader: Failed to load level index: " + path);
        mConsole->error(errors);
        return false;
    case JsonRead::FileStatus::Ok:
        break;
    }
    if (!root.isArray()) {
        mConsole->error("Level loader: No levels array found in: " + path);
        return false;
    }
    const JsonRead read(path, *mConsole);
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        // An array or object names no file, but it keeps its place so that the later levels keep
        // their numbers: its number fails like a level file that is missing.
        std::string name;
        read.textOf(root[i], "Level index entry " + std::to_string(i), name);
        mLevels.push_back(name);
    }
    return true;
}

// Whatever an earlier build gathered must go first, or its objects, names and source records would
// end up in the next level.
void LevelLoader::beginBuild(std::shared_ptr<Player> player, const SimulationSettings& settings) {
    mPlayer = std::move(player);
    mSettings = settings;
    mObjects.clear();
    mNamedObjects.clear();
    mNamedAnimations.clear();
    mObjectsReader.mSources.clear();
    mObjectsReader.mTexts.clear();
}

// Makes the level at `index` the current one, forgetting any unlisted entry. An index past the end
// is reported and wrapped round: with 5 levels, 7 becomes 2. The check for an empty index must
// stay ahead of that remainder, which would otherwise divide by zero.
std::shared_ptr<Level> LevelLoader::loadLevel(std::uint32_t index, std::shared_ptr<Player> player,
                                              Records records, const SimulationSettings& settings) {
    beginBuild(std::move(player), settings);
    mIndex = index;
    mUnlistedEntry.clear();
    mLevels.clear();

    if (!loadLevelIndex()) {
        return loadDefaultLevel(mPlayer, mSettings);
    }
    mCount = static_cast<std::uint32_t>(mLevels.size());
    if (mCount == 0) {
        mConsole->error("Level loader: No levels found in index: " + indexPath());
        return loadDefaultLevel(mPlayer, mSettings);
    }
    if (mIndex >= mCount) {
        mConsole->error("Level loader: Level not found: " + std::to_string(mIndex));
        mIndex %= mCount;
        mConsole->error("Level loader: Level loading instead: " + std::to_string(mIndex));
    }
    return loadEntry(mLevels[mIndex], records);
}

// Expects beginBuild() to have run. Only a level from the index gets a number, counted from 1; one
// opened outside it has no place to number.
std::shared_ptr<Level> LevelLoader::loadEntry(const std::string& entry, Records records) {
    std::shared_ptr<Level> level = buildEntry(entry);
    if (!level) {
        return loadDefaultLevel(mPlayer, mSettings);
    }
    if (mUnlistedEntry.empty()) {
        level->setNumber(mIndex + 1);
    }
    Record& record = Record::instance();
    const std::string key = SetPaths::recordKey(entry);
    // Without Reread only the records already in memory decide whether there is a time; count()
    // looks the key up without adding it.
    if (records == Records::Reread ? record.hasRecord(key) : record.mRecords.count(key) != 0) {
        level->setRecordTime(record.getRecord(key));
    }
    return level;
}

// Chooses what reloadLevel() and nextLevel() work from, without building anything. The first
// matching index entry wins. When the index cannot be read or does not list `entry`, the name is
// kept as the unlisted entry and `mIndex` stays as it was.
void LevelLoader::setCurrentLevel(const std::string& entry) {
    mLevels.clear();
    if (loadLevelIndex()) {
        mCount = static_cast<std::uint32_t>(mLevels.size());
        for (std::uint32_t i = 0; i < mCount; ++i) {
            if (mLevels[i] == entry) {
                mIndex = i;
                mUnlistedEntry.clear();
                return;
            }
        }
    }
    mUnlistedEntry = entry;
}

// Builds a level without making it the current one: `mIndex` and `mUnlistedEntry` are untouched,
// and no number or record time is set. Null when the file cannot be built; there is no default
// level here.
std::shared_ptr<Level> LevelLoader::loadLevelFile(const std::string& entry,
                                                  std::shared_ptr<Player> player,
                                                  const SimulationSettings& settings) {
    beginBuild(std::move(player), settings);
    return buildEntry(entry);
}

std::shared_ptr<Level> LevelLoader::buildEntry(const std::string& entry) {
    const std::string path = SetPaths::levelFile(entry);
    if (path.empty()) {
        mConsole->error("Level loader: Level file outside its set: " + entry);
        return nullptr;
    }
    mFile = path;
    mObjectsReader.beginFile(path);
    std::shared_ptr<Level> level = buildLevel(entry, path);
    // Pairs with beginFile() and so runs before the result is checked, for a failed build too.
    mObjectsReader.endFile();
    if (!level) {
        // A failed build may leave objects behind, and loadDefaultLevel() appends to `mObjects`
        // without clearing it.
        mObjects.clear();
        mNamedObjects.clear();
        mNamedAnimations.clear();
        mObjectsReader.mSources.clear();
        mObjectsReader.mTexts.clear();
        return nullptr;
    }
    // The level takes over the source records and texts, which LevelEdits later searches. The
    // lists are cleared afterwards because a moved-from container has no promised content.
    level->mSources = std::move(mObjectsReader.mSources);
    level->mSourceTexts = std::move(mObjectsReader.mTexts);
    mObjectsReader.mSources.clear();
    mObjectsReader.mTexts.clear();
    return level;
}

// Builds the level in a fixed order: world section, objects, player section, camera, then the
// marble's body. Null when the file cannot be opened or parsed, or has no objects array; these
// checks come before the player, world or camera is touched.
std::shared_ptr<Level> LevelLoader::buildLevel(const std::string& entry, const std::string& path) {
    Json::Value root;
    std::string errors;
    std::string text;
    const JsonRead::FileStatus status = JsonRead::parseFile(path, root, errors, &text);
    ContentHash hash;
    hash.addText(text);
    switch (status) {
    case JsonRead::FileStatus::CannotOpen:
        mConsole->error("Level loader: Could not open level: " + path);
        return nullptr;
    case JsonRead::FileStatus::ParseFailed:
        mConsole->error("Level loader: Failed to load level: " + path);
        mConsole->error(errors);
        return nullptr;
    case JsonRead::FileStatus::Ok:
        break;
    }
    const JsonRead read(path, *mConsole);
    if (!root.isObject()) {
        read.error("Root is not a JSON object");
        return nullptr;
    }
    const Json::Value& objects = JsonRead::member(root, "objects");
    if (!objects.isArray()) {
        mConsole->error("Level loader: No objects array found in: " + path);
        return nullptr;
    }

    // Keyed by path, so that a source record's file name leads back to the text its entry came
    // from.
    mObjectsReader.mTexts[path] = text;
    // The marble starts from the settings handed in; the level file's values come on top.
    mPlayer->useSettings(mSettings.player);
    auto world = std::make_shared<PhysicsWorld>();
    world->mConsole = mConsole;
    world->setMaxSubsteps(mSettings.physicsSubsteps);
    // The entry name, the configured light and an empty sky are the starting values handed to
    // applyWorld(). The section is applied before init() and before any object is loaded.
    std::string displayName = entry;
    auto light = std::make_shared<DirectionalLight>(Config::system.lightValues,
                                                    Config::system.lightDirection);
    std::string sky;
    LevelSections::applyWorld(root, read, displayName, *world, *light, sky);
    world->init();
    // The hash already holds this file's text and is lent to the reader while objects load. It is
    // a local variable, so the pointer must be reset before this method returns.
    mObjectsReader.mContentHash = &hash;
    mObjectsReader.mConvexReduce = mSettings.convexReduce;
    mObjectsReader.loadObjects(objects, world, read);
    mObjectsReader.mContentHash = nullptr;
    LevelSections::applyPlayer(root, read, *mPlayer, mSettings.player);
    mPlayer->mSettings = mSettings.player;
    // The loader also works without a camera.
    if (mCamera) {
        mCamera->stopWatching();
        LevelSections::applyCamera(root, read, *mCamera);
    }

    mObjects.push_back(mPlayer);
    world->addSphere(mPlayer);
    mPlayer->setupBody();
    mPlayer->respawn();
    mConsole->message("Level loader: Successfully loaded: " + path);
    auto level =
        std::make_shared<Level>(displayName, entry, mCamera, mPlayer, mObjects, world, light);
    level->mLevelPath = path;
    level->mContentHash = hash.value();
    level->mSettings = mSettings;
    level->mSky = sky;
    level->setListener(mListener);
    return level;
}

// An unlisted level has no index position, so it is built again by name. Otherwise the index is
// read again too, and the level now standing at `mIndex` is loaded, even if the list has changed.
std::shared_ptr<Level> LevelLoader::reloadLevel(std::shared_ptr<Player> player,
                                                const SimulationSettings& settings) {
    if (!mUnlistedEntry.empty()) {
        beginBuild(std::move(player), settings);
        return loadEntry(mUnlistedEntry);
    }
    return loadLevel(mIndex, std::move(player), Records::Reread, settings);
}

// The step past the last level relies on the wrap in loadLevel(): with 3 levels, 2 + 1 becomes 0.
// After an unlisted level, play goes on with the first of the index.
std::shared_ptr<Level> LevelLoader::nextLevel(std::shared_ptr<Player> player,
                                              const SimulationSettings& settings) {
    return loadLevel(mUnlistedEntry.empty() ? mIndex + 1 : 0, std::move(player), Records::Reread,
                     settings);
}

// Needs no level file: one square platform, the marble and the configured light. `mObjects` must
// be empty on entry. The level gets no path, content hash, number or record time here.
std::shared_ptr<Level> LevelLoader::loadDefaultLevel(std::shared_ptr<Player> player,
                                                     const SimulationSettings& settings) {
    // Callers in this class pass `mPlayer` and `mSettings` themselves. The pointer arrives as a
    // copy, so it can be moved back, and the settings are then assigned to themselves.
    mPlayer = std::move(player);
    mSettings = settings;
    mConsole->error("Level loader: Loading default level");
    mPlayer->useSettings(mSettings.player);
    auto world = std::make_shared<PhysicsWorld>();
    world->mConsole = mConsole;
    world->setMaxSubsteps(mSettings.physicsSubsteps);
    world->init();

    auto platform = std::make_shared<GameObject>();
    platform->setModel(ModelLoader::getModel("platform_square.obj", *mConsole));
    platform->setPosition(0.0f, -1.0f, 0.0f);
    world->addBox(platform);
    mObjects.push_back(platform);

    mObjects.push_back(mPlayer);
    world->addSphere(mPlayer);
    mPlayer->setupBody();
    // The player may come from another level, so its spawn point and yaw are reset before
    // respawn(). The origin lies one unit above the platform's position.
    mPlayer->mSpawn = glm::vec3(0.0f);
    mPlayer->mYaw = 0.0f;
    mPlayer->respawn();

    if (mCamera) {
        mCamera->stopWatching();
        LevelSections::setPitch(*mCamera, 0.0f);
    }
    auto light = std::make_shared<DirectionalLight>(Config::system.lightValues,
                                                    Config::system.lightDirection);
    auto level =
        std::make_shared<Level>("default", "default", mCamera, mPlayer, mObjects, world, light);
    level->mSettings = mSettings;
    level->setListener(mListener);
    return level;
}

// This and the methods below forward to the readers. Where a JsonRead is made, it names `mFile`,
// the file buildEntry() last began, so that file must be the one the JSON came from.
void LevelLoader::loadObjects(const Json::Value& objects,
                              const std::shared_ptr<PhysicsWorld>& world) {
    mObjectsReader.loadObjects(objects, world, JsonRead(mFile, *mConsole));
}

void LevelLoader::loadObjectsFile(const std::string& name,
                                  const std::shared_ptr<PhysicsWorld>& world) {
    mObjectsReader.loadObjectsFile(name, world);
}

void LevelLoader::loadAnimation(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                                const Json::Value& list, const std::string& kind) {
    mAnimationReader.loadAnimation(object, entry, list, kind, JsonRead(mFile, *mConsole));
}

void LevelLoader::applyNamedAnimation(const std::shared_ptr<GameObject>& object,
                                      const Json::Value& entry, const std::string& name,
                                      const std::string& kind) {
    mAnimationReader.applyNamedAnimation(object, entry, name, kind, JsonRead(mFile, *mConsole));
}
