#pragma once

#include <string>

// New levels in a player's level set, made from a template: a start platform with the marble's
// spawn on it and a goal 10 m ahead, under the shipped sky. A set that does not exist yet is made
// with it (set.json, levels.json, tiers.json). The level is added to the end of the set's
// levels.json, whose text, comments included, stays as it was around the new entry. Names come
// from the command line and from other players' sets, so only plain file names are taken, and
// nothing is written through a link. Main thread only.
class LevelMaker {
  public:
    // What `make` made.
    struct Made {
        std::string folder; // the set's folder, as the sets folder names it
        std::string file;   // the level file's name in the set, ".json" included
        bool newSet = false;
        unsigned entry = 0; // its number in levels.json, from 1
    };

    // A level file name a new level may take: 1 to 64 of a-z, A-Z, 0-9, '-', '_' and '.', not
    // beginning with '.', ending in ".json" (added by `make` when missing), and none of the set's
    // own files.
    static bool isLevelName(const std::string& file);

    // Makes level `name` in set `set` of the sets folder. False with the reason in `problem` when
    // a name is not plain, the level exists or a file cannot be written; then nothing changed.
    static bool make(const std::string& set, std::string name, Made& made, std::string& problem);

    // What `make` made, as the console says it: "New level sets/x/level_01.json: ...".
    static std::string describe(const Made& made);

    // The first of "level_01.json", "level_02.json" ... that the set in `folder` neither holds nor
    // lists.
    static std::string nextFreeName(const std::string& folder);

    // The template level, named `title` on the HUD and the title.
    static std::string templateText(const std::string& title);
    // Adds `entry` to the end of the levels.json text `text`, on a line of its own when the list
    // spans lines. False when the text is not a JSON array.
    static bool appendEntry(std::string& text, const std::string& entry);
    // `text` with every byte that is not printable ASCII shown as '?', for naming what a player
    // typed.
    static std::string printable(const std::string& text);
};
