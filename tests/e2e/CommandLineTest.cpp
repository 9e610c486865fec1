// The command line of the real binary as a player meets it: the options, and a start without a
// display, where nothing may abort.
#include "game/Replay.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    std::string out;
    std::string err;
    // Stays -1 until the run is over, a value that no exit status can have.
    int status = -1; // the exit status; 128 + the signal when killed
};

// The environment variable wins over the path set at build time. runGame changes folder before it
// starts the binary, so a relative path would be looked up from that folder.
std::string gameBinary() {
    const char* binary = std::getenv("PEBBLERUN_BINARY");
    return binary ? binary : PEBBLERUN_BINARY_DEFAULT;
}

// Runs the game in `folder` (the repository root unless given) with `environment` (as `env`
// takes it) and `arguments`.
Outcome runGame(const std::string& environment, const std::string& arguments,
                const std::string& folder = sourceDir().string()) {
    TempWorkdir dir;
    // Folder, binary and output paths are quoted, but `environment` and `arguments` are left for
    // the shell to split into words, so a value with blanks needs its own quotes. The redirections
    // take effect after the `cd`, which is why the output paths must not depend on the current
    // folder. A game that runs past 60 s is ended by `timeout`, which then exits with 124.
    const std::string command = "cd '" + folder + "' && env " + environment + " timeout 60 '" +
                                gameBinary() + "' " + arguments + " >'" +
                                (dir.path() / "out").string() + "' 2>'" +
                                (dir.path() / "err").string() + "'";
    Outcome run;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit status. A shell reports a command killed by a
    // signal as 128 plus its number, and the second branch does the same when the shell itself is
    // killed: an abort (signal 6) reads as 134 either way.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = dir.read("out");
    run.err = dir.read("err");
    return run;
}

// In the form `env` takes: -u removes the variable from the child's environment, whatever the
// tests themselves run under.
const std::string kNoDisplay = "-u DISPLAY";

// Compared as a whole, so a change to the game's help text has to be made here too. The same text
// is expected on standard output for --help and on standard error after the line about an unknown
// option.
const std::string kUsage =
    "Usage: pebblerun [WIDTH HEIGHT [FULLSCREEN]]\n"
    "       pebblerun --replay FILE\n"
    "       pebblerun --verify FILE...\n"
    "       pebblerun --record SCRIPT FILE\n"
    "       pebblerun --check DIR\n"
    "       pebblerun --install-set ARCHIVE [--force]\n"
    "       pebblerun --list-sets\n"
    "       pebblerun --remove-set NAME\n"
    "       pebblerun --pack-set DIR ARCHIVE\n"
    "       pebblerun --new-level SET/NAME\n"
    "       pebblerun --set NAME ...\n"
    "       pebblerun --help | --version\n"
    "\n"
    "  WIDTH HEIGHT          window size in pixels, over the one in config.json\n"
    "  FULLSCREEN            1 for full screen, 0 for a window\n"
    "  --replay FILE         play a recorded run in the window, then play on\n"
    "  --verify FILE...      play recorded runs without drawing and say how each ended\n"
    "  --record SCRIPT FILE  record the run a script of inputs makes into FILE\n"
    "  --check DIR           check a level set folder: its files, models, images, levels\n"
    "                        and reference runs\n"
    "  --install-set ARCHIVE [--force]\n"
    "                        install a level set from a .zip or .tar.gz; --force\n"
    "                        replaces an installed set of the same name\n"
    "  --list-sets           list the installed level sets\n"
    "  --remove-set NAME     remove an installed level set\n"
    "  --pack-set DIR ARCHIVE\n"
    "                        check a level set folder and pack it into a .zip or .tar.gz\n"
    "  --new-level SET/NAME  make level NAME in set SET (made too if it is new) from a\n"
    "                        template: a platform and a goal 10 m ahead\n"
    "  --set NAME ...        play level set NAME; the window size, --replay, --verify\n"
    "                        or --record follow as for the shipped levels\n"
    "  --help                print this help\n"
    "  --version             print the game's version\n";

// None of the options needs a display.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
    struct Case {
        const char* arguments;
        std::string out;
        std::string err;
        int status;
    };
    // --help wins over the arguments behind it. A known option with a wrong number or form of
    // arguments gets its own usage line rather than the full help: `--check a b` has one too many,
    // `--new-level level_01` lacks the slash. In the last row the set is looked up first, so the
    // replay file, which does not exist either, goes unmentioned.
    const Case cases[] = {
        {"--help", kUsage, "", 0},
        {"--help 800 600", kUsage, "", 0},
        {"--version", std::string("Pebblerun ") + PEBBLERUN_VERSION_EXPECTED + "\n", "", 0},
        {"--fly", "", "Unknown option: --fly\n" + kUsage, 1},
        {"-h", "", "Unknown option: -h\n" + kUsage, 1},
        {"--verify", "", "Usage: pebblerun --verify FILE...\n", 1},
        {"--check", "", "Usage: pebblerun --check DIR\n", 1},
        {"--check a b", "", "Usage: pebblerun --check DIR\n", 1},
        {"--install-set", "", "Usage: pebblerun --install-set ARCHIVE [--force]\n", 1},
        {"--install-set a.zip --fast", "", "Usage: pebblerun --install-set ARCHIVE [--force]\n", 1},
        {"--list-sets all", "", "Usage: pebblerun --list-sets\n", 1},
        {"--remove-set", "", "Usage: pebblerun --remove-set NAME\n", 1},
        {"--pack-set dir", "", "Usage: pebblerun --pack-set DIR ARCHIVE\n", 1},
        {"--new-level", "", "Usage: pebblerun --new-level SET/NAME\n", 1},
        {"--new-level level_01", "", "Usage: pebblerun --new-level SET/NAME\n", 1},
        {"--set", "", "Usage: pebblerun --set NAME ...\n", 1},
        {"--set no-such-set --verify a.replay", "",
         "Sets: No such set: no-such-set (pebblerun --list-sets lists them)\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = runGame(kNoDisplay, c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
    }
}

// Over ssh or from a service: one clear line and status 1, not an abort with a core file.
TEST(CommandLine, WithoutADisplayTheGameSaysSoAndEnds) {
    struct Case {
        const char* environment;
        const char* arguments;
        std::string err;
    };
    // A DISPLAY that is set but empty gets the same message as one that is not set; a display that
    // cannot be reached is named instead. The replay's relative path works because runGame starts
    // in the repository root by default.
    const Case cases[] = {
        {"-u DISPLAY", "", "Error: Display: Cannot open the game's window: DISPLAY is not set\n"},
        {"DISPLAY=", "800 600",
         "Error: Display: Cannot open the game's window: DISPLAY is not set\n"},
        {"DISPLAY=:4093", "",
         "Error: Display: Cannot open the game's window: cannot connect to display :4093\n"},
        {"-u DISPLAY", "--replay res/levels/replays/01_first_roll.replay",
         "Error: Display: Cannot open the game's window: DISPLAY is not set\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.arguments);
        const Outcome run = runGame(c.environment, c.arguments);
        // Exactly 1 also rules out an abort (134) and a run cut off by the time limit (124).
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// A build started outside the repository and never installed has no data beside it: it says so
// and ends, before it needs a display, instead of opening a window with nothing to show.
TEST(CommandLine, WithoutItsDataTheGameSaysSoAndEnds) {
    // Serves as both working folder and HOME, so neither the repository's shader/ and res/ nor
    // files in the user's home can stand in for the data.
    TempWorkdir elsewhere;
    // Two levels up from the real file, with links resolved: /opt/game/bin/pebblerun gives
    // /opt/game. std::filesystem::canonical throws if the binary does not exist.
    const std::filesystem::path prefix =
        std::filesystem::canonical(gameBinary()).parent_path().parent_path();
    // With data installed there the game would have something to start with, and the expectations
    // below would not apply.
    ASSERT_FALSE(std::filesystem::exists(prefix / "share/pebblerun/config.json"));
    const Outcome run = runGame("-u DISPLAY HOME='" + elsewhere.path().string() + "'", "",
                                elsewhere.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Paths: No game data in " + (prefix / "share/pebblerun/").string() +
                           ": start the game in a folder holding shader/ and res/, or install "
                           "it\n");
    // Searched for rather than compared, so other messages may stand around it.
    EXPECT_NE(run.out.find("Message: Paths: Game data: " + (prefix / "share/pebblerun/").string()),
              std::string::npos)
        << run.out;
    EXPECT_EQ(runGame("-u DISPLAY", "--version", elsewhere.path().string()).status, 0)
        << "the options need no data";
}

// A file that cannot be played is said to be so without a display: it is never played.
TEST(CommandLine, HostileReplaysAreRefusedBeforeAnyWindow) {
    TempWorkdir dir;
    Replay stalling;
    stalling.mLevel = "01_first_roll.json";
    // Outside the range of 10 to 1000 that the expected message quotes. The substeps are extreme
    // as well, but the message names just this setting.
    stalling.mSettings.updatesPerSecond = 1e-6f;
    stalling.mSettings.physicsSubsteps = 1000000000;
    stalling.addStep({});
    // The relative name lands in `dir`, since TempWorkdir makes its folder the working one; the
    // full paths below rely on that.
    ASSERT_TRUE(stalling.write("stalling.replay"));
    // The copy keeps the recorded step but goes back to default settings, which leaves the level
    // name as the one reason to refuse it.
    Replay escaping = stalling;
    escaping.mSettings = SimulationSettings();
    escaping.mLevel = "../../../../../../etc/passwd";
    ASSERT_TRUE(escaping.write("escaping.replay"));
    // Full paths, because the game is started in the repository root and not in this folder.
    const std::string stallingPath = (dir.path() / "stalling.replay").string();
    const std::string escapingPath = (dir.path() / "escaping.replay").string();
    const std::string stallingLine =
        stallingPath + ": cannot be read: damaged (its setting system.updates-per-second is "
                       "1e-06, outside its range from 10 to 1000)\n";

    // Both files go into one run, which shows that a refused first file does not keep the second
    // from being reported. The lines come in argument order, on standard output, and the status is
    // 1.
    const Outcome verify = runGame(kNoDisplay, "--verify " + stallingPath + " " + escapingPath);
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(verify.out, stallingLine + escapingPath +
                              ": cannot be read: damaged (its level name is not a file in the "
                              "levels folder)\n");
    EXPECT_EQ(verify.err, "");

    // Playing in the window gives the same line as --verify. Standard error stays empty, without
    // the message about the missing display, so the file was refused before a window was tried.
    const Outcome replay = runGame(kNoDisplay, "--replay " + stallingPath);
    EXPECT_EQ(replay.status, 1);
    EXPECT_EQ(replay.out, stallingLine);
    EXPECT_EQ(replay.err, "");
}

} // namespace
