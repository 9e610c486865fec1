#pragma once

#include <string>
#include <vector>

// The levels as the front end lists them: the play order of the level index with each level's
// display name, tier and par time. Tiers and pars come from "tiers.json" beside "levels.json"
// (an object whose "tiers" array holds objects with a "name" and "levels", an object mapping a
// level file name to its par in seconds). Reading never fails: a level the tiers file does not
// know is listed under "Other" without a par, a missing tiers file gives every level that and a
// broken one too (logged), and an unreadable index gives no levels. Main thread only.
class LevelCatalog {
  public:
    struct Entry {
        std::string file; // as the level index names it; the key of its record
        std::string name; // the level file's display name, else the file name
        std::string tier;
        float par = 0.0f; // seconds; 0 when the level has none
    };

    // Reads the index, the tiers file and the display name of every level file.
    void load();
    // The par of level file `file` from the tiers file, read now; 0 when there is none.
    static float parTime(const std::string& file);
    // Path of the tiers file.
    static std::string tiersPath();

    std::vector<Entry> mLevels;
};
