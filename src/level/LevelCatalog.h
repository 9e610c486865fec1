#pragma once

#include <string>
#include <vector>

// The levels as the front end lists them: the play order of the level index with each level's
// display name, tier, par and gold time. Tiers and times come from "tiers.json" beside
// "levels.json" (an object whose "tiers" array holds objects with a "name" and "levels", an
// object mapping a level file name to its par in seconds, or to an object {"par": 14, "gold":
// 10}). Reading never fails: a level the tiers file does not know is listed under "Other"
// without times, a missing tiers file gives every level that and a broken one too (logged), and
// an unreadable index gives no levels. Main thread only.
class LevelCatalog {
  public:
    struct Entry {
        std::string file; // as the level index names it; the key of its record
        std::string name; // the level file's display name, else the file name
        std::string tier;
        float par = 0.0f;  // seconds; 0 when the level has none
        float gold = 0.0f; // seconds, at or under the par; 0 when the level has none
    };

    // What a finishing time earns: the gold medal at or under the gold time, else the par medal
    // at or under the par.
    enum class Medal { None, Par, Gold };
    // The medal of `time` on a level with `par` and `gold` (0: none of that kind).
    static Medal medal(float time, float par, float gold);

    // Reads the index, the tiers file and the display name of every level file.
    void load();
    // The par of level file `file` from the tiers file, read now; 0 when there is none.
    static float parTime(const std::string& file);
    // The gold time of level file `file` from the tiers file, read now; 0 when there is none.
    static float goldTime(const std::string& file);
    // Path of the tiers file.
    static std::string tiersPath();

    std::vector<Entry> mLevels;
};
