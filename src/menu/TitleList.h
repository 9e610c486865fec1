#pragma once

#include "level/LevelCatalog.h"
#include "menu/MenuList.h"

#include <map>
#include <string>
#include <vector>

// The level list of the title screen: the levels in play order under the name of their tier,
// each row with the level's number, its name, the player's best time (or a dash), its par and
// gold time (or dashes) and the medal the best time holds: "G" for gold, "*" for par. A tier's
// name row counts the tier's medals: how many of its levels hold gold, how many par or better. The
// selection moves over levels only and stops at the ends; the rows scroll so that the selection
// (and the tier name above the first level of a tier) stays in view. Texts are made when the list
// is built, never per frame.
class TitleList {
  public:
    struct Row {
        bool header = false; // a tier's name; else a level
        int level = -1;      // the level's number from 0, for a level row
        std::string number, name, best, par, gold, mark; // the columns
        std::string medals; // a header's count of its tier's medals, beside its `name`
    };

    // Builds the rows from `catalog` and the best times `records` (level file -> seconds); with
    // `newLevelRow` a last row "New level", selected as a level numbered after the last.
    void build(const LevelCatalog& catalog, const std::map<std::string, float>& records,
               bool newLevelRow = false);
    // Keeps the selection in view within `visibleRows` rows.
    void scrollToSelection(int visibleRows);
    // Selects level `level` (from 0), when it exists.
    void selectLevel(int level);
    // Moves one tier up (negative) or down: to the first level of the tier before or after the
    // selection's; up within a tier goes to its first level first.
    void moveTier(int delta);
    // The row of level `level`, or -1.
    int rowOf(int level) const;

    // Seconds with two decimals and " s"; a dash for none (0 or below, or not finite), unless
    // `zero` allows 0 and below (a run's time: jewels can take it under 0).
    static std::string timeText(float seconds, bool zero = false);

    std::vector<Row> mRows;
    std::vector<int> mTierOfLevel; // index of the first level of each level's tier
    MenuList mSelection{0, false}; // over the levels
    int mScroll = 0;               // first row shown
};
