#include "menu/FrontEnd.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "game/GameControl.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Record.h"
#include "input/Input.h"
#include "level/LevelLoader.h"
#include "menu/MenuStyle.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/GameObject.h"
#include "sets/LevelMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace {

using namespace MenuStyle;

// Radians per second of the camera circling the level's start behind the title.
constexpr float kCircleRate = 0.25f;

float rowHeight() {
    return std::round(fontSize() * 1.5f);
}
float width() {
    return static_cast<float>(Config::system.width);
}
float height() {
    return static_cast<float>(Config::system.height);
}
// Left edge and width of the title's list, and of the short menus.
glm::vec2 listSpan() {
    const float w = std::min(width() - 2.0f * fontSize(), 34.0f * fontSize());
    return {std::round((width() - w) * 0.5f), w};
}
// Top of the list below the game's name.
float listTop() {
    return height() - 3.0f * fontSize();
}

const std::vector<std::string> kPauseItems = {"Resume", "Restart", "Levels", "Options", "Quit"};
const std::vector<FrontEnd::Action> kPauseActions = {
    FrontEnd::Action::Resume, FrontEnd::Action::Restart, FrontEnd::Action::Levels,
    FrontEnd::Action::Options, FrontEnd::Action::Quit};
const std::vector<std::string> kFinishItems = {"Next level", "Retry", "Watch replay", "Levels"};
const std::vector<FrontEnd::Action> kFinishActions = {
    FrontEnd::Action::Next, FrontEnd::Action::Retry, FrontEnd::Action::Watch,
    FrontEnd::Action::Levels};
const std::vector<std::string> kMainItems = {"Play", "Options", "Quit"};
const std::vector<FrontEnd::Action> kMainActions = {
    FrontEnd::Action::Sets, FrontEnd::Action::Options, FrontEnd::Action::Quit};
// What the main menu's keys do, below its choices.
const std::vector<std::string> kMainLines = {"Return: choose    Escape: quit"};
const std::vector<std::string> kNoItems;
const std::string kTitleHintBack = "Return: play   PgUp/PgDn: tier   Escape: back";
const std::string kTitleHintQuit = "Return: play   PgUp/PgDn: tier   Escape: quit";

// The smallest text scale the short menus try before they give up fitting the window.
// What separates the entries of a line that a narrow panel may break.
constexpr const char* kEntryGap = "    ";

// Breaks `text` into `out`, each piece at most `limit` pixels wide at `scale`: between its entries
// (parts `kEntryGap` apart) while they fit, else between the words of an entry. False when a
// single word is wider.
bool wrap(const TextRenderer& font, const std::string& text, float scale, float limit,
          std::vector<std::string>& out) {
    if (text.empty()) {
        out.emplace_back(); // an empty line keeps its place
        return true;
    }
    const auto fits = [&](const std::string& piece) {
        return static_cast<float>(font.measure(piece).x) * scale <= limit;
    };
    std::string line;
    // Adds `part` to the line after `gap`, or starts a new line with it when it does not fit.
    const auto add = [&](const std::string& part, const char* gap) {
        if (!line.empty()) {
            std::string joined = line + gap + part;
            if (fits(joined)) {
                line = std::move(joined);
                return;
            }
            out.push_back(std::move(line));
        }
        line = part;
    };
    const std::string gap(kEntryGap);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(gap, start), text.size());
        const std::string entry = text.substr(start, end - start);
        if (fits(entry)) {
            add(entry, kEntryGap);
        } else {
            // Word by word, starting on a line of its own.
            if (!line.empty()) {
                out.push_back(std::move(line));
                line.clear();
            }
            std::size_t word = 0;
            while (word <= entry.size()) {
                const std::size_t space = std::min(entry.find(' ', word), entry.size());
                const std::string piece = entry.substr(word, space - word);
                if (!piece.empty()) {
                    if (!fits(piece)) {
                        return false;
                    }
                    add(piece, " ");
                }
                word = space + 1;
            }
        }
        start = end + gap.size();
    }
    if (!line.empty()) {
        out.push_back(std::move(line));
    }
    return true;
}

} // namespace

const std::vector<std::string>& FrontEnd::controls() {
    // The keys in force: the player may have rebound those of play.
    const Bindings& keys = Input::instance().mBindings;
    const auto first = [&keys](InputAction action) {
        return std::string(Bindings::keyName(keys.keysOf(action)[0]));
    };
    const auto second = [&keys](InputAction action) { return keys.keysOf(action)[1]; };
    using K = sf::Keyboard;
    std::string roll = first(InputAction::Forward) + " " + first(InputAction::Left) + " " +
                       first(InputAction::Back) + " " + first(InputAction::Right);
    if (second(InputAction::Forward) == K::Up && second(InputAction::Left) == K::Left &&
        second(InputAction::Back) == K::Down && second(InputAction::Right) == K::Right) {
        roll += " / arrows";
    }
    mControls.assign({roll + ": roll    " + first(InputAction::Jump) + ": jump    Mouse: look",
                      first(InputAction::TurnLeft) + " / " + first(InputAction::TurnRight) +
                          ": turn left / right    Wheel, Page Up / Down: zoom",
                      first(InputAction::Restart) + ": restart    1-0: levels 1 to 10    " +
                          first(InputAction::Pause) + " / Escape: this menu",
                      first(InputAction::FreeCamera) +
                          ": free camera    Left Ctrl: free the pointer    F1: render keys"});
    return mControls;
}

void FrontEnd::releasePointer(GameControl& game) {
    if (const std::shared_ptr<Display> display = game.getDisplay()) {
        Input::instance().captureMouse(*display, false);
    }
    // Only a pointer the player moves hovers: one resting over a row as a menu opens (the
    // window's centre after play, or wherever the window opened) selects nothing, so Return
    // still takes the first choice (or the one the screen opens on).
    Input::instance().restPointer();
}

FrontEnd::Screen FrontEnd::screen() const {
    const ::Screen* const top = mStack.top();
    if (top == &mMainScreen) {
        return Screen::Main;
    }
    if (top == &mTitleScreen) {
        return Screen::Title;
    }
    if (top == &mSetListScreen) {
        return Screen::Sets;
    }
    if (top == &mPauseScreen) {
        return Screen::Pause;
    }
    if (top == &mOptionsScreen) {
        return Screen::Options;
    }
    return top == &mFinishScreen ? Screen::Finish : Screen::None;
}

void FrontEnd::applyScreens() {
    if (!mInStep) {
        mStack.apply();
    }
}

void FrontEnd::openMain(GameControl& game) {
    mGame = &game;
    mStack.clear();
    mStack.push(&mMainScreen);
    applyScreens();
}

void FrontEnd::openTitle(GameControl& game) {
    mGame = &game;
    mItemsScreen = Screen::None;
    mCatalog.load();
    // Read once for the whole list, and only read, so nothing in it is lost. A missing or broken
    // file shows dashes; the level loads and finishes say what is wrong with it.
    Record& records = Record::instance();
    records.loadSilently();
    // A player's set grows from the list itself.
    mTitle.build(mCatalog, records.mRecords, SetPaths::active());
    mTitleNamesFor = glm::ivec3(0, 0, -1); // its names are fitted as it is first painted
    const int current = static_cast<int>(game.levelIndex());
    mPlayed = current;
    mPreviewed = current;
    mPreviewDelay = 0.0f;
    mTitle.selectLevel(current);
    mTitle.scrollToSelection(visibleRows());
    if (const std::shared_ptr<Camera> camera = game.getCamera()) {
        camera->setTarget(nullptr); // the camera circles the start on its own
    }
    releasePointer(game);
    mDirty = true;
    // Over the screen it was opened from, which going back uncovers.
    mStack.push(&mTitleScreen);
    applyScreens();
}

void FrontEnd::openSets(GameControl& game) {
    mGame = &game;
    mSetListScreen.load();
    if (mSetListScreen.rows().size() < 2) {
        openTitle(game);
        return;
    }
    mDirty = true;
    mStack.push(&mSetListScreen);
    applyScreens();
}

void FrontEnd::openSetTitle(GameControl& game) {
    openTitle(game);
    // Nothing of this set is played yet: the first level is shown behind the list at once, and
    // going back returns to the list of sets.
    mPlayed = -1;
    mPreviewed = -1;
    mPreviewDelay = 0.0f;
    mTitle.selectLevel(0);
    mTitle.mScroll = 0;
    mTitle.scrollToSelection(visibleRows());
}

void FrontEnd::showItems(Screen screen) {
    const bool finish = screen == Screen::Finish;
    const bool main = screen == Screen::Main;
    mItemsScreen = screen;
    mItemTexts = finish ? kFinishItems : main ? kMainItems : kPauseItems;
    mItemActions = finish ? kFinishActions : main ? kMainActions : kPauseActions;
    mItems = MenuList(static_cast<int>(mItemTexts.size()), true);
    layoutMenu(true);
    if (mGame) {
        releasePointer(*mGame);
    }
    mDirty = true;
}

void FrontEnd::openPause(GameControl& game) {
    mGame = &game;
    mStack.clear();
    mStack.push(&mPauseScreen);
    applyScreens();
}

void FrontEnd::levelStarted(const Level& level) {
    // A replayed level keeps no records and is built without its record; the table, as the game
    // last read it, holds the player's.
    mRecordAtStart = level.mKeepsRecords
                         ? level.mRecordTime
                         : Record::instance().getRecord(SetPaths::recordKey(level.mFile));
    mJewelsTotal = static_cast<int>(
        std::count_if(level.mObjects.begin(), level.mObjects.end(),
                      [](const auto& object) { return object && object->mCollectible; }));
}

void FrontEnd::levelFinished(GameControl& game) {
    const std::shared_ptr<Level> level = game.currentLevel();
    if (!level || !level->mFinished || mFinishedLevel.lock() == level) {
        return;
    }
    mFinishedLevel = level;
    // The replay of the run just made finishes as the run did: its screen shows the run's result
    // again. Another replay (one the game was started with) shows its level's time without a
    // record, and is the run "Watch replay" plays: the player has no run of their own here.
    const Replay* watched = game.replayOf(*level);
    const bool ownRun = watched == nullptr;
    const bool runWatched = !ownRun && watched->encode() == mRun.encode();
    if (!runWatched) {
        if (ownRun) {
            Audio::instance().playSound("win");
        }
        mResult = Result();
        mResult.name = level->mName;
        mResult.time = level->mTime;
        mResult.par = LevelCatalog::parTime(level->mFile);
        mResult.gold = LevelCatalog::goldTime(level->mFile);
        if (mRecordAtStart < std::numeric_limits<float>::max()) {
            mResult.hasPrevious = true;
            mResult.previous = mRecordAtStart;
        }
        mResult.newRecord = ownRun && level->mNewRecord;
        mResult.replayed = !ownRun;
        const int left = static_cast<int>(
            std::count_if(level->mObjects.begin(), level->mObjects.end(),
                          [](const auto& object) { return object && object->mCollectible; }));
        mResult.jewelsTotal = mJewelsTotal;
        mResult.jewels = std::max(mJewelsTotal - left, 0);
        mRun = ownRun ? game.lastRun() : *watched;
    }
    mFinishLines.clear();
    mFinishLines.push_back(mResult.name);
    mFinishLines.push_back("Time: " + TitleList::timeText(mResult.time, true));
    const LevelCatalog::Medal medal = LevelCatalog::medal(mResult.time, mResult.par, mResult.gold);
    std::string par = "Par: " + TitleList::timeText(mResult.par);
    if (mResult.par > 0.0f) {
        par += mResult.time <= mResult.par ? " - beaten!" : " - missed";
    }
    // The gold time shares the par's line, as an entry a narrow panel may put on a line below.
    if (mResult.gold > 0.0f) {
        par += kEntryGap;
        par += "Gold: " + TitleList::timeText(mResult.gold) +
               (medal == LevelCatalog::Medal::Gold ? " - gold medal!" : " - missed");
    }
    mFinishLines.push_back(par);
    // A first finish has no record to beat: the dash stands alone, the new record on its own line.
    // A replay beats no record, whatever its time: the record stands without a verdict.
    if (mResult.hasPrevious) {
        mFinishLines.push_back("Previous record: " + TitleList::timeText(mResult.previous, true) +
                               (mResult.replayed    ? ""
                                : mResult.newRecord ? " - New record!"
                                                    : " - not beaten"));
    } else {
        mFinishLines.push_back("Previous record: -");
        if (mResult.newRecord) {
            mFinishLines.push_back("New record!");
        }
    }
    mFinishLines.push_back("Jewels: " + std::to_string(mResult.jewels) + " of " +
                           std::to_string(mResult.jewelsTotal));
    mGame = &game;
    mStack.clear();
    mStack.push(&mFinishScreen);
    applyScreens();
}

void FrontEnd::close(GameControl& game) {
    mStack.clear();
    applyScreens();
    mItemsScreen = Screen::None;
    const std::shared_ptr<Camera> camera = game.getCamera();
    if (camera && !camera->getTarget()) {
        camera->setTarget(game.getPlayer());
    }
    if (const std::shared_ptr<Display> display = game.getDisplay()) {
        // Captured from the window's centre: the first look reads no movement.
        Input::instance().captureMouse(*display, true);
    }
}

const std::vector<std::string>& FrontEnd::items() const {
    const Screen shown = screen();
    return shown == Screen::Main || shown == Screen::Pause || shown == Screen::Finish ? mItemTexts
                                                                                      : kNoItems;
}

const MenuList& FrontEnd::selection() const {
    if (screen() == Screen::Sets) {
        return mSetListScreen.selection();
    }
    if (screen() == Screen::Options) {
        return mOptionsScreen.selection();
    }
    return screen() == Screen::Title ? mTitle.mSelection : mItems;
}

FrontEnd::Action FrontEnd::actionOf(int item) const {
    if (screen() == Screen::Title) {
        return Action::Play;
    }
    return item >= 0 && item < static_cast<int>(mItemActions.size())
               ? mItemActions[static_cast<std::size_t>(item)]
               : Action::None;
}

const std::string& FrontEnd::titleHint() const {
    // The title is the first screen when it covers none.
    return mStack.under() == nullptr ? kTitleHintQuit : kTitleHintBack;
}

int FrontEnd::visibleRows() const {
    return std::max(1, static_cast<int>((listTop() - 2.0f * fontSize()) / rowHeight()));
}

glm::vec4 FrontEnd::listRow(int slot) const {
    const glm::vec2 span = listSpan();
    const float h = rowHeight();
    return {span.x, listTop() - static_cast<float>(slot + 1) * h, span.y, h};
}

glm::vec4 FrontEnd::itemRow(int item) const {
    const float h = std::round(fontSize() * mLayout.scale * 1.5f);
    return {mLayout.panel.x, mLayout.itemsTop - static_cast<float>(item + 1) * h, mLayout.panel.z,
            h};
}

glm::vec2 FrontEnd::itemPen(int item) const {
    const glm::vec4 r = itemRow(item);
    return {r.x + std::round(0.8f * fontSize() * mLayout.scale), r.y + std::round(0.35f * r.w)};
}

void FrontEnd::layoutMenu(bool changed) {
    const glm::ivec3 key = layoutKey();
    if (!changed && key == mLayout.madeFor) {
        return;
    }
    fittingScale([this](float scale) { return layoutMenuAt(scale); });
    mLayout.madeFor = key;
    mDirty = true;
}

bool FrontEnd::layoutMenuAt(float scale) {
    const TextRenderer& font = TextRenderer::instance();
    const float fs = fontSize() * scale;
    const float rowStep = std::round(fs * 1.5f);
    const float lineStep = std::round(fs * 1.25f);
    // Texts start this far inside the panel's left edge; as much stays free at the right.
    const float inset = std::round(0.8f * fs);
    const float headingInset = std::round(0.5f * fs);
    const float margin = fs; // between the panel and the window's edges
    const auto widthOf = [&font, scale](const std::string& text) {
        return static_cast<float>(font.measure(text).x) * scale;
    };
    // Before a menu opens, the pause menu: its rows are where they will be.
    const bool finish = mItemsScreen == Screen::Finish;
    const bool main = mItemsScreen == Screen::Main;
    const bool items = mItemsScreen == Screen::Pause || finish || main;
    const std::vector<std::string>& itemTexts = items ? mItemTexts : kPauseItems;
    const std::vector<std::string>& lines = finish ? mFinishLines : main ? kMainLines : controls();
    const float lineInset = finish ? inset : headingInset;
    mLayout.scale = scale;
    mLayout.headingScale = main ? 2.0f : 1.0f;
    mLayout.heading.text = finish ? "Finished" : main ? Config::system.title : "Paused";
    const float headingWidth = widthOf(mLayout.heading.text) * mLayout.headingScale;

    // As wide as its widest text needs, at least 26 font sizes, within the window's margins.
    float needed = 26.0f * fs;
    needed = std::max(needed, headingInset + headingWidth + inset);
    for (const std::string& text : itemTexts) {
        needed = std::max(needed, inset + widthOf(text) + inset);
    }
    for (const std::string& text : lines) {
        needed = std::max(needed, lineInset + widthOf(text) + inset);
    }
    const float panelWidth = std::floor(std::min(needed, width() - 2.0f * margin));
    bool fits = headingInset + headingWidth + inset <= panelWidth;
    for (const std::string& text : itemTexts) {
        fits = fits && 2.0f * inset + widthOf(text) <= panelWidth;
    }
    mWrapped.clear();
    for (const std::string& text : lines) {
        fits = fits && wrap(font, text, scale, panelWidth - lineInset - inset, mWrapped);
    }
    if (!fits) {
        return false;
    }

    const float x = std::round((width() - panelWidth) * 0.5f);
    const float top = height() - margin;
    // The large name needs a second line's height above the choices.
    const float headingDrop = main ? 3.4f : 2.5f;
    const float itemsDrop = main ? 5.0f : 3.5f;
    mLayout.heading.pen = glm::vec2(x + headingInset, std::round(height() - headingDrop * fs));
    mLayout.lines.resize(mWrapped.size());
    // The result above the items; the controls below them.
    // A line's gap between the result and the choices, so the last line reads as no choice.
    const float above = finish ? static_cast<float>(mWrapped.size() + 1) * lineStep : 0.0f;
    mLayout.itemsTop = std::round(height() - itemsDrop * fs - above);
    const float itemsBottom = mLayout.itemsTop - static_cast<float>(itemTexts.size()) * rowStep;
    float y = finish ? std::round(height() - 3.5f * fs - 0.9f * lineStep)
                     : std::round(itemsBottom - 1.2f * fs);
    for (std::size_t i = 0; i < mWrapped.size(); ++i) {
        mLayout.lines[i].text = mWrapped[i];
        mLayout.lines[i].pen = glm::vec2(x + lineInset, y);
        y -= lineStep;
    }
    const float below = finish ? 0.0f : static_cast<float>(mWrapped.size()) * lineStep + fs;
    const float bottom = std::round(itemsBottom - below - 0.5f * fs);
    mLayout.panel = glm::vec4(x, bottom, panelWidth, top - bottom);
    return bottom >= margin;
}

int FrontEnd::levelAt(int x, int y) const {
    const float px = static_cast<float>(x);
    const float py = height() - static_cast<float>(y);
    const int rows = visibleRows();
    for (int slot = 0; slot < rows; ++slot) {
        const glm::vec4 r = listRow(slot);
        if (px >= r.x && px < r.x + r.z && py >= r.y && py < r.y + r.w) {
            const std::size_t row = static_cast<std::size_t>(mTitle.mScroll + slot);
            if (row < mTitle.mRows.size() && !mTitle.mRows[row].header) {
                return mTitle.mRows[row].level;
            }
            return -1;
        }
    }
    return -1;
}

int FrontEnd::itemAt(int x, int y) const {
    const float px = static_cast<float>(x);
    const float py = height() - static_cast<float>(y);
    for (int item = 0; item < mItems.count(); ++item) {
        const glm::vec4 r = itemRow(item);
        if (px >= r.x && px < r.x + r.z && py >= r.y && py < r.y + r.w) {
            return item;
        }
    }
    return -1;
}

FrontEnd::FrontEnd(ScreenStack& screens) : mStack(screens) {}

MenuScreen* FrontEnd::shownMenu() const {
    // Only the front end's screens stand over the base.
    return mStack.empty() ? nullptr : static_cast<MenuScreen*>(mStack.top());
}

void FrontEnd::update(Input& input, float dt) {
    MenuScreen* const menu = shownMenu();
    if (mGame == nullptr || menu == nullptr) {
        return; // no menu was opened for a game
    }
    GameControl& game = *mGame;
    layoutMenu(false); // the pointer meets the rows where they are drawn
    const std::shared_ptr<Display> display = game.getDisplay();
    if (screen() == Screen::Title) {
        circle(game, dt);
    }
    if (!display || !display->mHasFocus) {
        return;
    }
    const MenuActions actions = input.menuActions(screen() == Screen::Pause);
    // The number keys play levels 1 to 10 from every menu, but for a key being chosen.
    if (actions.level >= 0 && !(screen() == Screen::Options && mOptionsScreen.waiting())) {
        game.loadLevel(static_cast<unsigned>(actions.level));
        close(game);
        return;
    }
    // The screens it opens or closes take their place once its step is over.
    mInStep = true;
    menu->update(actions, dt);
    mInStep = false;
    mStack.apply();
}

void FrontEnd::updateItems(const MenuActions& actions, Action back) {
    GameControl& game = *mGame;
    const int before = mItems.selected();
    // The pointer: hovering selects the item under it once the player moved it, a click acts.
    if (actions.pointerMoved) {
        const int hovered = itemAt(actions.pointer.x, actions.pointer.y);
        if (hovered >= 0) {
            mItems.select(hovered);
        }
    }
    bool accept = actions.accept;
    for (const sf::Vector2i& click : *actions.clicks) {
        const int item = itemAt(click.x, click.y);
        if (item >= 0) {
            mItems.select(item);
            accept = true;
        }
    }
    mItems.move(actions.move + actions.page);
    if (mItems.selected() != before) {
        mDirty = true;
    }
    if (accept) {
        act(game, actionOf(mItems.selected()));
        return;
    }
    if (actions.back) {
        act(game, back);
    }
}

void FrontEnd::act(GameControl& game, Action action) {
    const unsigned current = game.levelIndex();
    switch (action) {
    case Action::None:
        return;
    case Action::Play:
        playSelected(game);
        return;
    case Action::Resume:
        close(game);
        return;
    case Action::Restart:
        game.restartLevel();
        close(game);
        return;
    case Action::Levels:
        openTitle(game);
        return;
    case Action::Sets:
        openSets(game);
        return;
    case Action::Options:
        // Over the menu it was opened from, which going back uncovers.
        mGame = &game;
        mStack.push(&mOptionsScreen);
        applyScreens();
        return;
    case Action::Quit:
        if (const std::shared_ptr<Display> display = game.getDisplay()) {
            display->mQuit = true;
        }
        return;
    case Action::Next: {
        const unsigned count = game.levelCount();
        game.loadLevel(count == 0 ? 0 : (current + 1) % count);
        close(game);
        return;
    }
    case Action::Retry:
        // The level anew, also when the finish came at the end of a watched replay.
        game.loadLevel(current);
        close(game);
        return;
    case Action::Watch:
        if (game.startReplay(mRun)) {
            close(game);
        }
        return;
    }
}

bool FrontEnd::newLevelSelected() const {
    return mTitle.mSelection.selected() >= static_cast<int>(mCatalog.mLevels.size());
}

void FrontEnd::makeNewLevel(GameControl& game) {
    const std::string name = LevelMaker::nextFreeName(SetPaths::folder());
    LevelMaker::Made made;
    std::string problem = "Sets: No free level name left in " + SetPaths::folder();
    if (name.empty() || !LevelMaker::make(SetPaths::name(), name, made, problem)) {
        Log::error(problem);
        return;
    }
    std::cout << LevelMaker::describe(made) << std::endl;
    game.loadLevel(made.entry - 1);
    // Its files were just written: its first run from the start that finishes proves it.
    game.levelSaved();
    game.restartLevel();
    close(game);
    const std::shared_ptr<Camera> camera = game.getCamera();
    const std::shared_ptr<Player> marble = game.getPlayer();
    if (camera && marble) {
        // The free camera behind and above the spawn, looking along the level.
        camera->setTarget(nullptr);
        camera->mYaw = 0.0f;
        camera->mPitch = 0.4f;
        camera->mPosition = marble->getPosition() + glm::vec3(0.0f, 4.5f, 8.5f);
    }
    if (const std::shared_ptr<Display> display = game.getDisplay()) {
        Input::instance().captureMouse(*display, false);
    }
}

void FrontEnd::playSelected(GameControl& game) {
    if (newLevelSelected()) {
        makeNewLevel(game);
        return;
    }
    game.loadLevel(static_cast<unsigned>(mTitle.mSelection.selected()));
    if (const std::shared_ptr<Camera> camera = game.getCamera()) {
        camera->setTarget(game.getPlayer());
    }
    close(game);
}

void FrontEnd::circle(GameControl& game, float dt) {
    const int selected = mTitle.mSelection.selected();
    if (selected != mPreviewed && mTitle.mSelection.count() > 0 && !newLevelSelected()) {
        mPreviewDelay -= dt;
        if (mPreviewDelay <= 0.0f) {
            mPreviewed = selected;
            game.previewLevel(static_cast<unsigned>(selected));
        }
    }
    const std::shared_ptr<Camera> camera = game.getCamera();
    const std::shared_ptr<Player> marble = game.getPlayer();
    if (!camera || !marble || camera->getTarget()) {
        return;
    }
    mCircleAngle = std::fmod(mCircleAngle + kCircleRate * dt, 6.2831853f);
    // As the following camera stands behind a marble heading the circle's way.
    const float pitch = 0.4f;
    const float distance = 9.0f;
    const glm::vec3 front(std::sin(mCircleAngle), 0.0f, -std::cos(mCircleAngle));
    const glm::vec3 centre = marble->getPosition();
    camera->mPitch = pitch;
    camera->mYaw = mCircleAngle;
    camera->mPosition = centre - front * (std::cos(pitch) * distance) +
                        glm::vec3(0.0f, std::sin(pitch) * distance + 1.0f, 0.0f);
}

void FrontEnd::render() {
    if (shownMenu() == nullptr) {
        return;
    }
    const glm::ivec2 size(Config::system.width, Config::system.height);
    if (mDirty || size != mPaintedSize || !mCanvas.painted()) {
        mPaintedSize = size;
        paint();
    }
    mCanvas.present();
}

void FrontEnd::paint() {
    if (!mCanvas.begin()) {
        return;
    }
    // Measured with the glyphs it is drawn with.
    TextRenderer::instance().ensureGl();
    layoutMenu(false);
    mDirty = false;
    shownMenu()->draw(mCanvas);
    mCanvas.end();
}

glm::vec4 FrontEnd::titleColumns() const {
    const float fs = fontSize();
    const glm::vec2 span = listSpan();
    const float right = span.x + span.y;
    return {right - 17.0f * fs, right - 11.5f * fs, right - 6.0f * fs, right - 1.2f * fs};
}

void FrontEnd::paintTitle() {
    const float fs = fontSize();
    const glm::vec2 span = listSpan();
    const int rows = visibleRows();
    const glm::vec4 columns = titleColumns();
    const float bestColumn = columns.x;
    const float parColumn = columns.y;
    const float goldColumn = columns.z;
    const float markColumn = columns.w;
    const glm::ivec3 key = layoutKey();
    if (key != mTitleNamesFor || mTitleNames.size() != mTitle.mRows.size()) {
        mTitleNamesFor = key;
        mTitleNames.clear();
        for (const TitleList::Row& row : mTitle.mRows) {
            const float nameX = span.x + (row.header ? 0.5f : 2.5f) * fs;
            mTitleNames.push_back(fitted(row.name, bestColumn - 0.5f * fs - nameX));
        }
    }
    const float top = listTop();
    // The list's panel, from the heading to the last row.
    mCanvas.panel(glm::vec2(span.x, top - static_cast<float>(rows) * rowHeight() - 0.5f * fs),
                  glm::vec2(span.y, static_cast<float>(rows) * rowHeight() + 2.7f * fs), kPanel);
    const float headingY = height() - 1.8f * fs;
    mCanvas.text(Config::system.title, glm::vec2(span.x + 0.5f * fs, headingY), kText);
    mCanvas.text("Best", glm::vec2(bestColumn, headingY), kDim);
    mCanvas.text("Par", glm::vec2(parColumn, headingY), kDim);
    mCanvas.text("Gold", glm::vec2(goldColumn, headingY), kDim);
    for (int slot = 0; slot < rows; ++slot) {
        const std::size_t index = static_cast<std::size_t>(mTitle.mScroll + slot);
        if (index >= mTitle.mRows.size()) {
            break;
        }
        const TitleList::Row& row = mTitle.mRows[index];
        const glm::vec4 r = listRow(slot);
        const float baseline = r.y + std::round(0.35f * r.w);
        const std::string& name = mTitleNames[index];
        if (row.header) {
            mCanvas.text(name, glm::vec2(r.x + 0.5f * fs, baseline), kTier);
            mCanvas.text(row.medals, glm::vec2(bestColumn, baseline), kDim);
            continue;
        }
        const bool selected = row.level == mTitle.mSelection.selected();
        if (selected) {
            mCanvas.panel(glm::vec2(r.x, r.y), glm::vec2(r.z, r.w), kHighlight);
        }
        const glm::vec4& color = selected ? kSelectedText : kText;
        mCanvas.text(row.number, glm::vec2(r.x + 0.8f * fs, baseline), color);
        mCanvas.text(name, glm::vec2(r.x + 2.5f * fs, baseline), color);
        mCanvas.text(row.best, glm::vec2(bestColumn, baseline), color);
        mCanvas.text(row.par, glm::vec2(parColumn, baseline), color);
        mCanvas.text(row.gold, glm::vec2(goldColumn, baseline), color);
        mCanvas.text(row.mark, glm::vec2(markColumn, baseline), color);
    }
    // On a panel of its own, readable over any level.
    const std::string& hint = titleHint();
    const float hintWidth = static_cast<float>(TextRenderer::instance().measure(hint).x);
    mCanvas.panel(glm::vec2(span.x, 0.1f * fs),
                  glm::vec2(std::min(hintWidth + fs, span.y), 1.3f * fs), kPanel);
    mCanvas.text(hint, glm::vec2(span.x + 0.5f * fs, 0.5f * fs), kDim);
}

void FrontEnd::paintMenu() {
    const MenuLayout& layout = mLayout;
    const bool finish = mItemsScreen == Screen::Finish;
    mCanvas.panel(glm::vec2(layout.panel.x, layout.panel.y),
                  glm::vec2(layout.panel.z, layout.panel.w), kPanel);
    mCanvas.text(layout.heading.text, layout.heading.pen, kTier,
                 layout.scale * layout.headingScale);
    // The result above the items reads as the screen's content; the controls below as a note.
    for (const MenuText& line : layout.lines) {
        mCanvas.text(line.text, line.pen, finish ? kText : kDim, layout.scale);
    }
    for (int item = 0; item < mItems.count(); ++item) {
        const glm::vec4 r = itemRow(item);
        const bool selected = item == mItems.selected();
        if (selected) {
            mCanvas.panel(glm::vec2(r.x, r.y), glm::vec2(r.z, r.w), kHighlight);
        }
        mCanvas.text(mItemTexts[static_cast<std::size_t>(item)], itemPen(item),
                     selected ? kSelectedText : kText, layout.scale);
    }
}
