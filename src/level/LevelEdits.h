#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GameObject;
class Level;
struct ObjectSource;

// The editor's additions to and removals from a running level, with the bookkeeping that lets
// the level saver write them: an object read from a file is marked removed (its entry goes when
// saved), an added one is kept with the members of its entry. Nothing is rebuilt. Main thread
// only.
class LevelEdits {
  public:
    // The members of an entry besides its transform, its flags and an included objects file: each
    // key with its JSON text, in the order they are written.
    using Members = std::vector<std::pair<std::string, std::string>>;

    // Takes `object` out of `level` and its files and returns the index it had in the level's
    // objects (-1 when it was not there); `members` receives what its entry holds, so that the
    // object can be put back as an added one should its entry be gone by then.
    static int detach(Level& level, const std::shared_ptr<GameObject>& object, Members& members);
    // Puts `object` back into `level` at `index`: an object read from a file is no longer
    // marked removed; any other becomes an added object with `members`.
    static void attach(Level& level, const std::shared_ptr<GameObject>& object, std::size_t index,
                       const Members& members);

    // What the entry of `object` holds besides its transform, flags and inclusion: read from the
    // file it came from, or the members it was added with. Empty when it has neither.
    static Members membersOf(const Level& level, const GameObject& object);
    // Whether `key` is written from the object itself when an entry is saved.
    static bool fromObject(const std::string& key);

    // The level's record of where `object` was read from; null for an added one.
    static ObjectSource* sourceOf(Level& level, const GameObject& object);
};
