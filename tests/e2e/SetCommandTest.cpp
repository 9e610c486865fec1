// Level sets with the real binary: a level maker records, checks and packs a set in one folder; a
// player installs, lists, verifies and plays it in another, where its record is kept under the
// set's own key, and a second install of the same name is refused.
#include "support/PrivateDisplay.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>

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

} // namespace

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
