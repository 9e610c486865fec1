#pragma once

#include "level/LevelEdits.h"

#include <functional>
#include <string>
#include <vector>

class GameObject;
class JsonSourceEdit;
class Level;
struct ObjectSource;

// Writes the editor's changes of a running level back into the files its objects came from: the
// level file, or the objects file an entry included. Of a changed object only its "position",
// "rotation" (degrees), "scale" and flags ("collectible", "win", "checkpoint", "powerup") are
// rewritten, in the file's own text; a removed object's entry goes; added objects are appended
// to the level file's "objects" array. Every other member, the order of members and entries,
// and the comments stay. Each file is replaced atomically and
// its previous version kept beside it as "<file>.bak". Nothing is written when any file to be
// changed is gone, read-only or was changed on disk since the level was loaded. Main thread only.
class LevelSaver {
  public:
    // Saves the objects of `level` whose local position, rotation or scale differ from what their
    // entry gave; animated objects save these base values, never the animated pose. Says on the
    // console what was written where, or why nothing was. Returns true when files were written.
    bool save(Level& level);

    // The text of an entry for `object` with `members` (see `LevelEdits::membersOf`): its flags
    // and transform after the name and model, on one line.
    static std::string entryText(GameObject& object, const LevelEdits::Members& members);

    // The shortest decimal text that reads back as exactly `value`.
    static std::string numberText(float value);
    // The shortest text in degrees that the level reader turns back into exactly `radians`.
    static std::string degreesText(float radians);

    // Called with a file's temporary path after its new text is on disk and before it replaces
    // the file; returning false stops there as a crash would (tests use it).
    std::function<bool(const std::string& tempPath)> mBeforeCommit;

  private:
    struct FileChanges;
    // Writes the changed transform and flags of `source`'s object into its entry; false when
    // the entry is missing.
    static bool writeChanges(JsonSourceEdit& edit, const ObjectSource& source);
    // Brings the level's records up to the file just written: the changed entries' values, the
    // entries moved up by removals; the removed entries' records are noted in `gone` and the
    // added objects' new records in `fresh`, for the caller to apply.
    static void committed(Level& level, FileChanges& changes,
                          std::vector<const ObjectSource*>& gone, std::vector<ObjectSource>& fresh);
};
