// The list of level sets of `system.menus`: "Play" lists the shipped levels and the player's sets
// when there are more than the shipped ones, a chosen set's level list plays its levels, Escape
// goes back step by step, a resting pointer selects nothing, a player's set grows by its "New
// level" row, the list's texts stay inside its panel at the usual window sizes, and a set's own
// texts are shown plainly.
#include "audio/Audio.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "core/Game.h"
#include "game/Level.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "menu/FrontEnd.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Key = sf::Keyboard::Key;
using Shown = FrontEnd::Screen;

// These small sizes are enough for the tests that only read menu state. `SetListPictureTest` puts
// larger windows into `Config` and returns to these at its end.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A game with menus on: two shipped levels and, in the sets folder, the set "myset" of one level
// whose marble drops onto its goal.
class SetListTest : public ::testing::Test {
  protected:
    // Only the folder, `Config` and the input device are prepared here. The game itself waits for
    // `start()`, so a test can still add or remove sets before anything reads them.
    void SetUp() override {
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
        // The shipped levels have no tiers, par or gold of their own. The level list therefore
        // puts both under the one heading "Other", which makes three rows in all.
        dir.write("res/levels/levels.json", R"(["a.json", "b.json"])");
        dir.write("res/levels/a.json", R"({"world": {"name": "A"}, "objects": []})");
        dir.write("res/levels/b.json", R"({"world": {"name": "B"}, "objects": []})");
        dir.write("res/levels/set.json", R"({"name": "Shipped Levels", "author": "Makers"})");
        writeSet("myset", "Test Set", "Tester");
        // A shipped level is recorded under its file name, a set's level under folder and file.
        // The 2 s of `myset/goal.json` are below both its gold of 5 and its par of 10, so that set
        // counts one of each, while the 1 s of `a.json` has no limit to beat and counts for
        // neither.
        dir.write("records.json", R"({"a.json": 1, "myset/goal.json": 2})");
        Audio::instance().mSounds["win"] = Audio::Sound{};
        device->mouse = sf::Vector2i(0, 0);
        Input::instance().setDevice(device);
    }
    // The game goes first, while the device, sounds and models it used are still in place. The
    // rest is state shared by the whole process: without these resets the next test would start
    // with this one's device, cached models or chosen set.
    void TearDown() override {
        game.reset();
        Input::instance().setDevice(nullptr);
        Audio::instance().mSounds.clear();
        ModelLoader::clear();
        SetPaths::use("", "");
    }
    // Makes `sets/<folder>` with a single level and a tier naming its par and gold. The name and
    // author are pasted into the JSON as they are, so a quote or backslash in them has to be
    // escaped by the caller.
    void writeSet(const std::string& folder, const std::string& name, const std::string& author) {
        const std::string set = "sets/" + folder + "/";
        dir.write(set + "set.json", R"({"name": ")" + name + R"(", "author": ")" + author +
                                        R"(", "description": "d", "version": "1"})");
        dir.write(set + "levels.json", R"(["goal.json"])");
        dir.write(
            set + "tiers.json",
            R"({"tiers": [{"name": "Mine", "levels": {"goal.json": {"par": 10, "gold": 5}}}]})");
        // The marble spawns at height 3 straight above the goal at 0.5, so it falls onto it and
        // finishes the level without any input.
        dir.write(set + "goal.json", R"({
            "world": {"name": "Drop"}, "player": {"spawn": [0, 3, 0]},
            "objects": [{"model": "platform_20x20.obj", "position": [0, -0.5, 0],
                         "collision": "box"},
                        {"model": "goal.obj", "position": [0, 0.5, 0], "win": true,
                         "collision": "box"}]})");
    }
    // The game on its main menu.
    void start() {
        // Each test calls this itself once its files are ready. Before it `game` is null, so
        // `menus()`, `sets()` and `step()` can't be used yet.
        game = std::make_unique<Game>();
        game->init();
        ASSERT_EQ(menus().screen(), Shown::Main);
    }

    FrontEnd& menus() { return *game->frontEnd(); }
    SetListScreen& sets() { return menus().mSetListScreen; }
    // Advances the game by fixed steps of 1/60 s without drawing, so 30 steps are half a second of
    // game time whatever the machine's speed.
    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            game->updateStep(1.0f / 60.0f);
        }
    }
    // Press and release each get a step of their own. The game sees the key go up before the next
    // tap, so two taps of the same key count as two presses. One tap takes two steps.
    void tap(Key key) {
        device->press(key);
        step();
        device->release(key);
        step();
    }
    // The position travels in the event alone and `device->mouse` stays where it was, so a click
    // can land on a row the pointer was never moved to.
    void click(sf::Vector2i at) {
        sf::Event e{};
        e.type = sf::Event::MouseButtonPressed;
        e.mouseButton.button = sf::Mouse::Left;
        e.mouseButton.x = at.x;
        e.mouseButton.y = at.y;
        device->push(e);
        step();
    }
    // Sets the polled position and sends the move event as well, as a real move would. Assigning
    // `device->mouse` alone stands for a pointer that merely rests somewhere.
    void movePointer(sf::Vector2i to) {
        device->mouse = to;
        sf::Event e{};
        e.type = sf::Event::MouseMoved;
        e.mouseMove.x = to.x;
        e.mouseMove.y = to.y;
        device->push(e);
        step();
    }
    // The middle of list row `slot`, as a pointer position from the window's top-left.
    sf::Vector2i middleOf(int slot) {
        // The row is (x, y, width, height) from the bottom-left, while the pointer counts y from
        // the top, hence the flip. In a window 240 high, a row at y = 100 with height 20 has its
        // middle at 110, which is pointer y 130.
        const glm::vec4 r = menus().listRow(slot);
        return {static_cast<int>(r.x + r.z * 0.5f),
                Config::system.height - static_cast<int>(r.y + r.w * 0.5f)};
    }
    std::string levelFile() { return game->mLevel ? game->mLevel->mFile : ""; }

    // Declared before the game and so destroyed after it, which keeps the working folder there for
    // as long as the game may use it.
    TempWorkdir dir;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
    std::unique_ptr<Game> game;
};

} // namespace

// One walk through the menus, each part starting where the last one ended: into the player's set,
// back out by Escape, in again to play its level to the end, and at last over to the shipped
// levels. The order matters, since the set chosen early on decides which row is selected later.
TEST_F(SetListTest, PlayListsTheSetsAndAChosenSetsLevelsPlayWithEscapeGoingBackStepByStep) {
    start();
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Sets);
    const std::vector<SetListScreen::Row>& rows = sets().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Shipped Levels");
    EXPECT_EQ(rows[0].author, "Makers");
    EXPECT_EQ(rows[0].levels, "2");
    EXPECT_EQ(rows[0].medals, "Gold 0   Par 0") << "a record without par or gold holds none";
    EXPECT_EQ(rows[1].name, "Test Set");
    EXPECT_EQ(rows[1].author, "Tester");
    EXPECT_EQ(rows[1].levels, "1");
    EXPECT_EQ(rows[1].medals, "Gold 1   Par 1") << "its own record, under the gold time";
    EXPECT_EQ(sets().selection().selected(), 0) << "the set being played";

    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Title);
    EXPECT_EQ(SetPaths::name(), "myset");
    // The tier's heading is a row in `mRows` as well, so one level gives three rows: "Mine",
    // "Drop" and "New level".
    ASSERT_EQ(menus().mTitle.mRows.size(), 3u);
    EXPECT_EQ(menus().mTitle.mRows[0].name, "Mine");
    EXPECT_EQ(menus().mTitle.mRows[1].name, "Drop");
    EXPECT_EQ(menus().mTitle.mRows[1].best, "2.00 s");
    EXPECT_EQ(menus().mTitle.mRows[2].name, "New level");
    // Half a second passes with the list open before the level behind it is looked at.
    step(30);
    EXPECT_EQ(levelFile(), "goal.json") << "the set's first level behind its list";

    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Shown::Sets);
    EXPECT_EQ(sets().selection().selected(), 1);
    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Shown::Main);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Sets);
    EXPECT_EQ(sets().selection().selected(), 1) << "the set in force";

    // Its level plays as `--set` plays it: the run is the set's own record.
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Title);
    tap(Key::Return);
    ASSERT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "goal.json");
    // The time comes from the entry `myset/goal.json`, which shows that the set's folder is part
    // of the key the level looks up.
    EXPECT_EQ(game->mLevel->mRecordTime, 2.0f);
    // Waits at most 600 steps, which is 10 s of game time, so a marble that misses the goal fails
    // the assertion below instead of hanging the test.
    for (int i = 0; i < 600 && !game->mLevel->mFinished; ++i) {
        step();
    }
    ASSERT_TRUE(game->mLevel->mFinished);
    const std::string records = dir.read("records.json");
    // The old entry is gone only if the fall took less than the recorded 2 s. The newline in the
    // searched text limits the match to the value 2 itself, so a longer number that begins with 2
    // doesn't count as the old record. The shipped level's entry has to survive the rewriting of
    // the file.
    EXPECT_EQ(records.find("\"myset/goal.json\" : 2\n"), std::string::npos) << records;
    EXPECT_NE(records.find("\"a.json\" : 1"), std::string::npos) << records;

    // And back to the shipped levels, whose list has no "New level".
    menus().openMain(*game);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Sets);
    // The list opened on row 1, the set in force, so one step up reaches the shipped levels.
    tap(Key::Up);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Title);
    EXPECT_FALSE(SetPaths::active());
    EXPECT_EQ(menus().mTitle.mRows.size(), 3u) << "\"Other\" and two levels";
    tap(Key::Return);
    // Return straight after the list opens plays the first level of `levels.json`; the heading
    // "Other" doesn't take the selection.
    EXPECT_EQ(levelFile(), "a.json");
}

// With a single set there is nothing to choose, so the set list is left out in both directions:
// "Play" goes straight to the levels, and Escape from there straight to the main menu.
TEST_F(SetListTest, WithOnlyTheShippedLevelsPlayOpensTheLevelList) {
    // Takes away the fixture's "myset" before the game starts. The write below creates `sets`
    // again, so the folder exists but holds no set, only a `levels.json` one level too deep under
    // a name with a leading dot.
    fs::remove_all(dir.path() / "sets");
    dir.write("sets/.install-abc123/myset/levels.json", "[]"); // never a set
    start();
    tap(Key::Return);
    EXPECT_EQ(menus().screen(), Shown::Title);
    tap(Key::Escape);
    EXPECT_EQ(menus().screen(), Shown::Main);
}

TEST_F(SetListTest, OnlyAPointerThePlayerMovesSelectsASetAndAClickChoosesIt) {
    start();
    device->mouse = middleOf(1); // resting over the second set as the list opens
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Sets);
    // Several steps give the selection time to follow the pointer if it were going to; it has to
    // stay on the shipped set in row 0.
    step(5);
    EXPECT_EQ(sets().selection().selected(), 0);
    // The ten pixels make this a real change from the resting position, still within the same row.
    movePointer(middleOf(1) + sf::Vector2i(10, 0));
    EXPECT_EQ(sets().selection().selected(), 1);
    // Row 1 is selected at this moment, yet the click on row 0 opens the shipped levels. A click
    // therefore chooses the row under it, not the selected one, and needs no second press.
    click(middleOf(0));
    EXPECT_EQ(menus().screen(), Shown::Title);
    EXPECT_FALSE(SetPaths::active());
}

TEST_F(SetListTest, NewLevelInAPlayersSetMakesTheNextFreeLevelAndOpensItInTheFreeCamera) {
    start();
    tap(Key::Return);
    tap(Key::Down);
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Title);
    tap(Key::Down);
    // The selection counts only rows that can be chosen and leaves out the heading "Mine": "Drop"
    // is 0 and "New level" is 1, although the latter is at index 2 in `mRows`.
    ASSERT_EQ(menus().mTitle.mSelection.selected(), 1) << "the \"New level\" row";
    ConsoleCapture console;
    tap(Key::Return);
    EXPECT_NE(console.out().find("New level sets/myset/level_01.json: a start platform with the "
                                 "marble's spawn and a goal 10 m ahead, level 2 of the set's "
                                 "levels.json\n"),
              std::string::npos)
        << console.out();
    EXPECT_FALSE(game->menuOpen());
    EXPECT_EQ(levelFile(), "level_01.json");
    // The new level is added at the end, so the levels already in the set keep their places.
    EXPECT_EQ(dir.read("sets/myset/levels.json"), R"(["goal.json", "level_01.json"])");
    EXPECT_FALSE(game->getCamera()->getTarget()) << "the free camera";
    EXPECT_FALSE(game->getDisplay()->mMouseCaptured) << "the pointer free to pick with";

    // The next one takes the next name.
    menus().openTitle(*game);
    // The set now has two levels, `goal.json` at 0 and `level_01.json` at 1, which moves the "New
    // level" row to 2.
    menus().mTitle.selectLevel(2);
    tap(Key::Return);
    EXPECT_EQ(levelFile(), "level_02.json");
}

namespace {

// Draws the open menu alone into a framebuffer of the window's size and reads it back.
class SetListPictureTest : public SetListTest {
  protected:
    // Draws into a texture because the sizes tested are larger than the window the game was
    // started with. It needs the GL context, so `start()` has to come first. The clear to black
    // lets a threshold of 0 find anything drawn at all, and both GL objects are made anew each
    // time because the size changes between calls.
    void paint() {
        const int w = Config::system.width;
        const int h = Config::system.height;
        glGenTextures(1, &mColor);
        glBindTexture(GL_TEXTURE_2D, mColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        menus().render();
        mPixels.assign(static_cast<std::size_t>(w * h * 4), 0);
        // Rows are packed without padding, as the index sum in `brightness()` expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColor);
    }
    // The sum of the colour channels of pixel (x, y) from the bottom-left.
    int brightness(int x, int y) const {
        // The rows lie bottom first, four bytes to a pixel: in a window 1280 wide, pixel (3, 2)
        // starts at (2 * 1280 + 3) * 4 = 10252. The sum runs from 0 to 765 for white. Nothing is
        // clipped here, so the caller keeps x and y inside the window.
        const std::size_t at = static_cast<std::size_t>((y * Config::system.width + x) * 4);
        return mPixels[at] + mPixels[at + 1] + mPixels[at + 2];
    }
    // Pixels of the rectangle (x, y, w, h) brighter than `threshold`.
    int lit(const glm::vec4& r, int threshold) const {
        // The rectangle is cut to the window first, so callers may pass one that reaches past the
        // edge, as the check to the right of the panel does. Left and bottom edges are included,
        // right and top ones are not.
        int count = 0;
        const int x0 = std::max(0, static_cast<int>(r.x));
        const int y0 = std::max(0, static_cast<int>(r.y));
        const int x1 = std::min(Config::system.width, static_cast<int>(r.x + r.z));
        const int y1 = std::min(Config::system.height, static_cast<int>(r.y + r.w));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                count += brightness(x, y) > threshold ? 1 : 0;
            }
        }
        return count;
    }

    GLuint mColor = 0;
    GLuint mFramebuffer = 0;
    // The picture of the last `paint()`, as RGBA bytes with the bottom row first.
    std::vector<unsigned char> mPixels;
};

} // namespace

TEST_F(SetListPictureTest, TheListsTextsStayInsideItsPanelAndColumnsAtTheUsualWindowSizes) {
    // Names far wider than their columns.
    writeSet("long", "The Very Long Name of a Level Set That Goes On and On Past Its Column",
             "An Author Whose Name Is Also Far Too Long For The Column It Stands In");
    start();
    TextRenderer& font = TextRenderer::instance();
    for (const glm::ivec2 window : {glm::ivec2(1280, 720), glm::ivec2(800, 600)}) {
        SCOPED_TRACE(testing::Message() << window.x << " x " << window.y);
        Config::system.width = window.x;
        Config::system.height = window.y;
        Config::system.fontSize = 24;
        // A new `fontSize` alone doesn't change glyphs that already exist, so the font's GL
        // objects are dropped and built again at 24.
        font.releaseGl();
        {
            ConsoleCapture quiet; // "Font loaded"
            ASSERT_TRUE(font.ensureGl());
        }
        menus().openMain(*game);
        tap(Key::Return);
        ASSERT_EQ(menus().screen(), Shown::Sets);
        ASSERT_EQ(sets().rows().size(), 3u);
        // The sets after the shipped one follow their folder names, so "long" is row 1 and "myset"
        // row 2. Two steps down leave the long one unselected.
        tap(Key::Down);
        tap(Key::Down); // past the long one, which stands in white on the panel
        paint();
        // The font size in pixels, the unit of the distances below. Inside this loop it hides the
        // namespace alias `fs`.
        const float fs = 24.0f;
        const glm::vec4 first = menus().listRow(0);
        const glm::vec4 columns = sets().columns();
        for (int slot = 0; slot < 3; ++slot) {
            SCOPED_TRACE(slot);
            const glm::vec4 row = menus().listRow(slot);
            // Beside the panel, nothing at all.
            EXPECT_EQ(lit(glm::vec4(0.0f, row.y, row.x, row.w), 0), 0);
            EXPECT_EQ(lit(glm::vec4(row.x + row.z, row.y, window.x, row.w), 0), 0);
            // Every column shows its text, which ends before the next column begins.
            const float starts[] = {row.x + 0.8f * fs, columns.x, columns.y, columns.z,
                                    row.x + row.z};
            // `starts` has five entries for four columns. The last is the panel's right edge, so
            // the medals column has an end to be checked against too.
            for (int column = 0; column < 4; ++column) {
                SCOPED_TRACE(column);
                // Out of 765, so only nearly white pixels count as text and the panel behind it
                // doesn't.
                const int threshold = 600;
                if (slot == 2) {
                    // On amber: the text is what is darker than it.
                    int dark = 0;
                    for (int y = static_cast<int>(row.y) + 2; y < row.y + row.w - 2; ++y) {
                        for (int x = static_cast<int>(starts[column]);
                             x < starts[column + 1] - 0.45f * fs; ++x) {
                            dark += brightness(x, y) < 200 ? 1 : 0;
                        }
                    }
                    EXPECT_GT(dark, 3);
                    // The gap check below looks for white pixels, which would say nothing about
                    // dark text on amber.
                    continue;
                }
                EXPECT_GT(lit(glm::vec4(starts[column], row.y, starts[column + 1] - starts[column],
                                        row.w),
                              threshold),
                          3);
                // The strip runs from 0.45 to 0.05 of the font size before the next column, at 24
                // from 10.8 to 1.2 pixels. An overlong name that isn't cut short would leave white
                // pixels here.
                EXPECT_EQ(lit(glm::vec4(starts[column + 1] - 0.45f * fs, row.y, 0.4f * fs, row.w),
                              threshold),
                          0)
                    << "the gap before the next column";
            }
        }
        // The selected row is amber from edge to edge.
        const glm::vec4 selected = menus().listRow(2);
        // The index of a pixel two in from the row's lower left corner, clear of the text, which
        // starts 0.8 of the font size further in. Amber shows as much red (first byte) and little
        // blue (third byte).
        const std::size_t at = static_cast<std::size_t>(
            ((static_cast<int>(selected.y) + 2) * window.x + static_cast<int>(selected.x) + 2) * 4);
        EXPECT_GT(mPixels[at], 180);
        EXPECT_LT(mPixels[at + 2], 80);
        // The column names stand apart too.
        for (const float start : {columns.x, columns.y, columns.z}) {
            // y grows upwards, so `first.y + first.w` is the top of the first row and the strip
            // with the column names lies just above it.
            EXPECT_EQ(lit(glm::vec4(start - 0.45f * fs, first.y + first.w + 0.2f * fs, 0.4f * fs,
                                    1.6f * fs),
                          300),
                      0)
                << "the gap before the column name at " << start;
        }
        // Above the list the heading, below it the hint, each inside the window.
        EXPECT_GT(lit(glm::vec4(first.x, first.y + first.w, first.z, 2.0f * fs), 600), 10);
        EXPECT_GT(lit(glm::vec4(first.x, 0.0f, first.z, 1.4f * fs), 300), 10);
        tap(Key::Escape);
    }
    // `Config` and the font are shared by the whole process, so the small window and font come
    // back for the tests that follow.
    Config::system.width = kWidth;
    Config::system.height = kHeight;
    Config::system.fontSize = 12;
    font.releaseGl();
    ConsoleCapture quiet;
    font.ensureGl();
}

TEST_F(SetListTest, ASetsOwnTextsAreShownPlainly) {
    // Another player's set.json: escapes that would steer a terminal, a line break, no name.
    dir.write("sets/odd/set.json",
              R"({"name": "Bad\u001b[2JName\nHere", "author": "\u00e9\u0007", "version": "1"})");
    // This names a level that isn't in the folder, and the set is listed all the same.
    dir.write("sets/odd/levels.json", R"(["goal.json"])");
    dir.write("sets/nameless/levels.json", "[]");
    start();
    tap(Key::Return);
    ASSERT_EQ(menus().screen(), Shown::Sets);
    const std::vector<SetListScreen::Row>& rows = sets().rows();
    // The shipped set, then the folders "myset", "nameless" and "odd" in that order. An empty
    // `levels.json` is enough for a folder to count as a set.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].name, "Test Set");
    EXPECT_EQ(rows[2].name, "nameless") << "a set without set.json goes by its folder's name";
    EXPECT_EQ(rows[2].levels, "0");
    EXPECT_EQ(rows[3].name, "Bad?[2JName?Here");
    // One mark for each byte: the accented letter takes two bytes in UTF-8 and the bell character
    // one, which makes three.
    EXPECT_EQ(rows[3].author, "???");
}
