/*
 * Checks where the game looks for its data and where it keeps the player's files, in a working
 * folder that holds everything and in an installed copy. The tests lay out a temporary tree,
 * resolve paths from it and compare the resulting strings, the console text and the files on disk.
 * A layout that is installed also decides what Record, replay and resource paths answer, while
 * GamePaths::resolve gives a separate result to look at by itself. Records go through one shared
 * instance, so the tests that submit some empty it at the end or submit in a child process.
 */
#include "config/GamePaths.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Record.h"
#include "support/ConsoleCapture.h"
#include "support/FifoFeeder.h"
#include "support/InstalledLayout.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class GamePathsTest : public ::testing::Test {
  protected:
    // Members are built in this order: layout needs the folder that dir makes, and console starts
    // capturing after both.
    TempWorkdir dir;
    InstalledLayout layout{dir.path()};
    ConsoleCapture console;

    // Expected values are put together with +, which fs::path does not offer.
    std::string text(const fs::path& path) const { return path.string(); }
};

// The shaders and assets make the layout; config.json may be missing (the built-in settings then
// play), and an installed copy beside the game never takes over from the folder's own files.
TEST_F(GamePathsTest, AFolderHoldingShadersAndAssetsIsPortableWithOrWithoutSettings) {
    // Without a rival copy the portable rows would prove nothing about which of the two wins.
    ASSERT_TRUE(fs::is_regular_file(layout.data() / "config.json")) << "an installed copy exists";
    struct Case {
        const char* name;
        std::vector<const char*> folders;
        std::vector<const char*> files;
        bool portable;
    };
    // The choice rests on shader and res being folders: a plain file named res does not count,
    // while config.json may be missing or even be a folder.
    const Case cases[] = {
        {"config.json, shader/ and res/", {"shader", "res"}, {"config.json"}, true},
        {"shader/ and res/ without config.json", {"shader", "res"}, {}, true},
        {"a folder named config.json", {"shader", "res", "config.json"}, {}, true},
        {"no shader/", {"res"}, {"config.json"}, false},
        {"no res/", {"shader"}, {"config.json"}, false},
        {"a file named res", {"shader"}, {"config.json", "res"}, false},
        {"nothing", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder. Otherwise shader/ left by the row before would
        // make "no shader/" look portable.
        fs::remove_all(layout.play());
        fs::create_directories(layout.play());
        for (const char* folder : c.folders) {
            fs::create_directories(layout.play() / folder);
        }
        for (const char* file : c.files) {
            dir.write(std::string("play/") + file, "{}");
        }
        // Installed only now that the row's folders exist, because the choice depends on what the
        // play folder holds.
        const GamePaths& paths = layout.install();
        EXPECT_EQ(paths.installed(), !c.portable);
        if (!c.portable) {
            // Folder strings end in a slash, so a relative path can be appended as it is. The
            // checks below hold for portable rows alone.
            EXPECT_EQ(paths.dataFolder(), text(layout.data()) + "/");
            continue;
        }
        // Every path stays as the settings give it, relative to the working folder.
        EXPECT_EQ(paths.data("res/levels/levels.json"), "res/levels/levels.json");
        EXPECT_EQ(paths.shippedConfig(), "config.json");
        EXPECT_EQ(paths.userData("records.json"), "records.json");
        EXPECT_EQ(paths.userConfig(), "config.player.json") << "the player's own, beside it";
        EXPECT_EQ(resourcePath("levels/"), "res/levels/");
        // The level's slash becomes an underscore and its .json gives way to .replay, so a level
        // in a subfolder still has its replay directly in replays/.
        EXPECT_EQ(Game::replayPath("a/b.json"), "replays/a_b.replay");
        EXPECT_EQ(Record::path(), "records.json");
    }
}

TEST_F(GamePathsTest, InstalledDataIsFoundFromTheExecutablesPrefix) {
    const GamePaths& paths = layout.install();
    ASSERT_TRUE(paths.installed());
    const std::string data = text(layout.data()) + "/";
    EXPECT_EQ(paths.dataFolder(), data);
    EXPECT_EQ(paths.shippedConfig(), data + "config.json");
    EXPECT_EQ(paths.data("shader/light.vert"), data + "shader/light.vert");
    // A relative path gets the data folder in front; an absolute one passes through unchanged.
    EXPECT_EQ(paths.data("/elsewhere/font.ttf"), "/elsewhere/font.ttf");
    EXPECT_EQ(resourcePath("levels/levels.json"), data + "res/levels/levels.json");
    // Records and best runs go to the player's data folder, settings that name absolute paths
    // stay where they point.
    const std::string user = text(layout.userData()) + "/";
    EXPECT_EQ(Record::path(), user + "records.json");
    EXPECT_EQ(Game::replayPath("01_first.json"), user + "replays/01_first.replay");
    // The setting is looked up at each call, so the change shows without installing the layout
    // again.
    Config::paths.records = "/srv/scores.json";
    EXPECT_EQ(Record::path(), "/srv/scores.json");
}

TEST_F(GamePathsTest, AMovedPrefixIsFollowed) {
    layout.install();
    fs::rename(layout.prefix(), dir.path() / "moved");
    GamePaths::Environment environment = layout.environment();
    // Just the executable's place changes in the environment. The data folder is derived from it:
    // moved/bin/pebblerun leads to moved/share/pebblerun/, so no prefix is fixed beforehand.
    environment.executable = text(dir.path() / "moved" / "bin" / "pebblerun");
    const GamePaths paths = GamePaths::resolve(environment);
    EXPECT_EQ(paths.dataFolder(), text(dir.path() / "moved" / "share" / "pebblerun") + "/");
    console.clear();
    paths.announce();
    EXPECT_EQ(console.err(), "") << "the moved data is found";
}

TEST_F(GamePathsTest, XdgFoldersWhenSetToAnAbsolutePathOtherwiseTheHomesDefaults) {
    const std::string home = text(layout.home());
    const std::string defaultConfig = home + "/.config/pebblerun/config.json";
    const std::string defaultData = home + "/.local/share/pebblerun/";
    struct Case {
        const char* name;
        // An optional keeps a variable that is not set apart from one set to an empty string; both
        // must lead to the home's defaults.
        std::optional<std::string> value;
        std::string config;
        std::string data;
    };
    const Case cases[] = {
        {"unset", std::nullopt, defaultConfig, defaultData},
        {"empty", std::string(), defaultConfig, defaultData},
        {"relative (not valid)", std::string("cfg"), defaultConfig, defaultData},
        {"set", std::string("/x/y"), "/x/y/pebblerun/config.json", "/x/y/pebblerun/"},
        {"set with a final slash", std::string("/x/y/"), "/x/y/pebblerun/config.json",
         "/x/y/pebblerun/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamePaths::Environment environment = layout.environment();
        // One value serves both variables, so each row checks the settings file and the data
        // folder together. "/x/y" gives /x/y/pebblerun/config.json and /x/y/pebblerun/, and a
        // final slash must not be doubled.
        environment.configHome = c.value;
        environment.dataHome = c.value;
        const GamePaths paths = GamePaths::resolve(environment);
        EXPECT_EQ(paths.userConfig(), c.config);
        EXPECT_EQ(paths.userDataFolder(), c.data);
    }
}

TEST_F(GamePathsTest, EachPathIsPrintedOnceAtStart) {
    layout.install();
    console.clear();
    GamePaths::current().announce();
    const std::string data = text(layout.data()) + "/";
    const std::string user = text(layout.userData()) + "/";
    EXPECT_EQ(console.out(),
              "Message: Paths: Game data: " + data + "\n" + "Message: Paths: Settings: " + data +
                  "config.json\n" +
                  "Message: Paths: Player's settings: " + text(layout.userConfigFile()) +
                  " (none yet)\n" + "Message: Paths: Records: " + user + "records.json\n" +
                  "Message: Paths: Best runs: " + user + "replays/\n");
    EXPECT_EQ(console.err(), "");

    // Default-constructed paths stand for the working folder. Data and settings then share one
    // line, so four lines are printed instead of five.
    GamePaths::use(GamePaths());
    console.clear();
    GamePaths::current().announce();
    EXPECT_EQ(console.out(), "Message: Paths: Game data and settings: the working folder (it "
                             "holds shader/ and res/)\n"
                             "Message: Paths: Player's settings: config.player.json (none yet)\n"
                             "Message: Paths: Records: records.json\n"
                             "Message: Paths: Best runs: replays/\n");
}

TEST_F(GamePathsTest, MissingDataAndAMissingHomeAreReported) {
    // The settings file alone decides here: once it is gone, the installed data counts as missing.
    fs::remove(layout.data() / "config.json");
    GamePaths::Environment environment = layout.environment();
    environment.home.clear();
    const GamePaths paths = GamePaths::resolve(environment);
    // With no home to build on, the player's paths are empty strings, which callers have to tell
    // apart from a real path.
    EXPECT_EQ(paths.userConfig(), "");
    EXPECT_EQ(paths.userData("records.json"), "");
    console.clear();
    paths.announce();
    // Both the data and the home are missing, yet the only error is the one about the data; the
    // home shows up just in the ordinary output.
    EXPECT_EQ(console.err(), "Error: Paths: No game data in " + text(layout.data()) +
                                 "/: start the game in a folder holding shader/ and res/, or "
                                 "install it\n");
    EXPECT_NE(console.out().find("Message: Paths: Records: none (no home folder)\n"),
              std::string::npos)
        << console.out();

    // With the data back in place, the missing home becomes the error that is reported.
    fixturefiles::writeFile(layout.data() / "config.json", "{}");
    console.clear();
    GamePaths::resolve(environment).announce();
    EXPECT_EQ(console.err(), "Error: Paths: No home folder (HOME is not set): records are kept "
                             "only until the game quits, best runs are not kept\n");
}

TEST_F(GamePathsTest, ShippedSettingsThatAreNoFileAreNamedAsTheyAre) {
    const std::string shipped = text(layout.data()) + "/config.json";
    fs::remove(layout.data() / "config.json");
    // In an installed copy a folder of this name is not accepted as settings, unlike in the
    // portable case above.
    fs::create_directory(layout.data() / "config.json");
    GamePaths paths = GamePaths::resolve(layout.environment());
    EXPECT_FALSE(paths.hasData());
    console.clear();
    paths.announce();
    EXPECT_EQ(console.err(),
              "Error: Paths: The game's settings " + shipped + " is a folder, not a file\n");

    fs::remove(layout.data() / "config.json");
    // A pipe is neither a folder nor a regular file, so it brings out the other wording. The name
    // must be free before it can be made, hence the removal first.
    const FifoFeeder pipe(layout.data() / "config.json", "{}");
    ASSERT_TRUE(pipe.made());
    paths = GamePaths::resolve(layout.environment());
    EXPECT_FALSE(paths.hasData());
    console.clear();
    paths.announce();
    EXPECT_EQ(console.err(),
              "Error: Paths: The game's settings " + shipped + " is not a regular file\n");
}

TEST_F(GamePathsTest, ThePlayersDataFolderIsMadePrivateWhenFirstNeeded) {
    const GamePaths& paths = layout.install();
    // Resolving the paths creates nothing, so a player who never saves gets no empty folders.
    EXPECT_FALSE(fs::exists(layout.home() / ".local"));
    // The argument names the file to be written; the folders above it are made, the file itself is
    // not.
    EXPECT_TRUE(paths.prepareFolderFor(text(layout.userData() / "replays" / "a.replay")));
    EXPECT_TRUE(fs::is_directory(layout.userData() / "replays"));
    struct stat info {};
    ASSERT_EQ(stat(layout.userData().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. 0700 leaves the folder to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Portable mode and files outside the player's folder are left to their writers.
    EXPECT_TRUE(paths.prepareFolderFor("/no/such/folder/file"));
    // True means that the writer may go ahead, not that the folder exists.
    EXPECT_TRUE(GamePaths().prepareFolderFor("no/such/folder/file"));
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
    EXPECT_EQ(console.err(), "");
}

// A home below a plain file cannot be written, whoever the player is (even the superuser).
TEST_F(GamePathsTest, AHomeThatCannotBeWrittenIsReportedOnceAndRecordsStayInMemory) {
    // Making a folder below a plain file fails with "Not a directory", the reason quoted in the
    // expected error.
    dir.write("blocked", "a file, not a folder");
    GamePaths::Environment environment = layout.environment();
    environment.home = text(dir.path() / "blocked" / "home");
    const GamePaths& paths = layout.install(environment);
    const std::string file = Record::path();
    ASSERT_EQ(file, environment.home + "/.local/share/pebblerun/records.json");

    Record& record = Record::instance();
    console.clear();
    // Lower times win: 20.0 is the first record, 12.5 beats it, and 13.0 is refused against the
    // 12.5 that exists in memory only.
    EXPECT_TRUE(record.submit("a.json", 20.0f));
    EXPECT_TRUE(record.submit("a.json", 12.5f)); // better than the one kept in memory
    EXPECT_FALSE(record.submit("a.json", 13.0f));
    EXPECT_TRUE(record.hasRecord("a.json"));
    EXPECT_EQ(record.getRecord("a.json"), 12.5f);
    const std::string reason = "Error: Paths: Could not make the folder " + text(dir.path()) +
                               "/blocked/home (Not a directory): records are kept only until "
                               "the game quits, best runs are not kept\n";
    const std::string noFile = "Error: Record: No previous records found: " + file + "\n";
    const std::string cannot = "Error: Record: Could not open records file: " + file + "\n";
    // Compared whole, so order and number count. The folder's failure stands once although two
    // writes failed, the file's failure once for each accepted record, and the refused 13.0 adds
    // no write error.
    EXPECT_EQ(console.err(), noFile + reason + cannot + noFile + cannot + noFile + noFile);
    EXPECT_EQ(console.out(), "Message: Record: Kept until the game quits: a.json\n"
                             "Message: Record: Kept until the game quits: a.json\n");
    // The error is said once, but later calls are still refused.
    EXPECT_FALSE(paths.prepareFolderFor(environment.home + "/.local/share/pebblerun/x"));
    // Nothing may fall back to the working folder when the home fails.
    EXPECT_TRUE(fs::is_empty(layout.play()));
    // The instance outlives the test, and unsaved records would be written into the next test's
    // file.
    record.mUnsaved.clear();
    record.mRecords.clear();
}

// A data folder the player may not write (set up so by hand, or shared) with a records file the
// player may: the records are rewritten in place, and only new files (best runs) are refused.
// Folder permissions bind every player but the superuser, so a superuser runs the check as the
// unprivileged user "nobody" (65534) in a child process.
TEST_F(GamePathsTest, ARecordsFileThePlayerMayWriteIsKeptInAFolderThatTakesNoNewFiles) {
    const GamePaths& paths = layout.install();
    const std::string records = Record::path();
    ASSERT_EQ(records, text(layout.userData() / "records.json"));
    // Written before the folder is locked below; 9.0 is there to be beaten by 4.5.
    dir.write("home/.local/share/pebblerun/records.json", "{\"a.json\" : 9.0}");
    const bool root = geteuid() == 0;
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            // lchown changes a link itself and not the file it points to.
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
        // The iterator lists what is inside the folder but not the folder itself.
        ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    }
    // Read and enter without write: no name can be added or removed, but an existing file can
    // still be opened and rewritten.
    ASSERT_EQ(chmod(layout.userData().c_str(), 0500), 0);
    const std::string replay = text(layout.userData() / "replays" / "a.replay");

    // Giving up the superuser's rights cannot be undone, so a child does it and the parent keeps
    // its own for restoring the folder.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) {
            // _Exit leaves without running destructors, so the child's copy of the fixture cleans
            // nothing up and the child does not return into the test runner.
            std::_Exit(10);
        }
        // Each check has its own bit, so one exit code can name several failures: 5 means 1 and 4.
        // Their sum is at most 7, which keeps 10 distinct.
        int failures = 0;
        failures |= paths.prepareFolderFor(records) ? 0 : 1;
        // Here success is the failure: the replays folder would be a new entry in the locked
        // folder.
        failures |= paths.prepareFolderFor(replay) ? 2 : 0;
        failures |= Record::instance().submit("a.json", 4.5f) ? 0 : 4;
        std::_Exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Restored before the checks that may end the test, so that entries can be removed from the
    // folder again.
    chmod(layout.userData().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: records refused, 2: a new file allowed, 4: the record not stored, 10: no user";
    // submit also returns true for a record kept in memory only, so the file itself has to show
    // that 4.5 reached the disk.
    EXPECT_EQ(dir.read("home/.local/share/pebblerun/records.json"), "{\n\t\"a.json\" : 4.5\n}");
    EXPECT_FALSE(fs::exists(layout.userData() / "replays"));
}

TEST_F(GamePathsTest, RecordsGoToThePlayersDataFolderAndKeptOnesFollowWhenItWorks) {
    layout.install();
    Record& record = Record::instance();
    EXPECT_TRUE(record.submit("b.json", 9.0f));
    EXPECT_EQ(dir.read("home/.local/share/pebblerun/records.json"), "{\n\t\"b.json\" : 9.0\n}");
    EXPECT_TRUE(fs::is_empty(layout.play()));

    // A record kept in memory while the file could not be written goes into it with the next.
    record.mUnsaved["a.json"] = 4.0f;
    EXPECT_TRUE(record.submit("c.json", 1.0f));
    // The file now joins three sources, sorted by name: a from memory, b from the file and c just
    // submitted.
    EXPECT_EQ(dir.read("home/.local/share/pebblerun/records.json"),
              "{\n\t\"a.json\" : 4.0,\n\t\"b.json\" : 9.0,\n\t\"c.json\" : 1.0\n}");
    // Emptied once written, so the record is not carried along again.
    EXPECT_TRUE(record.mUnsaved.empty());
    record.mRecords.clear();
}

} // namespace
