// Level sets with the real binary: a level maker records, checks and packs a set in one folder; a
// player installs, lists, verifies and plays it in another, where its record is kept under the
// set's own key, and a second install of the same name is refused. An install killed midway
// leaves a temporary folder that the next command clears away, and only that.
#include "support/PrivateDisplay.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    std::string out;
    int status = -1;
};

std::string binary() {
    const char* path = std::getenv("PEBBLERUN_BINARY");
    return path != nullptr ? path : PEBBLERUN_BINARY_DEFAULT;
}

// Runs `command` in a shell, reading its output line by line and handing each to `onLine`; the
// 120 s bound only tells a hang from a slow start.
Result runShell(const std::string& command,
                const std::function<void(const std::string&)>& onLine = nullptr) {
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        result.out += buffer;
        if (onLine) {
            onLine(buffer);
        }
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The game in the portable folder `folder` with `arguments`, without a display; standard error
// joins standard output when `withErrors`, else it is dropped.
Result runGame(const fs::path& folder, const std::string& arguments, bool withErrors = false) {
    return runShell("cd '" + folder.string() + "' && timeout 120 env -u DISPLAY '" + binary() +
                    "' " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

// A portable game folder: the shipped shaders and assets, and settings that keep a run short.
void makeGameFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::create_directory_symlink(sourceDir() / "shader", folder / "shader");
    fs::create_directory_symlink(sourceDir() / "res", folder / "res");
    std::ofstream(folder / "config.json") << R"({
        "paths": {}, "joystick": {}, "player": {}, "audio": {},
        "system": {"vsync": false, "win-delay": 0.5, "msaa-samples": 1, "shadow-size": 512},
        "sounds": [], "music": []
    })";
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The game started in `folder` with `arguments` as a child process, without a display and with
// its output dropped.
pid_t startGame(const fs::path& folder, const std::vector<std::string>& arguments) {
    const std::string program = binary();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(folder.c_str()) != 0 || null < 0) {
            _exit(127);
        }
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("DISPLAY");
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The writing end of the named pipe `fifo`, opened once `child` opened it to read (the open does
// not wait for a reader, so a child that ends first is seen); -1 when it ended or after 60 s.
int writerOnceRead(const fs::path& fifo, pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        int status = 0;
        if (errno != ENXIO || waitpid(child, &status, WNOHANG) != 0) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// The games started by a test, ended with it when a failed assertion left one waiting.
struct Children {
    std::vector<pid_t> pids;
    ~Children() {
        for (const pid_t pid : pids) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
};

// The names in `folder` beginning with ".install-".
std::vector<std::string> workFolders(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".install-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

TEST(SetCommands, AnInstallKilledMidwayLeavesATemporaryFolderThatTheNextCommandRemoves) {
    TempWorkdir dir;
    const fs::path player = dir.path() / "player";
    makeGameFolder(player);
    const fs::path sets = player / "sets";
    Children children;

    // An install reading its archive from a pipe stands still with its temporary folder made,
    // until it is killed there.
    ASSERT_EQ(mkfifo((player / "killed.tar.gz").c_str(), 0600), 0);
    const pid_t killed = startGame(player, {"--install-set", "killed.tar.gz"});
    ASSERT_GT(killed, 0);
    children.pids.push_back(killed);
    const int killedPipe = writerOnceRead(player / "killed.tar.gz", killed);
    ASSERT_GE(killedPipe, 0) << "the install never read its archive";
    ASSERT_EQ(workFolders(sets).size(), 1u);
    const std::string stale = workFolders(sets)[0];
    kill(killed, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    close(killedPipe);
    ASSERT_TRUE(fs::is_directory(sets / stale)) << "a killed install cannot clear up";
    // What it had unpacked, with a link out of the sets folder among it.
    write(sets / stale / "myset/levels.json", "[]");
    write(dir.path() / "outside/keep.txt", "kept");
    fs::create_directory_symlink(dir.path() / "outside", sets / stale / "myset/out");

    // The next install clears it away before it makes its own folder, and stands still too.
    ASSERT_EQ(mkfifo((player / "live.tar.gz").c_str(), 0600), 0);
    const pid_t live = startGame(player, {"--install-set", "live.tar.gz"});
    ASSERT_GT(live, 0);
    children.pids.push_back(live);
    const int livePipe = writerOnceRead(player / "live.tar.gz", live);
    ASSERT_GE(livePipe, 0) << "the install never read its archive";
    EXPECT_FALSE(fs::exists(fs::symlink_status(sets / stale))) << "the stale folder is gone";
    EXPECT_EQ(read(dir.path() / "outside/keep.txt"), "kept") << "its link was not followed";
    ASSERT_EQ(workFolders(sets).size(), 1u);
    const std::string working = workFolders(sets)[0];

    // Killed again while that one runs: the running install's folder is not taken for stale.
    const pid_t again = startGame(player, {"--install-set", "killed.tar.gz"});
    ASSERT_GT(again, 0);
    children.pids.push_back(again);
    const int againPipe = writerOnceRead(player / "killed.tar.gz", again);
    ASSERT_GE(againPipe, 0) << "the install never read its archive";
    kill(again, SIGKILL);
    ASSERT_EQ(waitpid(again, &status, 0), again);
    close(againPipe);
    ASSERT_EQ(workFolders(sets).size(), 2u);
    // Not ours to remove: a link of such a name, and a name mkdtemp never makes.
    fs::create_directory_symlink(dir.path() / "outside", sets / ".install-linked");
    fs::create_directories(sets / ".install-other");

    const Result listed = runGame(player, "--list-sets", true);
    EXPECT_EQ(listed.out, "No sets installed in sets/\n") << "a temporary folder is never a set";
    std::vector<std::string> left = workFolders(sets);
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{".install-linked", ".install-other", working};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept) << "the listing cleared the stale folder away, and only that";
    EXPECT_EQ(read(dir.path() / "outside/keep.txt"), "kept");

    // The running install reads a damaged archive, says so and removes its own folder.
    const char damaged[] = "not an archive at all";
    ASSERT_EQ(::write(livePipe, damaged, sizeof damaged - 1),
              static_cast<ssize_t>(sizeof damaged - 1));
    close(livePipe);
    ASSERT_EQ(waitpid(live, &status, 0), live);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    left = workFolders(sets);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".install-linked", ".install-other"}));
}

TEST(SetCommands, AMakerPacksASetThatAPlayerInstallsListsPlaysAndKeepsRecordsOf) {
    ASSERT_TRUE(fs::exists(sourceDir() / "res/models/marble.obj"))
        << "the generated assets are missing; build first";
    TempWorkdir dir;
    const fs::path maker = dir.path() / "maker";
    const fs::path player = dir.path() / "player";
    makeGameFolder(maker);
    makeGameFolder(player);

    // The maker's set: a level where the marble drops onto the goal, then the first shipped
    // level with its reference run.
    const fs::path set = maker / "sets/myset";
    write(set / "set.json", R"({"name": "Drop Test", "author": "Tester",
        "description": "A drop and a roll.", "version": "1.0"})");
    write(set / "levels.json", R"(["drop.json", "01_first_roll.json"])");
    write(set / "tiers.json", R"({"tiers": [{"name": "Easy", "levels": {"drop.json": 5}}]})");
    write(set / "drop.json",
          R"({"player": {"spawn": [0, 3, 0]}, "objects": [)"
          R"({"model": "platform_20x20.obj", "position": [0, -0.5, 0], "collision": "box"},)"
          R"({"model": "goal.obj", "position": [0, 0.5, 0], "win": true, "collision": "box"}]})");
    write(set / "01_first_roll.json", read(sourceDir() / "res/levels/01_first_roll.json"));
    write(set / "replays/01_first_roll.replay",
          read(sourceDir() / "res/levels/replays/01_first_roll.replay"));
    write(set / "replays/drop.run", "level drop.json\nfinish 600\n");

    const Result recorded = runGame(
        maker, "--set myset --record sets/myset/replays/drop.run sets/myset/replays/drop.replay");
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    EXPECT_NE(recorded.out.find("Recorded drop.json: "), std::string::npos) << recorded.out;

    const std::string checked =
        "Checked sets/myset: 2 levels, 0 models, 0 images, 2 runs, no problems\n";
    const Result check = runGame(maker, "--check sets/myset", true);
    EXPECT_EQ(check.out, checked);
    EXPECT_EQ(check.status, 0);
    const Result packed = runGame(maker, "--pack-set sets/myset ../player/myset.tar.gz", true);
    EXPECT_EQ(packed.out, checked + "Packed sets/myset into ../player/myset.tar.gz\n");
    ASSERT_EQ(packed.status, 0);

    // The player's folder.
    const Result installed = runGame(player, "--install-set myset.tar.gz", true);
    EXPECT_EQ(installed.out, "Installed myset: Drop Test by Tester, 2 levels, in sets/myset\n");
    ASSERT_EQ(installed.status, 0);
    const Result listed = runGame(player, "--list-sets", true);
    EXPECT_EQ(listed.out, "myset: Drop Test by Tester, 2 levels, version 1.0 - A drop and a "
                          "roll.\n");
    const Result verified = runGame(player, "--set myset --verify sets/myset/replays/drop.replay "
                                            "sets/myset/replays/01_first_roll.replay");
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(verified.out.rfind("sets/myset/replays/drop.replay: drop.json finished after ", 0),
              0u)
        << verified.out;
    EXPECT_NE(verified.out.find("\nsets/myset/replays/01_first_roll.replay: 01_first_roll.json "
                                "finished after "),
              std::string::npos)
        << verified.out;

    const Result again = runGame(player, "--install-set myset.tar.gz", true);
    EXPECT_EQ(again.out, "myset: a set of that name is installed (--force replaces it)\n"
                         "Not installed: myset.tar.gz\n");
    EXPECT_EQ(again.status, 1);

    // Played in the window: the marble drops onto the goal, the win is a record of the set's
    // own, and the set's next level follows; Escape quits.
    write(player / "records.json", R"({"drop.json": 1})");
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.waitReady());
    const std::string onDisplay = "DISPLAY=" + display.name() + " ";
    const std::string next = "Message: Level loader: Successfully loaded: " +
                             fs::canonical(player / "sets/myset").string() + "/01_first_roll.json";
    bool quitting = false;
    const Result played = runShell(
        "cd '" + player.string() + "' && " + onDisplay + "timeout 120 '" + binary() +
            "' --set myset 160 120 2>&1",
        [&](const std::string& line) {
            if (!quitting && line.rfind(next, 0) == 0) {
                quitting = true;
                std::string window;
                std::istringstream(
                    runShell(onDisplay + "xdotool search --sync --name '^Pebblerun$'").out) >>
                    window;
                runShell(onDisplay + "xdotool windowfocus --sync " + window + " keydown Escape");
            }
        });
    runShell(onDisplay + "xdotool keyup Escape");
    EXPECT_TRUE(quitting) << played.out;
    EXPECT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("Level drop.json finished after "), std::string::npos) << played.out;
    const std::string records = read(player / "records.json");
    EXPECT_NE(records.find("\"myset/drop.json\""), std::string::npos) << records;
    EXPECT_NE(records.find("\"drop.json\" : 1"), std::string::npos)
        << "the shipped key is left alone: " << records;
    EXPECT_TRUE(fs::exists(player / "replays/myset/drop.replay"))
        << "the set's best run is kept in its own folder";

    const Result removed = runGame(player, "--remove-set myset", true);
    EXPECT_EQ(removed.out, "Removed myset\n");
    EXPECT_EQ(runGame(player, "--list-sets", true).out, "No sets installed in sets/\n");
}

// Another player's set.json is printed with its control characters spelt out: it neither
// splits the line nor steers the terminal.
TEST(SetCommands, TheListSpellsOutControlCharactersOfASetsTexts) {
    TempWorkdir dir;
    const fs::path player = dir.path() / "player";
    makeGameFolder(player);
    write(player / "sets/odd/set.json",
          R"({"name": "Bad\u001b[2JName\nHere", "author": "\u00e9\u0007", "version": "1",)"
          R"( "description": "\u001b]0;title\u0007"})");
    write(player / "sets/odd/levels.json", R"(["goal.json"])");
    EXPECT_EQ(runGame(player, "--list-sets").out,
              "odd: Bad\\x1b[2JName\\x0aHere by \u00e9\\x07, 1 level, version 1 - "
              "\\x1b]0;title\\x07\n");
}

TEST(SetCommands, ANewLevelFromTheTemplateIsRecordedAndPassesTheCheck) {
    ASSERT_TRUE(fs::exists(sourceDir() / "res/models/marble.obj"))
        << "the generated assets are missing; build first";
    TempWorkdir dir;
    const fs::path maker = dir.path() / "maker";
    makeGameFolder(maker);

    const Result made = runGame(maker, "--new-level myset/level_01", true);
    EXPECT_EQ(made.out,
              "New set myset in sets/myset: set.json, levels.json, tiers.json\n"
              "New level sets/myset/level_01.json: a start platform with the marble's spawn and "
              "a goal 10 m ahead, level 1 of the set's levels.json\n"
              "Its reference run: pebblerun --set myset --record SCRIPT "
              "sets/myset/replays/level_01.replay\n");
    ASSERT_EQ(made.status, 0);
    // A second level goes to the end of the index, which keeps its comments.
    write(maker / "sets/myset/levels.json", "// Mine.\n[\n    \"level_01.json\" // first\n]\n");
    const Result second = runGame(maker, "--new-level myset/level_02.json", true);
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(read(maker / "sets/myset/levels.json"),
              "// Mine.\n[\n    \"level_01.json\",\n    \"level_02.json\" // first\n]\n");

    for (const char* level : {"level_01", "level_02"}) {
        write(maker / "sets/myset/replays/run.txt",
              std::string("level ") + level + ".json\npush 0 1\nfinish 600\n");
        const Result recorded = runGame(maker, std::string("--set myset --record "
                                                           "sets/myset/replays/run.txt "
                                                           "sets/myset/replays/") +
                                                   level + ".replay");
        EXPECT_EQ(recorded.status, 0) << recorded.out;
    }
    fs::remove(maker / "sets/myset/replays/run.txt");
    const Result check = runGame(maker, "--check sets/myset", true);
    EXPECT_EQ(check.out, "Checked sets/myset: 2 levels, 0 models, 0 images, 2 runs, no problems\n");
    EXPECT_EQ(check.status, 0);

    // Names that are not plain file names, and levels that exist, make nothing.
    const std::string setRule =
        " (1 to 64 letters, digits, '-', '_' and '.', not beginning with '.')\nNo level made\n";
    const std::string levelRule = " (letters, digits, '-', '_' and '.', not beginning with '.', "
                                  "and none of set.json, levels.json and tiers.json)\n"
                                  "No level made\n";
    struct Case {
        const char* argument;
        std::string err;
    };
    const Case cases[] = {
        {"myset/level_01", "Sets: The level exists: sets/myset/level_01.json\nNo level made\n"},
        {"myset/../../escaped", "Sets: Not a level's file name: ../../escaped.json" + levelRule},
        {"myset/a/b", "Sets: Not a level's file name: a/b.json" + levelRule},
        {"../myset/a", "Sets: Not a set's name: .." + setRule},
        {"myset/.hidden", "Sets: Not a level's file name: .hidden.json" + levelRule},
        {"myset/levels", "Sets: Not a level's file name: levels.json" + levelRule},
        {"myset/set.json", "Sets: Not a level's file name: set.json" + levelRule},
        {"myset/\x1b[2Jx", "Sets: Not a level's file name: ?[2Jx.json" + levelRule},
        {"my set/a", "Sets: Not a set's name: my set" + setRule},
        {"/a", "Sets: Not a set's name: " + setRule},
    };
    const std::string index = read(maker / "sets/myset/levels.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Result refused =
            runShell("cd '" + maker.string() + "' && timeout 120 env -u DISPLAY '" + binary() +
                     "' --new-level '" + c.argument + "' 2>&1 >/dev/null");
        EXPECT_EQ(refused.out, c.err);
        EXPECT_EQ(refused.status, 1);
    }
    EXPECT_EQ(read(maker / "sets/myset/levels.json"), index);
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.json"));
    EXPECT_FALSE(fs::exists(maker / "sets/my set"));
}
