#pragma once

#include "core/ConsoleSink.h"
#include "game/SimulationSettings.h"
#include "level/AnimationReader.h"
#include "level/ObjectsReader.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <json/value.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Animation;
class Camera;
class GameObject;
class Level;
class PhysicsWorld;
class Player;
class RunListener;

// Turns the level files on disk into running levels. Owns the level index ("levels.json" in the
// levels folder), the number of the current level and the tables filled while one level is built.
// Every request re-reads the index and the level file and returns a new Level; whatever is
// missing or broken is logged and answered with the built-in default level, so a request always
// yields a playable level. Created once by the game; main thread only.
//
// Every build starts from the `SimulationSettings` value its caller hands in (the game's: the
// process-wide values at that moment; a replay's: its recorded ones), applies the level file's
// marble values to that copy and gives it to the level, its marble and its physics world; the
// process-wide settings are only read for the defaults of those arguments and never written.
class LevelLoader {
  public:
    // `camera` is the game's camera, which every level is built with; `player` the first marble.
    LevelLoader(std::shared_ptr<Camera> camera, std::shared_ptr<Player> player);
    LevelLoader(const LevelLoader&) = delete;
    LevelLoader& operator=(const LevelLoader&) = delete;

    // Where a level built gets its record from: the records file read again (which reports a
    // missing or broken file), or the records as last read, for a list that read the file once
    // for all its levels (the title's previews).
    enum class Records { Reread, AsLastRead };
    // Builds level number `index` around the fresh marble `player`. A number past the end of the
    // index wraps to the front (logged).
    std::shared_ptr<Level>
    loadLevel(std::uint32_t index, std::shared_ptr<Player> player,
              Records records = Records::Reread,
              const SimulationSettings& settings = SimulationSettings::current());
    // The current level again (restart).
    std::shared_ptr<Level>
    reloadLevel(std::shared_ptr<Player> player,
                const SimulationSettings& settings = SimulationSettings::current());
    // The level after the current one, wrapping after the last.
    std::shared_ptr<Level>
    nextLevel(std::shared_ptr<Player> player,
              const SimulationSettings& settings = SimulationSettings::current());
    // Makes level file `entry`, built elsewhere (a replay), the current level: a restart builds
    // it again and the next level is the one after it in the index. An entry the index does not
    // list stays current for restarts, and the index's first level comes next.
    void setCurrentLevel(const std::string& entry);
    // The level file `entry` (a name as the index gives it) around `player`, without reading the
    // index or the records: for replays. Null (logged) when the file cannot be played; the
    // default level is not put in its place.
    std::shared_ptr<Level>
    loadLevelFile(const std::string& entry, std::shared_ptr<Player> player,
                  const SimulationSettings& settings = SimulationSettings::current());

    // The steps of a load, public for the tools and tests that drive them one by one.
    // Reads the level index into `mLevels`; false (logged) when it cannot be read.
    bool loadLevelIndex();
    // The built-in level: one square platform under the marble at the origin.
    std::shared_ptr<Level>
    loadDefaultLevel(std::shared_ptr<Player> player,
                     const SimulationSettings& settings = SimulationSettings::current());
    // Objects of an objects array / objects file into `mObjects`, bodies into `world`.
    void loadObjects(const Json::Value& objects, const std::shared_ptr<PhysicsWorld>& world);
    void loadObjectsFile(const std::string& name, const std::shared_ptr<PhysicsWorld>& world);
    // An animation of kind `kind` ("position", "rotation", "scale", "posposition") for `object`
    // from a keyframe list, or as a copy of the animation named `name`, tuned by `entry`.
    void loadAnimation(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                       const Json::Value& list, const std::string& kind);
    void applyNamedAnimation(const std::shared_ptr<GameObject>& object, const Json::Value& entry,
                             const std::string& name, const std::string& kind);

    // Path of the level index.
    static std::string indexPath();

    // Where the loads write their console lines from now on, the readers' and the model
    // import's included: the game's console unless set (see `ConsoleSink`).
    void setConsole(ConsoleSink& console);

    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<Player> mPlayer;                   // the marble of the level being built
    std::vector<std::string> mLevels;                  // the level index, in play order
    std::vector<std::shared_ptr<GameObject>> mObjects; // objects of the level being built
    std::map<std::string, std::shared_ptr<GameObject>> mNamedObjects;
    std::map<std::string, std::shared_ptr<Animation>> mNamedAnimations;
    // Attached to every level built (see `Level::setListener`): the game's presenter, so the
    // levels played show on the overlay and the console; none for replay checks and the ghost,
    // which run beside the level being played. Not owned.
    RunListener* mListener = nullptr;
    std::uint32_t mIndex = 0; // number of the current level
    std::uint32_t mCount = 0; // entries of the index at its last successful read
    // The current level when it is a file the index does not list; empty otherwise.
    std::string mUnlistedEntry;

  private:
    // Empties the tables of the last build for a new one around `player`, played with
    // `settings`.
    void beginBuild(std::shared_ptr<Player> player, const SimulationSettings& settings);
    // The level file `entry` with its record, or the default level when it cannot be played.
    std::shared_ptr<Level> loadEntry(const std::string& entry, Records records = Records::Reread);
    // The level file `entry` of the levels folder, or null (logged) with the tables emptied.
    std::shared_ptr<Level> buildEntry(const std::string& entry);
    // The level file at `path`, or null (logged) when it cannot be used.
    std::shared_ptr<Level> buildLevel(const std::string& entry, const std::string& path);

    ConsoleSink* mConsole = &ConsoleSink::console();
    std::string mFile; // the level file being read, named in messages
    // The settings of the level being built: the caller's, with the level file's marble values.
    SimulationSettings mSettings;
    AnimationReader mAnimationReader{mNamedAnimations};
    ObjectsReader mObjectsReader{mObjects, mNamedObjects, mAnimationReader};
};
