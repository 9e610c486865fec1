// The replay commands of the real binary, run from the repository root as a player would.
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Drives the game's --verify, --record and --replay options through a shell and judges them only
// by exit status, printed text and written files. Each test builds an argument string and gets
// back a Result, whose status stays -1 when the shell could not be started or did not exit
// normally. Shipped replays are named relative to the repository root, while scripts and
// recordings made by a test live in a TempWorkdir and are passed by its path. The recording tests
// feed their own output back into --verify.
struct Result {
    std::string out;
    int status = -1;
};

// Runs the game with `arguments` in the repository root; standard error is dropped unless
// `withErrors`. `environment` changes the game's environment as `env` takes it (e.g. "-u DISPLAY").
Result runGame(const std::string& arguments, bool withErrors = false,
               const std::string& environment = "") {
    const char* binary = std::getenv("PEBBLERUN_BINARY");
    // The arguments are not quoted, so the shell splits them at spaces. The verdicts repeat file
    // names as given, so the cd decides which relative names work. A run that outlasts the 120
    // seconds ends with timeout's own status 124, which the checks for 0 or 1 reject.
    const std::string command = "cd '" + sourceDir().string() + "' && timeout 120 env " +
                                environment + " '" + (binary ? binary : PEBBLERUN_BINARY_DEFAULT) +
                                "' " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[512];
    // Reads to end of file before pclose waits for the shell, so a full pipe cannot block the
    // game. A line longer than 511 characters arrives in pieces and is joined again by the append.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        result.out += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The order matters: the files are passed in this order and the verdicts are compared line by line
// against it.
const char* const kRuns[] = {"01_first_roll", "02_stepping_stones", "03_moving_parts",
                             "04_moon_garden", "05_sunset_run"};

TEST(ReplayCommands, VerifyPrintsOneLinePerFileAndFailsOnAnyBadOne) {
    std::string files;
    for (const char* run : kRuns) {
        files += std::string(" res/levels/replays/") + run + ".replay";
    }
    const Result good = runGame("--verify" + files);
    EXPECT_EQ(good.status, 0) << good.out;
    std::istringstream lines(good.out);
    std::string line;
    for (const char* run : kRuns) {
        ASSERT_TRUE(std::getline(lines, line)) << good.out;
        // rfind with position 0 matches only at the start of the line, which leaves the finishing
        // time after the prefix unchecked.
        EXPECT_EQ(line.rfind(std::string("res/levels/replays/") + run + ".replay: " + run +
                                 ".json finished after ",
                             0),
                  0u)
            << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "nothing but the verdicts: " << good.out;

    TempWorkdir dir;
    std::ifstream in(sourceDir() / "res/levels/replays/01_first_roll.replay", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Dropping the last three bytes gives a file that opens but ends early, so it must be reported
    // differently from the missing one.
    dir.write("cut.replay", bytes.str().substr(0, bytes.str().size() - 3));
    const std::string cut = (dir.path() / "cut.replay").string();
    const Result bad =
        runGame("--verify res/levels/replays/01_first_roll.replay " + cut + " no-such.replay");
    EXPECT_EQ(bad.status, 1);
    // The leading newline requires a line before this one, and the adjoining messages show that a
    // bad file does not stop the next from being checked.
    EXPECT_NE(bad.out.find("\n" + cut +
                           ": cannot be read: truncated\n"
                           "no-such.replay: cannot be read: cannot be opened\n"),
              std::string::npos)
        << bad.out;
}

TEST(ReplayCommands, RecordWritesARunThatVerifies) {
    TempWorkdir dir;
    dir.write("run.txt", "level 01_first_roll.json\nwait 30\ngoto 0 -42 1\npush 0 -1\nrun 25\n"
                         "push 0 0.5\ngoto 0 -52 0.5\nfinish 600\n");
    const std::string out = (dir.path() / "run.replay").string();
    const Result recorded = runGame("--record " + (dir.path() / "run.txt").string() + " " + out);
    EXPECT_EQ(recorded.status, 0) << recorded.out;
    EXPECT_NE(recorded.out.find("Recorded 01_first_roll.json: "), std::string::npos)
        << recorded.out;
    const Result verified = runGame("--verify " + out);
    EXPECT_EQ(verified.status, 0) << verified.out;

    const Result failed =
        runGame("--record " + (dir.path() / "missing.txt").string() + " " + out, true);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("Replay: Could not open script: "), std::string::npos) << failed.out;
}

TEST(ReplayCommands, MisuseIsExplainedAndFails) {
    EXPECT_EQ(runGame("--verify", true).out, "Usage: pebblerun --verify FILE...\n");
    EXPECT_EQ(runGame("--verify").status, 1);
    EXPECT_EQ(runGame("--record only-one", true).out, "Usage: pebblerun --record SCRIPT FILE\n");
    const Result replay = runGame("--replay no-such.replay", true);
    EXPECT_EQ(replay.status, 1);
    EXPECT_EQ(replay.out, "no-such.replay: cannot be read: cannot be opened\n");
}

// The runs draw nothing, so they need no display: the models give their collision shapes
// without an OpenGL context, and the verdicts and the recording are those made with a display.
TEST(ReplayCommands, VerifyAndRecordNeedNoDisplay) {
    // Covers both an unset variable and one naming a display where no server is expected.
    for (const char* environment : {"-u DISPLAY", "DISPLAY=:4093"}) {
        SCOPED_TRACE(environment);
        const Result verified =
            runGame("--verify res/levels/replays/01_first_roll.replay", true, environment);
        EXPECT_EQ(verified.status, 0);
        // Standard error is joined in, so even a stray warning about the display would break this
        // exact match.
        EXPECT_EQ(verified.out, "res/levels/replays/01_first_roll.replay: 01_first_roll.json "
                                "finished after 1.31666 s\n");
    }

    TempWorkdir dir;
    dir.write("run.txt", "level 01_first_roll.json\nwait 30\ngoto 0 -42 1\npush 0 -1\nrun 25\n"
                         "push 0 0.5\ngoto 0 -52 0.5\nfinish 600\n");
    const std::string script = (dir.path() / "run.txt").string();
    const std::string withDisplay = (dir.path() / "display.replay").string();
    const std::string without = (dir.path() / "headless.replay").string();
    const Result shown = runGame("--record " + script + " " + withDisplay, true);
    const Result headless = runGame("--record " + script + " " + without, true, "-u DISPLAY");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(headless.status, 0) << headless.out;
    // Line for line the same, but for the file named in the last one.
    const auto withoutLastLine = [](const std::string& out) {
        // Searching from size - 2 skips the final newline. For "a\nb\n" the search starts at 2 and
        // finds 1, so "a\n" is kept; a single line gives npos, which + 1 turns into 0, an empty
        // result.
        return out.substr(0, out.rfind('\n', out.size() - 2) + 1);
    };
    // Must come before the comparison: it stops the test on empty output, for which size - 2 would
    // wrap around.
    ASSERT_NE(shown.out.find("Recorded 01_first_roll.json: "), std::string::npos) << shown.out;
    EXPECT_EQ(withoutLastLine(headless.out), withoutLastLine(shown.out));
    EXPECT_EQ(dir.read("headless.replay"), dir.read("display.replay"));
    const Result check = runGame("--verify " + without, true, "-u DISPLAY");
    EXPECT_EQ(check.status, 0) << check.out;
}

} // namespace
