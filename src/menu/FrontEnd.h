#pragma once

#include "game/Replay.h"
#include "level/LevelCatalog.h"
#include "menu/FinishScreen.h"
#include "menu/MainMenuScreen.h"
#include "menu/MenuCanvas.h"
#include "menu/MenuList.h"
#include "menu/MenuScreen.h"
#include "menu/OptionsScreen.h"
#include "menu/PauseScreen.h"
#include "menu/ScreenStack.h"
#include "menu/SetListScreen.h"
#include "menu/TitleList.h"
#include "menu/TitleScreen.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class GameControl;
class Input;
struct MenuActions;
class Level;

// The menus of `system.menus`: the main menu, the list of level sets (when the player has sets of
// their own), the title screen with the level list, the pause menu, the options and the finish
// screen, each a `MenuScreen` it pushes onto the game's stack over play: the one on top is shown
// and takes the steps (the level under them stands still), going back uncovers the one it was
// opened from. Owned by the game, which asks it whether a menu is open. It reads keys through the
// input's key latch, the pointer and the pads, and acts on the game (play a level, restart, watch
// a replay, quit). Main thread only.
class FrontEnd {
  public:
    // The menus go onto `screens`, which outlives the front end; its base is play, or none.
    explicit FrontEnd(ScreenStack& screens);
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    enum class Screen { None, Main, Sets, Title, Pause, Finish, Options };
    // What a menu does when the player picks or clicks one of its items.
    enum class Action {
        None,
        Play,
        Resume,
        Restart,
        Levels,
        Quit,
        Next,
        Retry,
        Watch,
        Sets,
        Options
    };
    // The result of the finished run, as the finish screen shows it.
    struct Result {
        std::string name;
        float time = 0.0f;
        float par = 0.0f;         // 0: none
        float gold = 0.0f;        // 0: none
        bool hasPrevious = false; // a record stood before the run...
        float previous = 0.0f;    // ...of this time
        bool newRecord = false;
        bool replayed = false; // a replay the game was started with, which sets no record
        int jewels = 0;
        int jewelsTotal = 0;
    };
    // The keys of play listed on the pause menu, one line each, with the keys in force; entries
    // on a line stand four spaces apart, where a narrow panel breaks the line.
    const std::vector<std::string>& controls();

    // One text of a short menu with its pen (pixels from the bottom-left, baseline).
    struct MenuText {
        std::string text;
        glm::vec2 pen{0.0f};
    };
    // Where the pause menu and the finish screen draw: the panel, its heading, the result lines
    // above the items (finish) or the controls below them (pause), wrapped to the panel, and the
    // items' rows. Everything is drawn at `scale` times the font's size: below 1 only when the
    // text would not fit the window otherwise.
    struct MenuLayout {
        float scale = 1.0f;
        glm::vec4 panel{0.0f}; // x, y, width, height
        MenuText heading;
        float headingScale = 1.0f; // times `scale`: the main menu's name is drawn large
        std::vector<MenuText> lines;
        float itemsTop = 0.0f; // top of the first item's row
        // The window's size and the font's pixel size it was made for; the font's 0 before it
        // was measured with glyphs.
        glm::ivec3 madeFor{0, 0, -1};
    };
    const MenuLayout& menuLayout() const { return mLayout; }

    // The main menu, the first screen: every other screen closes.
    void openMain(GameControl& game);
    // The title screen over `game`'s current level; reads the levels and the records anew.
    void openTitle(GameControl& game);
    // "Play" on the main menu: the list of level sets over it when there is more than the shipped
    // one, else the title screen as `openTitle`.
    void openSets(GameControl& game);
    // The title screen of the set just chosen (the set in force), its first level selected and
    // built behind the list.
    void openSetTitle(GameControl& game);
    // The pause menu over the running level, its first item selected.
    void openPause(GameControl& game);
    // Called every frame while the level is finished: opens the finish screen once per run (and
    // once more after the run's replay was watched to its finish).
    void levelFinished(GameControl& game);
    // Called when the game built a level to play: counts its jewels.
    void levelStarted(const Level& level);
    // Closes any menu and returns to play with the pointer captured.
    void close(GameControl& game);

    bool isOpen() const { return !mStack.empty(); }
    // The screen on top, or None.
    Screen screen() const;
    // The options screen waits for a key or button to bind.
    bool waitsForAKey() const { return screen() == Screen::Options && mOptionsScreen.waiting(); }

    // The step of the menu on top (`MenuScreen::step`): `dt` seconds of navigation, pointer and
    // actions, as `input` reads them for the open menu (`Input::menuActions`), for the game the
    // menu was opened for.
    void update(Input& input, float dt);
    // Carries out item `action` of the open menu.
    void act(GameControl& game, Action action);
    // Draws the open menu over the bound framebuffer; repaints it first when its content or the
    // window's size changed.
    void render();

    // The items of the open menu, top to bottom, and the selected one.
    const std::vector<std::string>& items() const;
    const MenuList& selection() const;
    Action actionOf(int item) const;

    // Layout, in pixels from the bottom-left of the window: the rectangle of row `slot` of the
    // title's list (0 the top row shown) or of item `item` of the short menu laid out last (the
    // pause menu before any opened), and how many list rows fit. Also used to hit rows with the
    // pointer.
    glm::vec4 listRow(int slot) const;
    glm::vec4 itemRow(int item) const;
    // The pen of item `item`'s text in its row.
    glm::vec2 itemPen(int item) const;
    int visibleRows() const;
    // The title's hint line, true to what its keys do: Escape quits the title the game opened
    // on and goes back from one opened from a menu.
    const std::string& titleHint() const;

    // The options screen, for tests and benches to look at.
    const OptionsScreen& options() const { return mOptionsScreen; }
    OptionsScreen& options() { return mOptionsScreen; }

    TitleList mTitle;
    // The title's names as drawn, one per row of `mTitle`: each fitted (with "...") to the space
    // before the Best column, which a long name of a shared level would otherwise run over.
    std::vector<std::string> mTitleNames;
    // The x of the title's Best, Par, Gold and medal columns, in pixels.
    glm::vec4 titleColumns() const;
    LevelCatalog mCatalog;
    SetListScreen mSetListScreen{*this};
    Result mResult;
    MenuCanvas mCanvas;

  private:
    friend class TitleScreen;
    friend class PauseScreen;
    friend class FinishScreen;
    friend class MainMenuScreen;
    friend class SetListScreen;
    friend class OptionsScreen;

    // Carries out the screens opened and closed since, unless a screen is taking its step: then
    // they wait for the step's end.
    void applyScreens();
    // The step of the open short menu (pause or finish): navigation, pointer and acting on the
    // selected item; Escape does `back`.
    void updateItems(const MenuActions& actions, Action back);
    // Shows the short menu `screen` (main, pause or finish) with its choices, the first one
    // selected.
    void showItems(Screen screen);
    // The action of the title's level list at the pointer, or -1: the level under (x, y) pixels
    // from the window's top-left.
    int levelAt(int x, int y) const;
    int itemAt(int x, int y) const;
    void playSelected(GameControl& game);
    // The title's "New level" row: a level from the template in the set in force, with the next
    // free name, played at once with the free camera on and the pointer free to pick with.
    void makeNewLevel(GameControl& game);
    // Whether the title's selection is its "New level" row.
    bool newLevelSelected() const;
    void paint();
    void paintTitle();
    void paintMenu();
    // Lays the open short menu out again when its window or font changed since, or always when
    // `changed` (its texts did).
    void layoutMenu(bool changed);
    // The layout at `scale`; false when it does not fit the window.
    bool layoutMenuAt(float scale);
    // The title's background: the camera circles the selected level's start.
    void circle(GameControl& game, float dt);
    void releasePointer(GameControl& game);

    MainMenuScreen mMainScreen{*this};
    TitleScreen mTitleScreen{*this};
    PauseScreen mPauseScreen{*this};
    FinishScreen mFinishScreen{*this};
    OptionsScreen mOptionsScreen{*this};
    ScreenStack& mStack;
    // The menu on top, or null while play is shown.
    MenuScreen* shownMenu() const;
    GameControl* mGame = nullptr;       // the game of the call being served
    bool mInStep = false;               // a screen is taking its step
    Screen mItemsScreen = Screen::None; // the short menu shown, for its layout
    MenuList mItems{0, true};
    std::vector<std::string> mItemTexts;
    std::vector<Action> mItemActions;
    std::vector<std::string> mFinishLines;
    std::vector<std::string> mControls; // the pause menu's lines of keys
    MenuLayout mLayout;
    std::vector<std::string> mWrapped; // a line's pieces while the layout is made
    bool mDirty = true;
    glm::ivec2 mPaintedSize{0, 0};
    glm::ivec3 mTitleNamesFor{0, 0, -1}; // window size and font size the names were fitted for
    float mCircleAngle = 0.0f;
    float mPreviewDelay = 0.0f; // seconds until the selected level is loaded behind the title
    int mPreviewed = -1;        // the level shown behind the title
    int mPlayed = -1;           // the level being played when the title opened
    std::weak_ptr<Level> mFinishedLevel;
    int mJewelsTotal = 0;
    float mRecordAtStart = 0.0f; // the level's record when it was built (a finish may lower it)
    Replay mRun; // the run just finished, or the replay that finished, for "Watch replay"
};
