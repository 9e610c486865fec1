#pragma once

#include "core/ConsoleSink.h"
#include "game/ObjectSource.h"

#include <json/value.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimationReader;
class ContentHash;
class GameObject;
class JsonRead;
class PhysicsWorld;

// Turns objects arrays into registered objects: every entry becomes one GameObject with its model,
// transform, material, physical values, flags, rigid body and animations, appended to the level's
// object list when the entry is finished. An entry may first pull in an objects file (a JSON
// object with an "objects" array); a relative name is found where the game's data is (see
// GamePaths::data), an absolute one is used as it is.
class ObjectsReader {
  public:
    // The tables are the level loader's; they and `animations` must outlive the reader.
    ObjectsReader(std::vector<std::shared_ptr<GameObject>>& objects,
                  std::map<std::string, std::shared_ptr<GameObject>>& named,
                  AnimationReader& animations);

    // Processes the entries of `array`, read from the file that `read` names, in order; bodies
    // go into `world`. Entries that are not JSON objects are skipped with an error.
    void loadObjects(const Json::Value& array, const std::shared_ptr<PhysicsWorld>& world,
                     const JsonRead& read);

    // Reads the objects file `name` (a relative one from the game's data, see GamePaths::data)
    // into the level. Failures are logged with the path opened and leave the level as it was; a
    // file that is already being read (one that includes itself, directly or through others) is
    // refused.
    void loadObjectsFile(const std::string& name, const std::shared_ptr<PhysicsWorld>& world);

    // Marks the file at `path` as being read while the level file itself is processed, so that
    // it cannot be pulled in as its own objects file; `endFile` unmarks it.
    void beginFile(const std::string& path);
    void endFile();

    // Where every object read so far came from, in reading order, and the text of every file
    // read, by the path it was opened by. The loader empties both before a level.
    std::vector<ObjectSource> mSources;
    std::map<std::string, std::string> mTexts;

    // Where the reading writes its lines (see `ConsoleSink`); the loader sets it before a level.
    ConsoleSink* mConsole = &ConsoleSink::console();
    // While set, the bytes of every objects file read go into this hash too.
    ContentHash* mContentHash = nullptr;
    // Whether convex shapes are reduced, unless an entry switches it off: the level's
    // `system.convex-reduce`, set by the loader before each level.
    bool mConvexReduce = true;

  private:
    // Entry number `index` of the file `read` names.
    void loadEntry(const Json::Value& entry, Json::ArrayIndex index,
                   const std::shared_ptr<PhysicsWorld>& world, const JsonRead& read);
    // The keys of what the object does when touched (checkpoint, power-up, trapdoor, teleporter,
    // switch); read before its body is made, which lets the marble pass through a power-up.
    static void readRole(GameObject& object, const Json::Value& entry, const JsonRead& read);
    // The longest delay a level may give a trapdoor or a power-up's return: an hour of play.
    static constexpr float kMaxRoleSeconds = 3600.0f;
    // The identity of a file for the cycle guard: its canonical path when it has one.
    static std::string fileKey(const std::string& path);

    std::vector<std::shared_ptr<GameObject>>& mObjects;
    std::map<std::string, std::shared_ptr<GameObject>>& mNamed;
    AnimationReader& mAnimations;
    std::vector<std::string> mOpenFiles; // files being read, outermost first
};
