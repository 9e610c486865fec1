// The game as a player installs it: the build installed into a temporary prefix, started from an
// empty folder with a home of its own.
#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `binary` with `arguments` in the working folder, with HOME set to `home` and no XDG
// folders; collects standard output and error together. Stops it once `until` was printed (or it
// ends, or two minutes pass) and returns what it printed. `status` gets the exit status, or -1 when
// it was stopped.
std::string runGame(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::string& home, const std::string& until, int& status) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(120);
    bool ended = false;
    while (Clock::now() < end && (until.empty() || text.find(until) == std::string::npos)) {
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, 200) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    if (!ended) {
        kill(pid, SIGKILL);
    }
    close(out[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    status = ended && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return text;
}

// Installs the build into `prefix`; false when that failed.
bool installInto(const fs::path& prefix) {
    const std::string install = "cmake --install '" + std::string(PEBBLERUN_BUILD_DIR) +
                                "' --prefix '" + prefix.string() + "' >/dev/null";
    return std::system(install.c_str()) == 0;
}

TEST(Install, TheInstalledGamePlaysFromAnEmptyFolderAndWritesNothingThere) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the game needs a display";
    TempWorkdir outside; // the prefix and the home
    const fs::path prefix = outside.path() / "prefix";
    const fs::path home = outside.path() / "home";
    ASSERT_TRUE(installInto(prefix));
    for (const char* file :
         {"bin/pebblerun", "share/pebblerun/config.json", "share/pebblerun/shader/light.frag",
          "share/pebblerun/res/levels/levels.json", "share/pebblerun/res/models/marble.obj",
          "share/pebblerun/res/fonts/Lato-Regular.ttf",
          "share/pebblerun/res/levels/replays/01_first_roll.replay",
          "share/pebblerun/res/levels/replays/02_stepping_stones.replay",
          "share/pebblerun/res/levels/shared/start_terrace.json",
          "share/applications/pebblerun.desktop", "share/icons/hicolor/256x256/apps/pebblerun.png",
          "share/icons/hicolor/48x48/apps/pebblerun.png",
          "share/icons/hicolor/scalable/apps/pebblerun.svg",
          "share/metainfo/org.pebblerun.pebblerun.metainfo.xml", "share/man/man6/pebblerun.6.gz",
          "share/doc/pebblerun/copyright", "share/doc/pebblerun/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    EXPECT_FALSE(fs::exists(prefix / "share/pebblerun/res/icons"));
    // Only the Debian package moves the game to games/ and links the font to fonts-lato: an
    // installed prefix keeps bin/ and a font of its own, so it can be moved or copied elsewhere.
    EXPECT_FALSE(fs::exists(prefix / "games"));
    EXPECT_FALSE(fs::is_symlink(prefix / "share/pebblerun/res/fonts/Lato-Regular.ttf"));
    // The player's own settings: a window that fits the test display, no sound.
    fixturefiles::writeFile(home / ".config/pebblerun/config.json", R"({
        "system": {"width": 160, "height": 120, "vsync": false, "msaa-samples": 1,
                   "shadow-size": 512, "target-fps": 0},
        "sounds": [], "music": []
    })");

    TempWorkdir play; // the empty working folder
    const std::string data = prefix.string() + "/share/pebblerun/";
    const std::string loaded =
        "Message: Level loader: Successfully loaded: " + data + "res/levels/01_first_roll.json\n";
    int status = 0;
    const std::string out =
        runGame((prefix / "bin/pebblerun").string(), {}, home.string(), loaded, status);
    EXPECT_NE(out.find(loaded), std::string::npos) << out;
    for (const std::string& line :
         {"Message: Paths: Game data: " + data + "\n",
          "Message: Paths: Settings: " + data + "config.json\n",
          "Message: Paths: Player's settings: " + home.string() +
              "/.config/pebblerun/config.json\n",
          "Message: Paths: Records: " + home.string() + "/.local/share/pebblerun/records.json\n",
          "Message: Paths: Best runs: " + home.string() + "/.local/share/pebblerun/replays/\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    EXPECT_EQ(out.find("Error: Config:"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(play.path())) << "nothing is written to the working folder";

    // Every shipped reference run verifies from any folder, also once the prefix has moved: the
    // levels that include an objects file find it in the data folder too.
    const fs::path moved = outside.path() / "moved";
    for (const fs::path& at : {prefix, moved}) {
        SCOPED_TRACE(at.string());
        if (at == moved) {
            fs::rename(prefix, moved);
        }
        const fs::path replays = at / "share/pebblerun/res/levels/replays";
        std::vector<std::string> arguments{"--verify"};
        for (const fs::directory_entry& file : fs::directory_iterator(replays)) {
            if (file.path().extension() == ".replay") {
                arguments.push_back(file.path().string());
            }
        }
        ASSERT_GT(arguments.size(), 1u) << "the reference runs are installed";
        const std::string verdict =
            runGame((at / "bin/pebblerun").string(), arguments, home.string(), "", status);
        EXPECT_EQ(status, 0) << verdict;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const std::string level = fs::path(arguments[i]).stem().string() + ".json";
            EXPECT_NE(verdict.find(arguments[i] + ": " + level + " finished after "),
                      std::string::npos)
                << arguments[i] << "\n"
                << verdict;
        }
    }
    EXPECT_TRUE(fs::is_empty(play.path()));
}

// A folder holding the game's shaders and assets but no config.json is a portable game on the
// built-in settings, even where an installed copy exists: its own files are played, not the copy's.
TEST(Install, AFolderWithShadersAndAssetsButNoSettingsPlaysItsOwnFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the game needs a display";
    TempWorkdir outside;
    const fs::path prefix = outside.path() / "prefix";
    const fs::path home = outside.path() / "home";
    ASSERT_TRUE(installInto(prefix));
    fs::create_directories(home);
    TempWorkdir play;
    fs::copy(prefix / "share/pebblerun/shader", play.path() / "shader",
             fs::copy_options::recursive);
    fs::copy(prefix / "share/pebblerun/res", play.path() / "res", fs::copy_options::recursive);

    const std::string loaded =
        "Message: Level loader: Successfully loaded: res/levels/01_first_roll.json\n";
    int status = 0;
    // Stopped once the first level is loaded, from whichever copy.
    const std::string out = runGame((prefix / "bin/pebblerun").string(), {}, home.string(),
                                    "/01_first_roll.json\n", status);
    for (const std::string& line :
         {std::string("Error: Config: Could not load config: config.json\n"),
          std::string("Message: Paths: Game data and settings: the working folder (it holds "
                      "shader/ and res/)\n"),
          loaded}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    EXPECT_EQ(out.find("Paths: Game data: "), std::string::npos) << out;
    EXPECT_EQ(out.find("Paths: No game data"), std::string::npos) << out;
}

} // namespace
