#pragma once

#include <functional>
#include <string>

class Level;

// Writes the editor's changes of a running level back into the files its objects came from: the
// level file, or the objects file an entry included. Only the "position", "rotation" (degrees)
// and "scale" of changed objects are rewritten, in the file's own text, so every other member,
// the order of members and entries, and the comments stay. Each file is replaced atomically and
// its previous version kept beside it as "<file>.bak". Nothing is written when any file to be
// changed is gone, read-only or was changed on disk since the level was loaded. Main thread only.
class LevelSaver {
  public:
    // Saves the objects of `level` whose local position, rotation or scale differ from what their
    // entry gave; animated objects save these base values, never the animated pose. Says on the
    // console what was written where, or why nothing was. Returns true when files were written.
    bool save(Level& level);

    // The shortest decimal text that reads back as exactly `value`.
    static std::string numberText(float value);
    // The shortest text in degrees that the level reader turns back into exactly `radians`.
    static std::string degreesText(float radians);

    // Called with a file's temporary path after its new text is on disk and before it replaces
    // the file; returning false stops there as a crash would (tests use it).
    std::function<bool(const std::string& tempPath)> mBeforeCommit;
};
