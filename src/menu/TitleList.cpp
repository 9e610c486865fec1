/*
 * Turns a level catalog and the best times into the rows of a level list, with a header row before
 * each run of levels of one tier. Selection counts levels while scrolling counts rows, headers
 * included, and `rowOf` leads from the one to the other. `build` comes first, as it fills the rows
 * and the first level of each level's tier, which `moveTier` jumps by.
 */
#include "menu/TitleList.h"

#include "config/SetPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Gives "-" for a time that isn't finite, is a million seconds or more either way, or, unless
// `zero` is set, isn't above 0. So -1.5 reads "-1.50 s" with `zero` and "-" without; the size
// limit also keeps the text well within the buffer.
std::string TitleList::timeText(float seconds, bool zero) {
    if (!std::isfinite(seconds) || (!zero && !(seconds > 0.0f)) || std::fabs(seconds) >= 1e6f) {
        return "-";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", static_cast<double>(seconds));
    return buffer;
}

void TitleList::build(const LevelCatalog& catalog, const std::map<std::string, float>& records,
                      bool newLevelRow) {
    mRows.clear();
    mTierOfLevel.clear();
    int tierStart = 0;
    // An index and not a reference, since adding rows may move them in memory.
    std::size_t headerRow = 0;
    int levels = 0, golds = 0, pars = 0;
    // The count of the tier whose header stands at `headerRow`.
    const auto countTier = [&] {
        // Nothing has been counted at the first header, when there is no row yet to write to.
        if (levels > 0) {
            mRows[headerRow].medals = "Gold " + std::to_string(golds) + "/" +
                                      std::to_string(levels) + "   Par " + std::to_string(pars) +
                                      "/" + std::to_string(levels);
        }
        levels = golds = pars = 0;
    };
    for (std::size_t i = 0; i < catalog.mLevels.size(); ++i) {
        const LevelCatalog::Entry& entry = catalog.mLevels[i];
        const int level = static_cast<int>(i);
        // Only the level before is compared, so a tier whose levels aren't side by side gets a
        // header for each run.
        if (i == 0 || entry.tier != catalog.mLevels[i - 1].tier) {
            countTier();
            headerRow = mRows.size();
            Row header;
            header.header = true;
            header.name = entry.tier;
            mRows.push_back(std::move(header));
            tierStart = level;
        }
        // For tiers A, A, B this becomes 0, 0, 2, while the rows are header, 0, 1, header, 2.
        mTierOfLevel.push_back(tierStart);
        Row row;
        row.level = level;
        row.number = std::to_string(level + 1);
        row.name = entry.name;
        // A set's records are its own, beside the shipped levels' of the same file names.
        const auto record = records.find(SetPaths::recordKey(entry.file));
        // Jewels can take a best time to 0 or below; it is a time all the same.
        row.best = record == records.end() ? "-" : timeText(record->second, true);
        row.par = timeText(entry.par);
        row.gold = timeText(entry.gold);
        // A level without a record also has "-" as its best, so `record` is never read past the
        // end.
        const LevelCatalog::Medal medal =
            row.best == "-" ? LevelCatalog::Medal::None
                            : LevelCatalog::medal(record->second, entry.par, entry.gold);
        row.mark = medal == LevelCatalog::Medal::Gold  ? "G"
                   : medal == LevelCatalog::Medal::Par ? "*"
                                                       : "";
        ++levels;
        golds += medal == LevelCatalog::Medal::Gold;
        pars += medal != LevelCatalog::Medal::None;
        mRows.push_back(std::move(row));
    }
    // The last tier has no following header to trigger its count.
    countTier();
    const int count = static_cast<int>(catalog.mLevels.size());
    if (newLevelRow) {
        Row row;
        row.level = count;
        row.number = "+";
        row.name = "New level";
        mTierOfLevel.push_back(count); // a tier of its own for Page Up / Down
        mRows.push_back(std::move(row));
    }
    // Headers aren't counted, so they can't be selected. The count equals the size of
    // `mTierOfLevel`, which `moveTier` relies on.
    mSelection.setCount(count + (newLevelRow ? 1 : 0));
    // The view's height isn't known here, so this only keeps the scroll within the rows;
    // `scrollToSelection` does the rest.
    mScroll = std::clamp(mScroll, 0, std::max(static_cast<int>(mRows.size()) - 1, 0));
}

int TitleList::rowOf(int level) const {
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        if (!mRows[i].header && mRows[i].level == level) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TitleList::selectLevel(int level) {
    mSelection.select(level);
}

// Only the sign of `delta` matters. With tiers starting at 0 and 3, going back from level 4
// selects 3, and again selects 0; going forward from 1 selects 3.
void TitleList::moveTier(int delta) {
    if (mTierOfLevel.empty()) {
        return;
    }
    const int selected = mSelection.selected();
    const int start = mTierOfLevel[static_cast<std::size_t>(selected)];
    if (delta < 0) {
        if (selected != start) {
            mSelection.select(start);
        } else if (start > 0) {
            // The level before this tier's first belongs to the previous tier, and its entry names
            // where that one starts.
            mSelection.select(mTierOfLevel[static_cast<std::size_t>(start - 1)]);
        }
        return;
    }
    for (int level = selected + 1; level < mSelection.count(); ++level) {
        if (mTierOfLevel[static_cast<std::size_t>(level)] != start) {
            mSelection.select(level);
            return;
        }
    }
    mSelection.select(mSelection.count() - 1); // the last tier: to its last level
}

void TitleList::scrollToSelection(int visibleRows) {
    const int rows = static_cast<int>(mRows.size());
    visibleRows = std::max(visibleRows, 1);
    int row = rowOf(mSelection.selected());
    // No row carries the selected level, as in an empty list, so the view returns to the top.
    if (row < 0) {
        mScroll = 0;
        return;
    }
    // The tier's name shows with its first level.
    const int top = row > 0 && mRows[static_cast<std::size_t>(row - 1)].header ? row - 1 : row;
    if (top < mScroll) {
        mScroll = top;
    } else if (row >= mScroll + visibleRows) {
        // With 8 visible rows, a scroll of 2 and row 11 selected, the scroll becomes 4 and row 11
        // is the last one shown.
        mScroll = row - visibleRows + 1;
    }
    mScroll = std::clamp(mScroll, 0, std::max(rows - visibleRows, 0));
}
