// The menus of `system.menus` on a whole game in a small window: the title's level list with the
// records and pars read from files, navigation by keys, pointer and pad through the scripted input
// device, every item of every menu reaching its action, and pictures of the title and the pause
// menu with their rows where the layout puts them.
#include "menu/FrontEnd.h"
#include "audio/AllocationCount.h"
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "level/LevelLoader.h"
#include "menu/PlayScreen.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Key = sf::Keyboard::Key;
using Screen = FrontEnd::Screen;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Twelve levels: more than the number keys reach.
constexpr int kLevels = 12;

// A game with menus on, from a working folder of twelve empty levels in two tiers (the last two
// levels in none), a records file and a level "goal" whose marble drops onto its goal.
class FrontEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        fs::create_directories(dir.path() / "res");
        fs::create_directory_symlink(sourceDir() / "res/models", dir.path() / "res/models");
        Config::paths.font = (sourceDir() / "res/fonts/Lato-Regular.ttf").string();
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.vsync = false;
        Config::system.msaaSamples = 1;
        Config::system.shadowSize = 256;
        Config::system.fontSize = 12;
        Config::system.menus = true;
        Config::joystick.enabled = true;

        std::string index = "[";
        for (int i = 1; i <= kLevels; ++i) {
            const std::string file = "l" + std::to_string(i) + ".json";
            index += (i > 1 ? ", \"" : "\"") + file + "\"";
            dir.write("res/levels/" + file, R"({"world": {"name": "Level )" + std::to_string(i) +
                                                R"("}, "objects": []})");
        }
        index += ", \"goal.json\"]";
        dir.write("res/levels/levels.json", index);
        dir.write("res/levels/goal.json", R"({
            "world": {"name": "Goal"},
            "player": {"spawn": [0, 3, 0]},
            "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                         "collision": "box"},
                        {"model": "jewel.obj", "position": [5, 0.5, 5], "collectible": true},
                        {"model": "goal.obj", "position": [0, 0.5, 0], "win": true,
                         "collision": "box"}]})");
        dir.write("res/levels/tiers.json", R"({"tiers": [
            {"name": "Basics", "levels": {"l1.json": {"par": 10, "gold": 9.5}, "l2.json": 11,
                                          "l3.json": 12, "l4.json": {"par": 13, "gold": 9},
                                          "l5.json": 14}},
            {"name": "Harder", "levels": {"l6.json": 20, "l7.json": 20, "l8.json": 20,
                                          "l9.json": 20, "l10.json": 20,
                                          "goal.json": {"par": 30, "gold": 25}}}]})");
        dir.write("records.json",
                  R"({"l1.json": 9.5, "l2.json": 12, "l4.json": 12.5, "l11.json": 3})");
        Audio::instance().mSounds["win"] = Audio::Sound{};

        device->mouse = sf::Vector2i(0, 0);
        Input::instance().setDevice(device);
        game = std::make_unique<Game>();
        game->init();
        // The game opens on its main menu; "Play" shows the level list the tests start from.
        ASSERT_EQ(menus().screen(), Screen::Main);
        tap(Key::Return);
        ASSERT_EQ(menus().screen(), Screen::Title);
    }
    void TearDown() override {
        game.reset();
        Input::instance().setDevice(nullptr);
        Audio::instance().mSounds.clear();
        ModelLoader::clear();
    }

    FrontEnd& menus() { return *game->frontEnd(); }
    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            game->updateStep(1.0f / 60.0f);
        }
    }
    // A key pressed for one step and released in the next.
    void tap(Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            device->press(key);
            step();
            device->release(key);
            step();
        }
    }
    void click(int x, int y) {
        sf::Event e{};
        e.type = sf::Event::MouseButtonPressed;
        e.mouseButton.button = sf::Mouse::Left;
        e.mouseButton.x = x;
        e.mouseButton.y = y;
        device->push(e);
        step();
    }
    // The pointer moves to `to`, as the window reports it.
    void movePointer(sf::Vector2i to) {
        device->mouse = to;
        sf::Event e{};
        e.type = sf::Event::MouseMoved;
        e.mouseMove.x = to.x;
        e.mouseMove.y = to.y;
        device->push(e);
    }
    std::string levelFile() { return game->mLevel ? game->mLevel->mFile : ""; }
    // The rectangle of level `level`'s row of the title's list as it stands.
    glm::vec4 titleRowOf(int level) {
        return menus().listRow(menus().mTitle.rowOf(level) - menus().mTitle.mScroll);
    }
    // The pointer's pixel (from the top-left) at the middle of a rectangle of the layout.
    static sf::Vector2i middle(const glm::vec4& r) {
        return {static_cast<int>(r.x + r.z * 0.5f), kHeight - static_cast<int>(r.y + r.w * 0.5f)};
    }
    // Plays until the level is won, at most `steps` update steps.
    void playToFinish(int steps = 600) {
        for (int i = 0; i < steps && !(game->mLevel && game->mLevel->mFinished); ++i) {
            step();
        }
        ASSERT_TRUE(game->mLevel->mFinished);
        game->handleWin(1.0f / 60.0f);
    }
    void startGoalLevel() {
        menus().mTitle.selectLevel(kLevels);
        tap(Key::Return);
        ASSERT_EQ(levelFile(), "goal.json");
        ASSERT_FALSE(game->menuOpen());
    }

    TempWorkdir dir;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
    std::unique_ptr<Game> game;
};

TEST_F(FrontEndTest, TheTitleListsTheLevelsByTierWithRecordsAndPars) {
    ASSERT_TRUE(game->hasMenus());
    EXPECT_EQ(menus().screen(), Screen::Title);
    EXPECT_FALSE(game->getDisplay()->mMouseCaptured) << "the pointer is free in the menus";
    const std::vector<TitleList::Row>& rows = menus().mTitle.mRows;
    ASSERT_EQ(rows.size(), size_t(kLevels + 1 + 4)) << "four tier names";
    struct Expected {
        std::size_t row;
        bool header;
        const char *number, *name, *best, *par, *gold, *mark, *medals;
    };
    const Expected table[] = {
        // A tier's name counts its levels' medals: gold ones, and par or better.
        {0, true, "", "Basics", "", "", "", "", "Gold 1/5   Par 2/5"},
        {1, false, "1", "Level 1", "9.50 s", "10.00 s", "9.50 s", "G", ""},  // at gold
        {2, false, "2", "Level 2", "12.00 s", "11.00 s", "-", "", ""},       // over par
        {3, false, "3", "Level 3", "-", "12.00 s", "-", "", ""},             // no record
        {4, false, "4", "Level 4", "12.50 s", "13.00 s", "9.00 s", "*", ""}, // par, not gold
        {6, true, "", "Harder", "", "", "", "", "Gold 0/5   Par 0/5"},
        {11, false, "10", "Level 10", "-", "20.00 s", "-", "", ""},
        {12, true, "", "Other", "", "", "", "", "Gold 0/2   Par 0/2"}, // not in the tiers file
        {13, false, "11", "Level 11", "3.00 s", "-", "-", "", ""},
        {15, true, "", "Harder", "", "", "", "", "Gold 0/1   Par 0/1"}, // a tier comes back
        {16, false, "13", "Goal", "-", "30.00 s", "25.00 s", "", ""},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE("row " + std::to_string(e.row));
        const TitleList::Row& row = rows[e.row];
        EXPECT_EQ(row.header, e.header);
        EXPECT_EQ(row.name, e.name);
        EXPECT_EQ(row.medals, e.medals);
        if (!e.header) {
            EXPECT_EQ(row.number, e.number);
            EXPECT_EQ(row.best, e.best);
            EXPECT_EQ(row.par, e.par);
            EXPECT_EQ(row.gold, e.gold);
            EXPECT_EQ(row.mark, e.mark);
        }
    }
}

TEST_F(FrontEndTest, ABrokenOrMissingRecordsFileShowsDashesAndLosesNothing) {
    for (const char* content : {"{\"l1.json\": 9.5", "[1, 2]", ""}) {
        SCOPED_TRACE(content);
        if (*content) {
            dir.write("records.json", content);
        } else {
            std::filesystem::remove(dir.path() / "records.json");
        }
        menus().openTitle(*game);
        for (const TitleList::Row& row : menus().mTitle.mRows) {
            if (!row.header) {
                EXPECT_EQ(row.best, "-") << row.name;
            }
        }
        EXPECT_EQ(menus().mTitle.mRows[1].par, "10.00 s") << "the pars still show";
        if (*content) {
            EXPECT_EQ(dir.read("records.json"), content) << "the file is left as it was";
        } else {
            EXPECT_FALSE(dir.exists("records.json"));
        }
    }
}

TEST_F(FrontEndTest, TheTitleReadsTheRecordsOnceForItsListAndThePreviewsBehindIt) {
    const auto browse = [&](int levels) {
        for (int i = 0; i < levels; ++i) {
            tap(Key::Down);
            step(30); // the preview follows the selection after a moment
        }
    };
    dir.write("records.json", R"({"l3.json": 7.5})");
    menus().openTitle(*game);
    dir.write("records.json", R"({"l3.json": 6})");
    ConsoleCapture console;
    browse(2);
    ASSERT_EQ(levelFile(), "l3.json") << "previewed";
    EXPECT_EQ(game->mLevel->mRecordTime, 7.5f) << "as the list shows it";
    EXPECT_EQ(menus().mTitle.mRows[3].best, "7.50 s");
    tap(Key::Return);
    ASSERT_FALSE(game->menuOpen());
    EXPECT_EQ(game->mLevel->mRecordTime, 6.0f) << "played: read again";

    // A fresh profile: browsing says nothing; the level played says once that there are none.
    std::filesystem::remove(dir.path() / "records.json");
    console.clear();
    menus().openTitle(*game);
    browse(4);
    EXPECT_EQ(levelFile(), "l7.json");
    EXPECT_EQ(console.err(), "");
    tap(Key::Return);
    ASSERT_FALSE(game->menuOpen());
    EXPECT_EQ(console.err(), "Error: Record: No previous records found: records.json\n");
}

TEST_F(FrontEndTest, TheListStopsAtItsEndsMovesByTierAndPlaysALevelBeyondTheTenth) {
    const MenuList& list = menus().selection();
    tap(Key::Up);
    EXPECT_EQ(list.selected(), 0) << "stops at the top";
    tap(Key::Down, 2);
    EXPECT_EQ(list.selected(), 2);
    tap(Key::S);
    EXPECT_EQ(list.selected(), 3) << "S moves as Down";
    tap(Key::PageDown);
    EXPECT_EQ(list.selected(), 5) << "the first level of the next tier";
    tap(Key::PageUp);
    EXPECT_EQ(list.selected(), 0);
    tap(Key::Down, 30);
    EXPECT_EQ(list.selected(), kLevels) << "stops at the bottom";
    // The selection stays in view as the list scrolls.
    const int row = menus().mTitle.rowOf(list.selected());
    EXPECT_GE(row, menus().mTitle.mScroll);
    EXPECT_LT(row, menus().mTitle.mScroll + menus().visibleRows());
    tap(Key::Up);
    EXPECT_EQ(list.selected(), kLevels - 1);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l12.json") << "the twelfth level is playable";
    EXPECT_TRUE(game->getDisplay()->mMouseCaptured) << "the pointer is captured in play";
    EXPECT_EQ(game->getCamera()->getTarget(), game->getPlayer()) << "the camera follows again";
}

TEST_F(FrontEndTest, ThePointerPadAndNumberKeysReachTheList) {
    // Hovering selects the row under the pointer, a click plays it.
    const int slot = menus().mTitle.rowOf(3) - menus().mTitle.mScroll;
    movePointer(middle(menus().listRow(slot)));
    step();
    EXPECT_EQ(menus().selection().selected(), 3);
    click(device->mouse.x, device->mouse.y);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l4.json");

    // The pad: the stick moves once per push, the jump button plays.
    menus().openTitle(*game);
    device->pads[0].connected = true;
    device->pads[0].axes[Config::joystick.axisMovePlayerZ] = 100.0f;
    step(5);
    EXPECT_EQ(menus().selection().selected(), 4);
    device->pads[0].axes[Config::joystick.axisMovePlayerZ] = 0.0f;
    step();
    device->pads[0].axes[Config::joystick.axisMovePlayerZ] = 100.0f;
    step();
    EXPECT_EQ(menus().selection().selected(), 5);
    device->pads[0].axes[Config::joystick.axisMovePlayerZ] = 0.0f;
    ASSERT_FALSE(Config::joystick.buttonsJump.empty());
    device->pads[0].buttons.insert(static_cast<unsigned>(Config::joystick.buttonsJump[0]));
    step();
    device->pads[0].buttons.clear();
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l6.json");

    // The number keys play levels 1 to 10 from the menus too.
    menus().openTitle(*game);
    tap(Key::Num0);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l10.json");
}

// A pointer resting over a row as a menu opens (the window's centre, after play) is no choice:
// only moving it hovers.
TEST_F(FrontEndTest, APointerRestingAsAMenuOpensSelectsNothingUntilItMoves) {
    const int slot = menus().mTitle.rowOf(3) - menus().mTitle.mScroll;
    device->mouse = middle(menus().listRow(slot));
    menus().openTitle(*game);
    step(2);
    EXPECT_EQ(menus().selection().selected(), 0) << "the title keeps the level played";
    movePointer(device->mouse); // the window's late news of where the pointer was
    step();
    EXPECT_EQ(menus().selection().selected(), 0);
    movePointer(device->mouse + sf::Vector2i(1, 0));
    step();
    EXPECT_EQ(menus().selection().selected(), 3) << "moved: the row under it";

    tap(Key::Num1);
    ASSERT_FALSE(game->menuOpen());
    device->mouse = middle(menus().itemRow(3)); // where "Quit" will stand
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    movePointer(device->mouse);
    step();
    EXPECT_EQ(menus().selection().selected(), 0);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen()) << "Return resumes";
    EXPECT_EQ(levelFile(), "l1.json");
}

// At start-up the pointer rests over a row of the list while the window is mapped where the
// desktop puts it and the game centres the pointer in it: neither is the player's choice, so the
// first level stays selected until the pointer really moves.
TEST_F(FrontEndTest, AtStartUpARestingPointerSelectsNothingInAWindowOrFullScreen) {
    struct Case {
        const char* name;
        sf::Vector2i mapped; // where the window lands on the desktop once shown
    };
    const Case cases[] = {{"in a window", {300, 200}}, {"full screen", {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Over level 6's row of a window opened at the desktop's corner.
        device->windowPosition = sf::Vector2i(0, 0);
        device->mouse = middle(titleRowOf(5));
        game.reset();
        ModelLoader::clear();
        const sf::Vector2i desktop = device->mouse;
        game = std::make_unique<Game>();
        game->init();
        ASSERT_EQ(menus().screen(), Screen::Main);
        // The window moves under the resting pointer and says where it now is.
        device->windowPosition = c.mapped;
        movePointer(desktop - c.mapped);
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0) << "the window's mapping is no choice";
        // The game centres the pointer, and the window tells of it late.
        game->beginRun();
        ASSERT_EQ(device->mouse, game->getDisplay()->mCenter);
        movePointer(device->mouse);
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0) << "the game's centring is no choice";
        // Resting over "Quit" as the window moves: Return still plays.
        const sf::Vector2i quit = middle(menus().itemRow(1));
        device->windowPosition -= quit - device->mouse;
        movePointer(quit);
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0) << "\"Play\" stays selected";
        tap(Key::Return);
        ASSERT_EQ(menus().screen(), Screen::Title);
        // The list opens on the first level with the pointer resting over level 4's row.
        const sf::Vector2i row = middle(titleRowOf(3));
        device->windowPosition -= row - device->mouse;
        movePointer(row);
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0) << "the list's first level stays selected";
        tap(Key::Down);
        EXPECT_EQ(menus().selection().selected(), 1) << "the keys still move it";
        movePointer(device->mouse + sf::Vector2i(0, 1));
        step();
        EXPECT_EQ(menus().selection().selected(), 3) << "a real motion: the row under it";
    }
}

// The finish screen opens on "Next level" whatever row the pointer rests on, hidden in play.
TEST_F(FrontEndTest, TheFinishScreenSelectsNextLevelWhateverThePointerRestsOn) {
    startGoalLevel();
    playToFinish();
    ASSERT_EQ(menus().screen(), Screen::Finish);
    for (int item = 1; item < 4; ++item) {
        SCOPED_TRACE(item);
        const sf::Vector2i over = middle(menus().itemRow(item));
        // The window's late news of a motion made in play, before the screen opened.
        const sf::Vector2i resting = device->mouse;
        movePointer(over);
        device->mouse = resting;
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0);
        // The window moves so that the resting pointer stands over the row.
        device->windowPosition -= over - device->mouse;
        movePointer(over);
        step(2);
        EXPECT_EQ(menus().selection().selected(), 0);
    }
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l1.json") << "Next level: after the last comes the first";
}

// Keys held in play when a screen opens over it (rolling into the goal with W, jumping onto it
// with Space) are no choice there: they act only once released and pressed again.
TEST_F(FrontEndTest, KeysHeldFromPlayAreNoChoiceOnTheScreenThatOpensOverIt) {
    for (const Key held : {Key::W, Key::S, Key::Down, Key::Space, Key::Return}) {
        SCOPED_TRACE(static_cast<int>(held));
        startGoalLevel();
        step(20); // falling onto the goal, the key held before it lands
        device->press(held);
        playToFinish();
        ASSERT_EQ(menus().screen(), Screen::Finish);
        step(5);
        EXPECT_EQ(menus().screen(), Screen::Finish);
        EXPECT_EQ(menus().selection().selected(), 0) << "\"Next level\" stays selected";
        device->release(held);
        step();
        tap(Key::Down);
        EXPECT_EQ(menus().selection().selected(), 1) << "a new press moves it";
        tap(Key::Escape); // to the level list
        ASSERT_EQ(menus().screen(), Screen::Title);
    }
    // Held as Escape opens the pause menu.
    startGoalLevel();
    device->press(Key::S);
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    step(5);
    EXPECT_EQ(menus().selection().selected(), 0) << "\"Resume\" stays selected";
    device->release(Key::S);
    step();
    tap(Key::S);
    EXPECT_EQ(menus().selection().selected(), 1) << "a new press moves it";
}

// The finish screen's lines as a player reads them, case by case, and Escape to the list; the
// title's hint tells what Escape does there.
TEST_F(FrontEndTest, TheFinishScreenSaysWhatTheRunDidAndTheHintsTellTheTruth) {
    EXPECT_NE(menus().titleHint().find("Escape: back"), std::string::npos) << "to the main menu";
    struct Case {
        const char* par; // the goal's par in the tiers file
        float time;      // the run's time
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        {"30",
         12.5f,
         {"Par: 30.00 s - beaten!", "Previous record: -", "New record!"},
         {"Previous record: - - New record!"}},
        {"10", 14.0f, {"Par: 10.00 s - missed"}, {"Previous record: -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        dir.write("res/levels/tiers.json", std::string(R"({"tiers": [{"name": "All", "levels":
            {"goal.json": )") + c.par + "}}]}");
        startGoalLevel();
        for (int i = 0; i < 600 && !game->mLevel->mFinished; ++i) {
            step();
        }
        ASSERT_TRUE(game->mLevel->mFinished);
        game->mLevel->mTime = c.time;
        game->handleWin(1.0f / 60.0f);
        ASSERT_EQ(menus().screen(), Screen::Finish);
        std::vector<std::string> lines;
        for (const FrontEnd::MenuText& line : menus().menuLayout().lines) {
            lines.push_back(line.text);
        }
        for (const std::string& text : c.shown) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
        }
        for (const std::string& text : c.hidden) {
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find(text), std::string::npos) << line;
            }
        }
        // A gap of at least a line between the last result and the first choice.
        const float lastBaseline = menus().menuLayout().lines.back().pen.y;
        EXPECT_GE(lastBaseline - (menus().itemRow(0).y + menus().itemRow(0).w),
                  static_cast<float>(Config::system.fontSize));
        tap(Key::Escape);
        ASSERT_EQ(menus().screen(), Screen::Title) << "Escape: the level list";
        EXPECT_NE(menus().titleHint().find("Escape: back"), std::string::npos);
    }
}

// The main menu: the game's name over "Play" and "Quit"; Escape on the level list comes back to
// it and Escape on it quits.
TEST_F(FrontEndTest, EveryMainMenuRowReachesItsAction) {
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Main) << "Escape on the list: back to the main menu";
    EXPECT_EQ(menus().items(), (std::vector<std::string>{"Play", "Options", "Quit"}));
    EXPECT_EQ(menus().menuLayout().heading.text, "Pebblerun");
    EXPECT_GT(menus().menuLayout().headingScale, 1.0f) << "the name drawn large";
    std::string lines;
    for (const FrontEnd::MenuText& line : menus().menuLayout().lines) {
        lines += line.text + "\n";
    }
    EXPECT_NE(lines.find("Escape: quit"), std::string::npos) << lines;
    EXPECT_FALSE(game->getDisplay()->mQuit);
    tap(Key::Up);
    EXPECT_EQ(menus().selection().selected(), 2) << "wraps to \"Quit\"";
    tap(Key::Down);
    tap(Key::Return);
    EXPECT_EQ(menus().screen(), Screen::Title) << "\"Play\": the level list";
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Main);
    EXPECT_EQ(menus().selection().selected(), 0) << "opened anew on \"Play\"";
    // "Options" opens the options screen over the main menu; Escape comes back.
    tap(Key::Down);
    tap(Key::Return);
    EXPECT_EQ(menus().screen(), Screen::Options);
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Main);
    // "Quit" by the keys, by a click, and Escape.
    struct Case {
        const char* name;
        std::function<void()> choose;
    };
    const Case cases[] = {
        {"Up and Return", [&] { tap(Key::Up), tap(Key::Return); }},
        {"a click",
         [&] {
             const sf::Vector2i at = middle(menus().itemRow(2));
             click(at.x, at.y);
         }},
        {"Escape", [&] { tap(Key::Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->getDisplay()->mQuit = false;
        menus().openMain(*game);
        c.choose();
        EXPECT_TRUE(game->getDisplay()->mQuit);
    }
}

// Each key of pause opens the pause menu and closes it again, as the controls' table says.
TEST_F(FrontEndTest, EveryPauseKeyOpensAndClosesThePauseMenu) {
    tap(Key::Return); // play the first level
    for (const Key key : {Key::P, Key::Pause}) {
        SCOPED_TRACE(Bindings::keyName(key));
        ASSERT_FALSE(game->menuOpen());
        tap(key);
        EXPECT_EQ(menus().screen(), Screen::Pause);
        tap(key);
        EXPECT_FALSE(game->menuOpen()) << "the key that paused resumes";
    }
}

TEST_F(FrontEndTest, EveryPauseItemReachesItsAction) {
    tap(Key::Return); // play the first level
    ASSERT_FALSE(game->menuOpen());
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    EXPECT_EQ(menus().items(),
              (std::vector<std::string>{"Resume", "Restart", "Levels", "Options", "Quit"}));
    EXPECT_FALSE(game->getDisplay()->mMouseCaptured);
    tap(Key::Escape);
    EXPECT_FALSE(game->menuOpen()) << "Escape again resumes";
    tap(Key::P);
    EXPECT_EQ(menus().screen(), Screen::Pause) << "P pauses into the menu too";
    tap(Key::Up);
    EXPECT_EQ(menus().selection().selected(), 4) << "the short menus wrap";
    tap(Key::Down);
    EXPECT_EQ(menus().selection().selected(), 0);

    // Resume: the same level goes on.
    const std::shared_ptr<Level> level = game->mLevel;
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(game->mLevel, level);
    // Restart: the level anew.
    tap(Key::Escape);
    tap(Key::Down);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_NE(game->mLevel, level);
    EXPECT_EQ(levelFile(), "l1.json");
    // Levels: the title, and Escape there goes back to the pause menu.
    tap(Key::Escape);
    tap(Key::Down, 2);
    tap(Key::Space);
    EXPECT_EQ(menus().screen(), Screen::Title);
    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Screen::Pause);
    // Options: the options screen over the pause menu, and Escape goes back to it.
    tap(Key::Down, 3);
    tap(Key::Return);
    EXPECT_EQ(menus().screen(), Screen::Options);
    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Screen::Pause);
    // Quit, reached with a click on its row.
    click(middle(menus().itemRow(4)).x, middle(menus().itemRow(4)).y);
    EXPECT_TRUE(game->getDisplay()->mQuit);
}

TEST_F(FrontEndTest, EveryOptionsRowReachesItsAction) {
    tap(Key::Escape);
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    const OptionsScreen& options = menus().options();
    std::vector<std::string> headings;
    for (const OptionsScreen::Row& row : options.rows()) {
        if (row.kind == OptionsScreen::Kind::Heading) {
            headings.push_back(row.label);
        }
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Picture", "Sound", "Controls"}));
    const std::shared_ptr<Display> display = game->getDisplay();
    Audio& audio = Audio::instance();
    audio.mMuted = false;
    device->pads[0].connected = true;
    const auto keysOf = [](InputAction action) {
        return Input::instance().mBindings.keysText(action);
    };
    // A key row waits for the next key, a pad row for the next button.
    const auto bindKey = [&](Key key) {
        tap(Key::Return);
        EXPECT_TRUE(options.waiting());
        EXPECT_EQ(options.rows()[static_cast<std::size_t>(options.selectedRow())].value,
                  "Press a key");
        tap(key);
        EXPECT_FALSE(options.waiting());
    };
    const auto bindButton = [&](unsigned button) {
        tap(Key::Return);
        EXPECT_TRUE(options.waiting());
        device->pads[0].buttons.insert(button);
        step();
        device->pads[0].buttons.clear();
        step();
        EXPECT_FALSE(options.waiting());
    };
    const int width = Config::system.width;
    struct Case {
        const char* label;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Window size",
         [&] {
             tap(Key::Right); // a larger size: the window and its targets take it at once
             EXPECT_NE(Config::system.width, width);
             EXPECT_EQ(display->windowSize().x, Config::system.width);
             tap(Key::Left);
         },
         [&] { return Config::system.width == width && display->windowSize().x == width; }},
        {"Full screen", [&] { tap(Key::Right); }, [] { return Config::system.fullscreen; }},
        {"Frame-rate target", [&] { tap(Key::Right); },
         [] { return Config::system.targetFps == 30.0f; }},
        {"Render scale", [&] { tap(Key::Left); },
         [] { return Config::system.renderScale == 0.75f; }},
        {"Multisampling", [&] { tap(Key::Right); },
         [&] { return Config::system.msaaSamples == 2; }},
        {"Shadow detail", [&] { tap(Key::Right); },
         [&] { return Config::system.shadowSize == 1024; }},
        {"Bloom and tone mapping", [&] { tap(Key::Right); },
         [] { return !Config::system.postProcessing; }},
        {"Effects volume", [&] { tap(Key::Left); },
         [&] { return audio.mSoundVolume == 0.9f && Config::audio.volumeSound == 0.9f; }},
        {"Music volume", [&] { tap(Key::Left); },
         [&] { return audio.mMusicVolume == 0.9f && Config::audio.volumeMusic == 0.9f; }},
        {"Mute", [&] { tap(Key::Right); }, [&] { return audio.mMuted && Config::audio.mute; }},
        {"Roll forward", [&] { bindKey(Key::B); },
         [&] { return keysOf(InputAction::Forward) == "B / Up"; }},
        {"Roll back", [&] { bindKey(Key::H); },
         [&] { return keysOf(InputAction::Back) == "H / Down"; }},
        {"Roll left", [&] { bindKey(Key::I); },
         [&] { return keysOf(InputAction::Left) == "I / Left"; }},
        {"Roll right", [&] { bindKey(Key::K); },
         [&] { return keysOf(InputAction::Right) == "K / Right"; }},
        {"Turn left", [&] { bindKey(Key::L); },
         [&] { return keysOf(InputAction::TurnLeft) == "L"; }},
        {"Turn right", [&] { bindKey(Key::N); },
         [&] { return keysOf(InputAction::TurnRight) == "N"; }},
        {"Jump", [&] { bindKey(Key::J); },
         [&] { return keysOf(InputAction::Jump) == "J / RControl"; }},
        {"Use power-up", [&] { bindKey(Key::O); },
         [&] { return keysOf(InputAction::UsePowerUp) == "O"; }},
        {"Restart", [&] { bindKey(Key::U); }, [&] { return keysOf(InputAction::Restart) == "U"; }},
        {"Pause", [&] { bindKey(Key::Y); },
         [&] { return keysOf(InputAction::Pause) == "Y / Pause"; }},
        {"Free camera", [&] { bindKey(Key::Z); },
         [&] { return keysOf(InputAction::FreeCamera) == "Z"; }},
        {"Mouse sensitivity", [&] { tap(Key::Right); },
         [] { return Config::system.lookSensitivity == 0.0035f; }},
        {"Invert vertical look",
         [&] { // the pad's stick sideways, as Right
             device->pads[0].axes[Config::joystick.axisMovePlayerX] = 100.0f;
             step(3);
             device->pads[0].axes[Config::joystick.axisMovePlayerX] = 0.0f;
             step();
         },
         [] { return Config::system.invertLook; }},
        {"Pad: jump", [&] { bindButton(10); },
         [] { return Config::joystick.buttonsJump == std::vector<int>{10}; }},
        {"Pad: use power-up", [&] { bindButton(11); },
         [] { return Config::joystick.buttonsPowerUp == std::vector<int>{11}; }},
        {"Pad: restart", [&] { bindButton(12); },
         [] { return Config::joystick.buttonsRestart == std::vector<int>{12}; }},
        {"Pad: pause", [&] { bindButton(13); },
         [] { return Config::joystick.buttonsPause == std::vector<int>{13}; }},
        {"Pad: quit", [&] { bindButton(14); },
         [] { return Config::joystick.buttonsExit == std::vector<int>{14}; }},
        {"Pad: free camera", [&] { bindButton(15); },
         [] { return Config::joystick.buttonsEditor == std::vector<int>{15}; }},
    };
    ASSERT_EQ(options.selection().count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        if (i > 0) {
            tap(Key::Down);
        }
        ASSERT_EQ(options.rows()[static_cast<std::size_t>(options.selectedRow())].label, c.label);
        const glm::vec4 row = options.rowRect(options.selectedRow());
        EXPECT_GT(row.z, 0.0f) << "scrolled into view";
        c.act();
        EXPECT_TRUE(c.done());
    }
    tap(Key::Down);
    EXPECT_EQ(options.rows()[static_cast<std::size_t>(options.selectedRow())].label,
              "Pad: free camera")
        << "the list stops at its end";

    // Escape goes back, keeping the changes in the player's file: only those that differ from
    // the built-in defaults (the game in this folder has no config.json), and none it did not
    // set (the vsync this game runs with).
    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Screen::Main);
    ASSERT_TRUE(dir.exists("config.player.json"));
    Json::Value saved;
    std::string errors;
    std::istringstream text(dir.read("config.player.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &saved, &errors));
    Json::Value jump(Json::arrayValue);
    jump.append("J");
    jump.append("RControl"); // its second key stays
    EXPECT_EQ(saved["controls"]["jump"], jump);
    EXPECT_EQ(saved["joystick"]["buttons-jump"][0], 10);
    EXPECT_EQ(saved["system"]["invert-look"], true);
    EXPECT_EQ(saved["system"]["width"], width) << "as this game's window is";
    EXPECT_EQ(saved["system"]["fullscreen"], true);
    EXPECT_FALSE(saved["system"].isMember("vsync"));
    EXPECT_FALSE(saved["audio"].isMember("volume-roll"));
    EXPECT_EQ(saved["audio"]["mute"], true);
    EXPECT_EQ(saved["system"]["target-fps"].asFloat(), 30.0f);
    // Read back at the next start.
    Config::reset();
    {
        ConsoleCapture quiet; // no config.json here
        Config::load(nullptr);
    }
    EXPECT_EQ(Config::controls.jump.names, (std::vector<std::string>{"J", "RControl"}));
    EXPECT_TRUE(Config::system.invertLook);
    EXPECT_EQ(Config::system.lookSensitivity, 0.0035f);
    EXPECT_EQ(Config::joystick.buttonsExit, std::vector<int>{14});
    Config::reset();
    Input::instance().applyControls();
    audio.mMuted = false;
}

// The pause menu lists the keys in force: rebound on the options screen opened from it, the
// jump's line names the new key when the menu shows again.
TEST_F(FrontEndTest, ThePauseMenuListsTheKeysInForce) {
    struct Restore {
        ~Restore() {
            Config::reset();
            Input::instance().applyControls();
        }
    } restore;
    const auto lines = [this] {
        std::string text;
        for (const FrontEnd::MenuText& line : menus().menuLayout().lines) {
            text += line.text + "\n";
        }
        return text;
    };
    tap(Key::Return); // play the first level
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    EXPECT_NE(lines().find("Space: jump"), std::string::npos) << lines();
    EXPECT_NE(lines().find("P / Escape: this menu"), std::string::npos) << lines();
    tap(Key::Down, 3);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    OptionsScreen& options = menus().options();
    for (const char* label : {"Jump", "Pause"}) {
        while (options.rows()[static_cast<std::size_t>(options.selectedRow())].label != label) {
            tap(Key::Down);
        }
        tap(Key::Return);
        tap(std::string(label) == "Jump" ? Key::J : Key::O);
    }
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    EXPECT_NE(lines().find("J: jump"), std::string::npos) << lines();
    EXPECT_NE(lines().find("O / Escape: this menu"), std::string::npos) << lines();
    tap(Key::O);
    EXPECT_FALSE(game->menuOpen()) << "the new pause key closes the menu too";
    tap(Key::O);
    EXPECT_EQ(menus().screen(), Screen::Pause) << "and opens it";
}

// The picture's rows show the window as it is: its size comes back a step after the full screen
// is left (with the window's news of it), and F11 switches the full screen on this screen too.
TEST_F(FrontEndTest, TheOptionsScreenShowsTheWindowAsItBecomes) {
    Config::system.fullscreenKeys = true;
    tap(Key::Escape);
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    const OptionsScreen& options = menus().options();
    const auto value = [&](const char* label) {
        for (const OptionsScreen::Row& row : options.rows()) {
            if (row.label == label) {
                return row.value;
            }
        }
        return std::string("no row ") + label;
    };
    // The window's news of a new size, as it comes a step after the change.
    const auto resized = [&](unsigned width, unsigned height) {
        sf::Event event{};
        event.type = sf::Event::Resized;
        event.size.width = width;
        event.size.height = height;
        device->push(event);
        step();
    };
    const std::string own = std::to_string(kWidth) + " x " + std::to_string(kHeight);
    ASSERT_EQ(value("Window size"), own);
    tap(Key::Down);
    ASSERT_EQ(options.rows()[static_cast<std::size_t>(options.selectedRow())].label, "Full screen");
    tap(Key::Right);
    resized(640, 480);
    EXPECT_EQ(value("Full screen"), "On");
    EXPECT_EQ(value("Window size"), own) << "the window's own size, kept while it covers all";
    tap(Key::Left);
    resized(kWidth, kHeight);
    EXPECT_EQ(value("Full screen"), "Off");
    EXPECT_EQ(value("Window size"), own) << "not the screen's size it had a step ago";

    tap(Key::F11);
    EXPECT_TRUE(Config::system.fullscreen);
    EXPECT_EQ(value("Full screen"), "On");
    tap(Key::F11);
    EXPECT_EQ(value("Full screen"), "Off");
}

TEST_F(FrontEndTest, ATakenKeyIsRefusedOnTheOptionsScreenAndEscapeCancelsAWait) {
    struct Restore {
        ~Restore() { Input::instance().applyControls(); }
    } restore;
    tap(Key::Escape);
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    OptionsScreen& options = menus().options();
    while (options.rows()[static_cast<std::size_t>(options.selectedRow())].label != "Jump") {
        tap(Key::Down);
    }
    struct Case {
        Key key;
        const char* status;
    };
    const Case cases[] = {
        {Key::M, "M is already the key of mute"},
        {Key::W, "W is already the key of roll forward"},
        {Key::Num1, "Num1 is already the key of level 1"},
        {Key::Numpad8, "Numpad8 is already the key of the editor"},
        {Key::F9, "F9 is already the key of transparency"},
    };
    const bool transparency = Config::system.transparency;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        tap(Key::Return);
        ASSERT_TRUE(options.waiting());
        EXPECT_EQ(options.status(), "Press the new key for Jump    Escape: cancel");
        tap(c.key);
        EXPECT_FALSE(options.waiting());
        EXPECT_EQ(options.status(), c.status);
        EXPECT_EQ(Input::instance().mBindings.keysText(InputAction::Jump), "Space / RControl");
        EXPECT_EQ(menus().screen(), Screen::Options) << "no level key plays";
        EXPECT_TRUE(std::find(menus().options().layout().footer.begin(),
                              menus().options().layout().footer.end(),
                              c.status) != menus().options().layout().footer.end())
            << "shown on the screen";
    }
    EXPECT_EQ(Config::system.transparency, transparency) << "F9 was a key chosen, no toggle";
    Config::system.transparency = true;
    tap(Key::Return);
    tap(Key::Escape);
    EXPECT_FALSE(options.waiting());
    EXPECT_EQ(options.status(), "");
    EXPECT_EQ(menus().screen(), Screen::Options) << "Escape ended the wait only";
    EXPECT_EQ(Input::instance().mBindings.keysText(InputAction::Jump), "Space / RControl");
    // A pointer resting over a row as the screen opens selects nothing until it moves.
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Main);
    EXPECT_FALSE(dir.exists("config.player.json")) << "nothing changed, nothing written";
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    const glm::vec4 third = options.rowRect(3);
    device->mouse = middle(third);
    step();
    EXPECT_EQ(options.selectedRow(), 1) << "the first row";
    movePointer(middle(third) + sf::Vector2i(1, 0));
    step();
    EXPECT_EQ(options.selectedRow(), 3);
}

TEST_F(FrontEndTest, TheLevelStandsStillWhileAMenuIsOpen) {
    startGoalLevel();
    step(5);
    const ScreenStack& screens = game->screens();
    ASSERT_EQ(screens.base(), &game->playScreen());
    ASSERT_EQ(screens.top(), screens.base()) << "play takes the steps";
    tap(Key::Escape);
    ASSERT_TRUE(game->menuOpen());
    EXPECT_EQ(screens.size(), 1u) << "the pause menu stands on play";
    const glm::vec3 before = game->getPlayer()->getPosition();
    step(60);
    EXPECT_EQ(game->getPlayer()->getPosition(), before);
    tap(Key::Escape);
    EXPECT_EQ(screens.top(), &game->playScreen());
    step(30);
    EXPECT_NE(game->getPlayer()->getPosition(), before) << "the marble falls again";
}

TEST_F(FrontEndTest, TheFinishScreenShowsTheRunAndEveryItemReachesItsAction) {
    startGoalLevel();
    playToFinish();
    ASSERT_EQ(menus().screen(), Screen::Finish);
    EXPECT_EQ(Audio::instance().mSounds["win"].plays, 1);
    EXPECT_EQ(menus().items(),
              (std::vector<std::string>{"Next level", "Retry", "Watch replay", "Levels"}));
    const FrontEnd::Result& result = menus().mResult;
    EXPECT_EQ(result.name, "Goal");
    EXPECT_FLOAT_EQ(result.par, 30.0f);
    EXPECT_FLOAT_EQ(result.gold, 25.0f);
    // The medal earned, on the screen and on the HUD's par line.
    // The gold time is an entry of the par's line, which a narrow panel may break.
    std::string shown;
    for (const FrontEnd::MenuText& line : menus().menuLayout().lines) {
        shown += line.text + "\n";
    }
    EXPECT_NE(shown.find("Par: 30.00 s - beaten!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Gold: 25.00 s - gold medal!\n"), std::string::npos) << shown;
    EXPECT_EQ(TextRenderer::instance().mTexts["par"].text,
              "Par: 30.00 s   Gold: 25.00 s - Gold medal!");
    EXPECT_FALSE(result.hasPrevious) << "no record before";
    EXPECT_TRUE(result.newRecord);
    EXPECT_EQ(result.jewels, 0);
    EXPECT_EQ(result.jewelsTotal, 1);
    step(30);
    EXPECT_EQ(menus().screen(), Screen::Finish) << "no countdown: the screen waits";

    // Watch replay: the run just made plays in the window and ends on the same screen.
    tap(Key::Down, 2);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_TRUE(game->isReplaying());
    for (int i = 0; i < 600 && !game->menuOpen(); ++i) {
        step();
        game->handleWin(1.0f / 60.0f);
    }
    ASSERT_EQ(menus().screen(), Screen::Finish);
    EXPECT_TRUE(menus().mResult.newRecord) << "the run's result, not the replay's";
    EXPECT_EQ(Audio::instance().mSounds["win"].plays, 1) << "a watched finish is no win";

    // Retry: the level anew; a second finish is no new record, the first is now the previous.
    EXPECT_EQ(menus().selection().selected(), 0) << "the screen opens on its first item";
    tap(Key::Down);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_FALSE(game->isReplaying());
    EXPECT_EQ(levelFile(), "goal.json");
    playToFinish();
    EXPECT_TRUE(menus().mResult.hasPrevious);
    EXPECT_EQ(menus().mResult.previous, menus().mResult.time) << "the marble never moved: 0 s";

    // Levels: the title.
    tap(Key::Up);
    tap(Key::Return);
    EXPECT_EQ(menus().screen(), Screen::Title);
    // Next level: after the last comes the first.
    startGoalLevel();
    playToFinish();
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "l1.json");
}

TEST_F(FrontEndTest, AfterTheReplayTheGameStartedWithWatchReplayShowsThatReplayAgain) {
    startGoalLevel();
    playToFinish();
    const Replay run = game->lastRun();
    // A new game that plays the run from the start, as `--replay FILE` does: the player has no
    // run of their own.
    game.reset();
    ModelLoader::clear();
    game = std::make_unique<Game>();
    game->init();
    ASSERT_EQ(menus().screen(), Screen::Main);
    ASSERT_TRUE(game->startReplay(run));
    EXPECT_FALSE(game->menuOpen());
    // The goal and the end of the recording may come within one frame.
    step(static_cast<int>(run.stepCount()) + 1);
    ASSERT_FALSE(game->isReplaying());
    game->handleWin(1.0f / 60.0f);
    ASSERT_EQ(menus().screen(), Screen::Finish);
    const FrontEnd::Result shown = menus().mResult;
    EXPECT_EQ(shown.name, "Goal");
    EXPECT_FALSE(shown.newRecord) << "a replay sets no record";
    EXPECT_TRUE(shown.hasPrevious) << "the record of the run recorded";
    EXPECT_EQ(shown.previous, shown.time);
    EXPECT_EQ(shown.jewelsTotal, 1) << "the jewels of the level replayed";
    // A replay faster than the record is no "not beaten" run: the record stands, unjudged.
    const auto recordLine = [&] {
        for (const FrontEnd::MenuText& line : menus().menuLayout().lines) {
            if (line.text.rfind("Previous record:", 0) == 0) {
                return line.text;
            }
        }
        return std::string("no record line");
    };
    EXPECT_EQ(recordLine(), "Previous record: " + TitleList::timeText(shown.previous, true));
    EXPECT_EQ(Audio::instance().mSounds["win"].plays, 1) << "only the run recorded was a win";

    // Watch replay plays the replay just shown again, and its finish shows the same screen.
    tap(Key::Down, 2);
    tap(Key::Return);
    EXPECT_FALSE(game->menuOpen());
    EXPECT_TRUE(game->isReplaying());
    EXPECT_EQ(levelFile(), "goal.json");
    for (int i = 0; i < 600 && !game->menuOpen(); ++i) {
        step();
        game->handleWin(1.0f / 60.0f);
    }
    ASSERT_EQ(menus().screen(), Screen::Finish);
    EXPECT_EQ(menus().mResult.time, shown.time);
    EXPECT_FALSE(menus().mResult.newRecord);
    EXPECT_EQ(Audio::instance().mSounds["win"].plays, 1);
}

TEST_F(FrontEndTest, TheRestartKeyRestartsInPlay) {
    tap(Key::Return);
    const std::shared_ptr<Level> level = game->mLevel;
    tap(Key::T);
    EXPECT_NE(game->mLevel, level);
    EXPECT_EQ(levelFile(), "l1.json");
}

// The colour of one window pixel (from the bottom-left) after drawing a frame.
glm::ivec3 pixel(int x, int y) {
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}
bool highlighted(const glm::ivec3& c) {
    return c.r > 180 && c.g > 100 && c.g < 200 && c.b < 80; // the selection's amber
}

class FrontEndPictureTest : public FrontEndTest {
  protected:
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        game->render();
        glFinish();
    }
    // Pixels of the rectangle (x, y, w, h) that are lit (not black), and whether text shows in
    // it: some pixels far brighter than the rectangle's middle row start. Every pixel counts: the
    // small window's menus draw their text small.
    int lit(const glm::vec4& r) {
        int count = 0;
        for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.y + r.w) - 1; ++y) {
            for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.x + r.z) - 1; ++x) {
                const glm::ivec3 c = pixel(x, y);
                count += c.r + c.g + c.b > 600 ? 1 : 0;
            }
        }
        return count;
    }
};

// A shared level's or tier's long name is cut short with "..." before the Best column, where it
// ran over the record, par and gold times.
TEST_F(FrontEndPictureTest, ALongNameOnTheTitleStopsBeforeItsTimes) {
    const std::string longName = "The Very Long Winding Road Over The Misty Mountains Of Dusk";
    dir.write("res/levels/l1.json", R"({"world": {"name": ")" + longName + R"("}, "objects": []})");
    dir.write("res/levels/tiers.json", R"({"tiers": [{"name": ")" + longName +
                                           R"(", "levels": {"l1.json": 10, "l2.json": 11}}]})");
    tap(Key::Escape);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Title);
    draw();
    const TitleList& title = menus().mTitle;
    ASSERT_EQ(menus().mTitleNames.size(), title.mRows.size());
    const float fs = static_cast<float>(TextRenderer::instance().fontSize());
    const float limit = menus().titleColumns().x - 0.5f * fs;
    const float left = menus().listRow(0).x;
    int cut = 0;
    for (std::size_t i = 0; i < title.mRows.size(); ++i) {
        const TitleList::Row& row = title.mRows[i];
        const std::string& shown = menus().mTitleNames[i];
        SCOPED_TRACE(row.name);
        const float x = left + (row.header ? 0.5f : 2.5f) * fs;
        EXPECT_LE(x + static_cast<float>(TextRenderer::instance().measure(shown).x), limit);
        if (row.name == longName) {
            ++cut;
            ASSERT_GT(shown.size(), 3u);
            EXPECT_EQ(shown.substr(shown.size() - 3), "...");
            EXPECT_EQ(longName.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
        } else {
            EXPECT_EQ(shown, row.name) << "a name that fits stands whole";
        }
    }
    EXPECT_EQ(cut, 2) << "the level's name and its tier's";
}

TEST_F(FrontEndPictureTest, TheTitleDrawsItsRowsWhereTheLayoutPutsThem) {
    tap(Key::Down); // level 2, below the tier's name
    draw();
    const int selectedSlot = menus().mTitle.rowOf(1) - menus().mTitle.mScroll;
    const glm::vec4 selected = menus().listRow(selectedSlot);
    // The selected row is amber from edge to edge, with dark text on it.
    EXPECT_TRUE(
        highlighted(pixel(static_cast<int>(selected.x) + 2, static_cast<int>(selected.y) + 2)));
    EXPECT_TRUE(highlighted(pixel(static_cast<int>(selected.x + selected.z) - 3,
                                  static_cast<int>(selected.y + selected.w) - 3)));
    // The other rows are not, yet carry bright text: the tier's name and the level rows.
    for (const int slot : {selectedSlot - 1, selectedSlot + 1, selectedSlot + 2}) {
        SCOPED_TRACE(slot);
        const glm::vec4 row = menus().listRow(slot);
        EXPECT_FALSE(highlighted(pixel(static_cast<int>(row.x) + 2, static_cast<int>(row.y) + 2)));
        EXPECT_GT(lit(row), 3);
    }
    // Below the list's panel, left and right of it, nothing of the menu.
    const glm::vec4 first = menus().listRow(0);
    EXPECT_EQ(lit(glm::vec4(0.0f, first.y, first.x - 1.0f, first.w)), 0);

    // Moving the selection repaints: the amber moves down one row.
    tap(Key::Down);
    draw();
    EXPECT_FALSE(
        highlighted(pixel(static_cast<int>(selected.x) + 2, static_cast<int>(selected.y) + 2)));
    const glm::vec4 next = menus().listRow(selectedSlot + 1);
    EXPECT_TRUE(highlighted(pixel(static_cast<int>(next.x) + 2, static_cast<int>(next.y) + 2)));
}

TEST_F(FrontEndPictureTest, ThePauseMenuDrawsItsItemsWhereTheLayoutPutsThem) {
    tap(Key::Return);
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    tap(Key::Down);
    draw();
    for (int item = 0; item < 5; ++item) {
        SCOPED_TRACE(item);
        const glm::vec4 row = menus().itemRow(item);
        EXPECT_EQ(highlighted(pixel(static_cast<int>(row.x) + 2, static_cast<int>(row.y) + 2)),
                  item == 1);
        if (item != 1) {
            EXPECT_GT(lit(row), 3) << "its name shows";
        }
    }
    // The HUD gives way to the menu: its level line is not drawn.
    tap(Key::Escape);
    draw();
    const glm::vec4 row = menus().itemRow(1);
    EXPECT_FALSE(highlighted(pixel(static_cast<int>(row.x) + 2, static_cast<int>(row.y) + 2)))
        << "resumed: no menu";
}

TEST_F(FrontEndPictureTest, TheMainMenuDrawsItsNameAndRowsWhereTheLayoutPutsThem) {
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Main);
    tap(Key::Down);
    draw();
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        const glm::vec4 row = menus().itemRow(item);
        EXPECT_EQ(highlighted(pixel(static_cast<int>(row.x) + 2, static_cast<int>(row.y) + 2)),
                  item == 1);
        if (item != 1) {
            EXPECT_GT(lit(row), 3) << "its name shows";
        }
    }
    // The name above the rows, taller than a row's text.
    const FrontEnd::MenuLayout& layout = menus().menuLayout();
    const float fs = static_cast<float>(TextRenderer::instance().fontSize());
    const glm::vec4 name(layout.heading.pen.x, layout.heading.pen.y, layout.panel.z * 0.5f,
                         1.4f * fs);
    int ink = 0; // the heading's light blue
    for (int y = static_cast<int>(name.y); y < static_cast<int>(name.y + name.w); ++y) {
        for (int x = static_cast<int>(name.x); x < static_cast<int>(name.x + name.z); ++x) {
            const glm::ivec3 c = pixel(x, y);
            ink += c.b > 200 && c.r > 100 && c.r < 200 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_GT(layout.heading.pen.y, menus().itemRow(0).y + menus().itemRow(0).w);
}

TEST_F(FrontEndPictureTest, OnceShownAMenusFramesAllocateNothing) {
    // Update steps and frames after the first one, which paints the menu.
    const auto allocations = [this]() {
        step();
        draw();
        const long before = allocationCount();
        for (int i = 0; i < 10; ++i) {
            step();
            draw();
        }
        return allocationCount() - before;
    };
    ASSERT_EQ(menus().screen(), Screen::Title);
    EXPECT_EQ(allocations(), 0) << "the title, its camera circling";
    startGoalLevel();
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    EXPECT_EQ(allocations(), 0) << "the pause menu";
    tap(Key::Down, 3);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    EXPECT_EQ(allocations(), 0) << "the options screen";
    tap(Key::Escape);
    tap(Key::Escape);
    playToFinish();
    ASSERT_EQ(menus().screen(), Screen::Finish);
    EXPECT_EQ(allocations(), 0) << "the finish screen";
}

// The box the glyphs of `text` cover with the pen at `pen` at `scale`: left, bottom, right, top.
glm::vec4 inkBox(const std::string& text, glm::vec2 pen, float scale) {
    const TextRenderer& font = TextRenderer::instance();
    glm::vec4 box(pen.x, pen.y, pen.x, pen.y);
    bool any = false;
    for (const char c : text) {
        const auto found = font.mGlyphs.find(static_cast<unsigned char>(c));
        if (found == font.mGlyphs.end()) {
            continue;
        }
        const TextRenderer::Glyph& glyph = found->second;
        if (glyph.size.x > 0 && glyph.size.y > 0) {
            const glm::vec4 g(pen.x + float(glyph.bearing.x) * scale,
                              pen.y - float(glyph.size.y - glyph.bearing.y) * scale,
                              pen.x + float(glyph.bearing.x + glyph.size.x) * scale,
                              pen.y + float(glyph.bearing.y) * scale);
            box = any ? glm::vec4(std::min(box.x, g.x), std::min(box.y, g.y), std::max(box.z, g.z),
                                  std::max(box.w, g.w))
                      : g;
            any = true;
        }
        pen.x += float(glyph.advance / 64) * scale;
    }
    return box;
}

bool inside(const glm::vec4& box, const glm::vec4& rect) {
    return box.x >= rect.x && box.y >= rect.y && box.z <= rect.x + rect.z &&
           box.w <= rect.y + rect.w;
}

bool overlap(const glm::vec4& a, const glm::vec4& b) {
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

// The pause menu and the finish screen keep every text inside their panel, and the panel inside
// the window, at the window and font sizes a player may choose: measured with the glyphs the menu
// is drawn with. A long level name is wrapped on the finish screen.
TEST_F(FrontEndPictureTest, TheShortMenusHoldTheirTextsAtEveryWindowAndFontSize) {
    dir.write("res/levels/goal.json",
              dir.read("res/levels/goal.json")
                  .replace(dir.read("res/levels/goal.json").find("\"Goal\""), 6,
                           "\"Over the Seven Hills of the Long and Winding Pebble Valley\""));
    TextRenderer& font = TextRenderer::instance();
    const auto useFont = [&font](int size) {
        Config::system.fontSize = size;
        font.releaseGl();
        ConsoleCapture quiet; // "Font loaded"
        ASSERT_TRUE(font.ensureGl());
    };
    const auto check = [&](const char* screen) {
        for (const int size : {8, 12, 16, 24, 32, 48}) {
            useFont(size);
            for (const glm::ivec2 window :
                 {glm::ivec2(320, 240), glm::ivec2(640, 480), glm::ivec2(800, 600),
                  glm::ivec2(1280, 720), glm::ivec2(1920, 1080), glm::ivec2(3840, 2160)}) {
                SCOPED_TRACE(testing::Message() << screen << ", font " << size << ", window "
                                                << window.x << " x " << window.y);
                Config::system.width = window.x;
                Config::system.height = window.y;
                step(); // laid out again for the new size
                const FrontEnd::MenuLayout& layout = menus().menuLayout();
                const glm::vec4 panel = layout.panel;
                EXPECT_TRUE(inside(panel, glm::vec4(0, 0, window.x, window.y)))
                    << panel.x << ", " << panel.y << ", " << panel.z << " x " << panel.w;
                std::vector<std::pair<std::string, glm::vec4>> boxes;
                boxes.emplace_back(layout.heading.text,
                                   inkBox(layout.heading.text, layout.heading.pen,
                                          layout.scale * layout.headingScale));
                for (const FrontEnd::MenuText& line : layout.lines) {
                    boxes.emplace_back(line.text, inkBox(line.text, line.pen, layout.scale));
                }
                for (int item = 0; item < static_cast<int>(menus().items().size()); ++item) {
                    const std::string& text = menus().items()[static_cast<std::size_t>(item)];
                    boxes.emplace_back(text, inkBox(text, menus().itemPen(item), layout.scale));
                    EXPECT_TRUE(inside(menus().itemRow(item), panel)) << text;
                }
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    const glm::vec4& box = boxes[i].second;
                    EXPECT_TRUE(inside(box, panel)) << boxes[i].first << ": " << box.x << " to "
                                                    << box.z << ", " << box.y << " to " << box.w;
                    for (std::size_t j = 0; j < i; ++j) {
                        EXPECT_FALSE(overlap(box, boxes[j].second))
                            << boxes[i].first << " over " << boxes[j].first;
                    }
                }
            }
        }
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        useFont(12);
        step();
    };

    startGoalLevel();
    tap(Key::Escape);
    ASSERT_EQ(menus().screen(), Screen::Pause);
    check("pause");
    // Drawn: nothing of the menu outside its panel.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    menus().render();
    const glm::vec4 panel = menus().menuLayout().panel;
    int outside = 0;
    int within = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const glm::ivec3 c = pixel(x, y);
            const bool lit = c.r + c.g + c.b > 0;
            if (x >= panel.x && x < panel.x + panel.z && y >= panel.y && y < panel.y + panel.w) {
                within += c.r + c.g + c.b > 600 ? 1 : 0;
            } else {
                outside += lit ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(within, 100) << "the texts show";

    tap(Key::Escape);
    playToFinish();
    ASSERT_EQ(menus().screen(), Screen::Finish);
    check("finish");
    menus().openMain(*game);
    ASSERT_EQ(menus().screen(), Screen::Main);
    check("main");
}

// The options screen keeps every text inside its panel, on its row, label and value apart, at the
// window sizes of the spec'd default and a small screen, scrolled through all its rows; drawn, its
// selected row is where the layout puts it and nothing shows outside the panel.
TEST_F(FrontEndPictureTest, TheOptionsScreenHoldsItsRowsInsideItsPanel) {
    tap(Key::Escape);
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Screen::Options);
    OptionsScreen& options = menus().options();
    TextRenderer& font = TextRenderer::instance();
    const auto useFont = [&font](int size) {
        Config::system.fontSize = size;
        font.releaseGl();
        ConsoleCapture quiet; // "Font loaded"
        ASSERT_TRUE(font.ensureGl());
    };
    for (const int size : {12, 24, 32}) {
        useFont(size);
        for (const glm::ivec2 window : {glm::ivec2(1280, 720), glm::ivec2(800, 600)}) {
            SCOPED_TRACE(testing::Message()
                         << "font " << size << ", window " << window.x << " x " << window.y);
            Config::system.width = window.x;
            Config::system.height = window.y;
            step();
            const OptionsScreen::Layout& layout = options.layout();
            const glm::vec4 panel = layout.panel;
            EXPECT_TRUE(inside(panel, glm::vec4(0, 0, window.x, window.y)));
            EXPECT_GE(layout.visibleRows, 5) << "a good part of the list at once";
            EXPECT_TRUE(inside(inkBox("Options", layout.headingPen, layout.scale), panel));
            const float rowsBottom = layout.rowsTop - float(layout.visibleRows) * layout.rowStep;
            for (std::size_t i = 0; i < layout.footer.size(); ++i) {
                const glm::vec4 box = inkBox(layout.footer[i], layout.footerPens[i], layout.scale);
                EXPECT_TRUE(inside(box, panel)) << layout.footer[i];
                EXPECT_LT(box.w, rowsBottom) << layout.footer[i] << " below the rows";
            }
            for (int row = 0; row < static_cast<int>(options.rows().size()); ++row) {
                options.selectRow(row); // scrolls it into view
                const OptionsScreen::Row& r = options.rows()[static_cast<std::size_t>(row)];
                if (r.kind == OptionsScreen::Kind::Heading) {
                    continue;
                }
                SCOPED_TRACE(r.label);
                const glm::vec4 rect = options.rowRect(row);
                ASSERT_GT(rect.z, 0.0f) << "shown";
                EXPECT_TRUE(inside(rect, panel));
                const glm::vec4 label = inkBox(r.label, options.labelPen(row), layout.scale);
                const glm::vec4 value = inkBox(r.value, options.valuePen(row), layout.scale);
                EXPECT_TRUE(inside(label, rect));
                EXPECT_TRUE(inside(value, rect)) << r.value;
                EXPECT_LT(label.z, value.x) << "label and value apart";
                // The heading above a group's first row shows with it.
                if (options.rows()[static_cast<std::size_t>(row - 1)].kind ==
                    OptionsScreen::Kind::Heading) {
                    EXPECT_GT(options.rowRect(row - 1).z, 0.0f);
                }
            }
        }
    }
    Config::system.width = kWidth;
    Config::system.height = kHeight;
    useFont(12);
    options.selectRow(1);
    step();
    tap(Key::Down, 2); // "Frame-rate target"
    draw();
    const int selected = options.selectedRow();
    for (int row = options.scroll(); row < options.scroll() + options.layout().visibleRows; ++row) {
        SCOPED_TRACE(row);
        const glm::vec4 r = options.rowRect(row);
        EXPECT_EQ(highlighted(pixel(static_cast<int>(r.x) + 2, static_cast<int>(r.y) + 2)),
                  row == selected);
        if (options.rows()[static_cast<std::size_t>(row)].kind != OptionsScreen::Kind::Heading) {
            if (row != selected) {
                EXPECT_GT(lit(r), 3) << "its text shows";
            }
            continue;
        }
        int blue = 0; // a heading's light blue
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w); ++y) {
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z * 0.5f); ++x) {
                const glm::ivec3 c = pixel(x, y);
                blue += c.b > 200 && c.r > 100 && c.r < 200 ? 1 : 0;
            }
        }
        EXPECT_GT(blue, 3) << "the heading shows";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    menus().render();
    const glm::vec4 panel = options.layout().panel;
    int outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const glm::ivec3 c = pixel(x, y);
            const bool within =
                x >= panel.x && x < panel.x + panel.z && y >= panel.y && y < panel.y + panel.w;
            outside += !within && c.r + c.g + c.b > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0);
}

} // namespace

TEST_F(FrontEndPictureTest, PlayOnceWarmAllocatesNothingPerStepOrFrame) {
    // The marble rests on the floor, away from the goal: its contacts are entered every step.
    dir.write("res/levels/l3.json", R"({
            "world": {"name": "Floor"},
            "player": {"spawn": [0, 3, 0]},
            "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                         "collision": "box"},
                        {"model": "jewel.obj", "position": [5, 0.5, 5], "collectible": true},
                        {"model": "goal.obj", "position": [8, 0.5, 0], "win": true,
                         "collision": "box"}]})");
    menus().mTitle.selectLevel(2);
    tap(Key::Return);
    ASSERT_EQ(levelFile(), "l3.json");
    for (int i = 0; i < 200; ++i) {
        step();
        draw();
    }
    ASSERT_FALSE(game->getPlayer()->mContacts.empty()) << "the marble rests on the floor";
    long before = allocationCount();
    step(10);
    EXPECT_EQ(allocationCount() - before, 0) << "update steps";
    before = allocationCount();
    for (int i = 0; i < 10; ++i) {
        game->runFrame(1.0f / 60.0f);
    }
    EXPECT_EQ(allocationCount() - before, 0) << "whole frames, each with its step";
}
