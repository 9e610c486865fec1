/*
 * Lists the level sets with their level counts and medals, and puts the chosen one in force. The
 * rows are built by making each set the one in force in turn, since the catalog and the record
 * keys follow it, and the played set is put back afterwards. Pointer, clicks, wheel and keys then
 * all work on one selection, which the scroll position follows. Drawing uses a fitted copy of the
 * rows, so the full texts stay at hand for a wider window.
 */
#include "menu/SetListScreen.h"

#include "config/Config.h"
#include "config/SetPaths.h"
#include "game/GameControl.h"
#include "game/Record.h"
#include "input/MenuActions.h"
#include "level/JsonRead.h"
#include "level/LevelCatalog.h"
#include "menu/FrontEnd.h"
#include "menu/MenuCanvas.h"
#include "menu/MenuStyle.h"
#include "render/TextRenderer.h"
#include "sets/LevelMaker.h"
#include "sets/SetStore.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace MenuStyle;

// The shipped levels' description, from their set.json.
SetListScreen::Row shippedRow() {
    // Folder and path stay empty in this row, which are the values that stand for the shipped
    // levels when the row is chosen.
    SetListScreen::Row row;
    Json::Value root;
    std::string errors;
    if (JsonRead::parseFile(SetPaths::levelsFolder() + "set.json", root, errors) ==
            JsonRead::FileStatus::Ok &&
        root.isObject()) {
        // A missing member or one that isn't a string gives an empty text, so a damaged file costs
        // only the texts it should have given.
        for (const auto& [key, target] :
             {std::pair<const char*, std::string*>{"name", &row.name}, {"author", &row.author}}) {
            const Json::Value& value = JsonRead::member(root, key);
            *target = value.isString() ? value.asString() : std::string();
        }
    }
    // Covers both an unreadable file and one without a name, so the first row is never blank
    // unless the title is.
    if (row.name.empty()) {
        row.name = Config::system.title;
    }
    return row;
}

// The number of levels of the set in force and the medals the best times `records` hold there.
void countLevels(const std::map<std::string, float>& records, SetListScreen::Row& row) {
    // The catalog and `recordKey` both depend on the set in force, so the caller switches
    // `SetPaths` before calling.
    LevelCatalog catalog;
    catalog.load();
    int golds = 0;
    int pars = 0;
    for (const LevelCatalog::Entry& entry : catalog.mLevels) {
        const auto record = records.find(SetPaths::recordKey(entry.file));
        if (record == records.end()) {
            continue;
        }
        const LevelCatalog::Medal medal =
            LevelCatalog::medal(record->second, entry.par, entry.gold);
        golds += medal == LevelCatalog::Medal::Gold;
        // A gold counts as a par too: one gold and two par medals read "Gold 1   Par 3".
        pars += medal != LevelCatalog::Medal::None;
    }
    row.levels = std::to_string(catalog.mLevels.size());
    row.medals = "Gold " + std::to_string(golds) + "   Par " + std::to_string(pars);
}

} // namespace

const std::string& SetListScreen::hint() {
    static const std::string text = "Return: choose   Escape: back";
    return text;
}

void SetListScreen::load() {
    // Copies, because the loop below changes what `SetPaths` holds and these two put it back.
    const std::string playedName = SetPaths::name();
    const std::string playedFolder = SetPaths::folder();
    // Read once for the whole list, and only read.
    Record& records = Record::instance();
    records.loadSilently();
    mRows.clear();
    // The shipped levels must be in force before their row is counted, or the played set's levels
    // would be counted instead.
    SetPaths::use("", "");
    mRows.push_back(shippedRow());
    countLevels(records.mRecords, mRows.back());
    for (const SetStore::Entry& set : SetStore::list()) {
        Row row;
        row.folder = set.folder;
        row.path = SetStore::folder() + set.folder;
        row.name = set.name;
        row.author = set.author;
        SetPaths::use(row.folder, row.path);
        countLevels(records.mRecords, row);
        mRows.push_back(std::move(row));
    }
    SetPaths::use(playedName, playedFolder);
    // Texts from other players' files: nothing in them may steer the console or the glyphs.
    for (Row& row : mRows) {
        // Only the shown texts are changed; folder and path stay as read, since they are what
        // finds the set on disk.
        row.name = LevelMaker::printable(row.name);
        row.author = LevelMaker::printable(row.author);
    }
    mSelection = MenuList(static_cast<int>(mRows.size()), false);
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        // The shipped row's folder is empty, so it is the one that matches an empty played name.
        if (mRows[i].folder == playedName) {
            mSelection.select(static_cast<int>(i));
        }
    }
    mScroll = 0;
    scrollToSelection();
    // No layout has a font size of -1, so the next draw fits the texts again, even when the new
    // list has as many rows as the old one.
    mShownFor = glm::ivec3(0, 0, -1);
}

void SetListScreen::shown() {
    mFrontEnd.mDirty = true;
    if (mFrontEnd.mGame != nullptr) {
        mFrontEnd.releasePointer(*mFrontEnd.mGame);
    }
}

// Moves the view by the least that brings the selection into it. With 10 visible rows, a scroll of
// 0 and row 12 selected, the scroll becomes 3 and rows 3 to 12 show. The final clamp leaves no
// empty slots at the end of a list longer than the view.
void SetListScreen::scrollToSelection() {
    const int rows = std::max(mFrontEnd.visibleRows(), 1);
    const int selected = mSelection.selected();
    if (selected < mScroll) {
        mScroll = selected;
    } else if (selected >= mScroll + rows) {
        mScroll = selected - rows + 1;
    }
    mScroll = std::clamp(mScroll, 0, std::max(mSelection.count() - rows, 0));
}

int SetListScreen::setAt(int x, int y) const {
    const float px = static_cast<float>(x);
    // Window pixels count from the top but the row rectangles from the bottom: in a window 600
    // high, y = 10 becomes 590.
    const float py = static_cast<float>(Config::system.height) - static_cast<float>(y);
    const int rows = mFrontEnd.visibleRows();
    for (int slot = 0; slot < rows; ++slot) {
        const glm::vec4 r = mFrontEnd.listRow(slot);
        // The right and top edges are left out, so a point on the border of two rows belongs to
        // just one.
        if (px >= r.x && px < r.x + r.z && py >= r.y && py < r.y + r.w) {
            const int index = mScroll + slot;
            // A short list leaves slots without a set, and those answer -1 like the space outside
            // the list.
            return index < mSelection.count() ? index : -1;
        }
    }
    return -1;
}

void SetListScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    GameControl* const game = mFrontEnd.mGame;
    // Kept to tell at the end whether hover, click or keys together changed the selection, so that
    // scrolling and repainting happen once and only if needed.
    const int before = mSelection.selected();
    // Only a pointer the player moved hovers; a click chooses.
    if (actions.pointerMoved) {
        const int hovered = setAt(actions.pointer.x, actions.pointer.y);
        if (hovered >= 0) {
            mSelection.select(hovered);
        }
    }
    bool accept = actions.accept;
    // With several clicks in one step the last one on a row wins; a click beside the rows neither
    // selects nor accepts.
    for (const sf::Vector2i& click : *actions.clicks) {
        const int set = setAt(click.x, click.y);
        if (set >= 0) {
            mSelection.select(set);
            accept = true;
        }
    }
    // A page is one row less than the view, so one row stays visible as a landmark: 10 visible
    // rows move by 9. The lower bound keeps a page moving in a tiny window.
    int move = actions.move + actions.page * std::max(mFrontEnd.visibleRows() - 1, 1);
    if (actions.wheel != 0.0f) {
        // The wheel replaces the keys' move for this step and goes one row however far it turned.
        move = actions.wheel > 0.0f ? -1 : 1;
    }
    mSelection.move(move);
    if (mSelection.selected() != before) {
        scrollToSelection();
        mFrontEnd.mDirty = true;
    }
    if (accept && game != nullptr && mSelection.count() > 0) {
        choose(*game, mSelection.selected());
        // Choosing ends the step, so a back pressed in the same step doesn't also ask for a pop.
        return;
    }
    if (actions.back) {
        mFrontEnd.mStack.pop(); // the main menu
    }
}

// `index` must be a valid row, as nothing is checked here; `update` calls only with a list that
// isn't empty. The set comes into force before its level list opens.
void SetListScreen::choose(GameControl& game, int index) {
    const Row& row = mRows[static_cast<std::size_t>(index)];
    SetPaths::use(row.folder, row.path);
    mFrontEnd.openSetTitle(game);
}

glm::vec4 SetListScreen::columns() const {
    const glm::vec4 r = mFrontEnd.listRow(0);
    const float fs = fontSize();
    // For a list at x = 100 and 1000 wide the columns start at 460, 700 and 820. Rounding puts
    // their texts on whole pixels.
    return {std::round(r.x + 0.36f * r.z), std::round(r.x + 0.60f * r.z),
            std::round(r.x + 0.72f * r.z), r.x + r.z - 0.5f * fs};
}

void SetListScreen::draw(MenuCanvas& canvas) {
    const float fs = fontSize();
    const float height = static_cast<float>(Config::system.height);
    const int rows = mFrontEnd.visibleRows();
    const glm::vec4 first = mFrontEnd.listRow(0);
    const glm::vec4 column = columns();
    const float nameX = first.x + 0.8f * fs;
    const float gap = 0.5f * fs;
    const glm::ivec3 key = layoutKey();
    if (key != mShownFor || mShown.size() != mRows.size()) {
        mShownFor = key;
        mShown = mRows;
        for (Row& row : mShown) {
            // Each width ends a gap before the next column starts, so a long name can't run into
            // the author.
            row.name = fitted(row.name, column.x - gap - nameX);
            row.author = fitted(row.author, column.y - gap - column.x);
            row.levels = fitted(row.levels, column.z - gap - column.y);
            row.medals = fitted(row.medals, column.w - column.z);
        }
    }
    const float top = first.y + first.w;
    // The panel reaches half a font size below the last slot and 2.2 above the first one, which
    // makes room for the headings.
    canvas.panel(glm::vec2(first.x, top - static_cast<float>(rows) * first.w - 0.5f * fs),
                 glm::vec2(first.z, static_cast<float>(rows) * first.w + 2.7f * fs), kPanel);
    const float headingY = height - 1.8f * fs;
    canvas.text("Level sets", glm::vec2(first.x + 0.5f * fs, headingY), kText);
    canvas.text(fitted("Author", column.y - gap - column.x), glm::vec2(column.x, headingY), kDim);
    canvas.text(fitted("Levels", column.z - gap - column.y), glm::vec2(column.y, headingY), kDim);
    canvas.text(fitted("Medals", column.w - column.z), glm::vec2(column.z, headingY), kDim);
    for (int slot = 0; slot < rows; ++slot) {
        const int index = mScroll + slot;
        // The texts are read from `mShown`, so its size bounds the loop when there are fewer sets
        // than slots.
        if (index >= static_cast<int>(mShown.size())) {
            break;
        }
        const Row& row = mShown[static_cast<std::size_t>(index)];
        const glm::vec4 r = mFrontEnd.listRow(slot);
        const float baseline = r.y + std::round(0.35f * r.w);
        const bool selected = index == mSelection.selected();
        if (selected) {
            canvas.panel(glm::vec2(r.x, r.y), glm::vec2(r.z, r.w), kHighlight);
        }
        const glm::vec4& color = selected ? kSelectedText : kText;
        canvas.text(row.name, glm::vec2(nameX, baseline), color);
        canvas.text(row.author, glm::vec2(column.x, baseline), color);
        canvas.text(row.levels, glm::vec2(column.y, baseline), color);
        canvas.text(row.medals, glm::vec2(column.z, baseline), color);
    }
    const float hintWidth = static_cast<float>(TextRenderer::instance().measure(hint()).x);
    // Half a font size of margin on both sides of the hint, but never wider than the list.
    canvas.panel(glm::vec2(first.x, 0.1f * fs),
                 glm::vec2(std::min(hintWidth + fs, first.z), 1.3f * fs), kPanel);
    canvas.text(hint(), glm::vec2(first.x + 0.5f * fs, 0.5f * fs), kDim);
}
