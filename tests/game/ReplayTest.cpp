// Recorded runs: the file form and its failures, playing a recording to its verdict, and
// recording scripted runs.
#include "game/Replay.h"
#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "run/ReplayCheck.h"
#include "run/RunScript.h"
#include "run/Simulation.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kind = InputEvent::Kind;

// A level with a long floor, the marble at one end and the goal 12 m ahead at the other.
const char* const kFlatLevel = R"({
    "player": {"spawn": [0, 1, 4]},
    "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, -4], "collision": "box"},
        {"model": "goal.obj", "position": [0, 0.1, -8], "win": true, "collision": "box"}
    ]})";

// A script that wins the level: it lets the marble settle for 10 steps, pushes, steers to x 0 and
// z -8, where the goal stands, and allows 300 steps for the win. Text after # is ignored.
const char* const kFlatRun = "level flat.json\n"
                             "wait 10   # settle\n"
                             "push 0 0.6\n"
                             "goto 0 -8 0.5\n"
                             "finish 300\n";

// Gives each test a level folder of its own with the flat level in it. Recording and checking load
// real models, hence the graphics context of the base class.
class ReplayTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ModelLoader::clear(); // other tests cache stand-ins under the kit's names
        // Points the level lookup at the temporary folder, so that scripts and replays can name a
        // level by its file alone.
        useRepositorySettings(dir.path() / "levels");
        dir.write("levels/flat.json", kFlatLevel);
    }
    void TearDown() override { ModelLoader::clear(); }

    // The scripted run on the flat level, recorded.
    Replay recordFlatRun() {
        Replay replay;
        // A check that ends the function early cannot be used in one that returns a value, so a
        // failed recording is reported here and the replay is returned all the same.
        std::ostringstream report;
        EXPECT_TRUE(RunScript::record(kFlatRun, replay, report)) << report.str();
        return replay;
    }
    // Goes through a file on purpose, so writing and reading are tested along with the check. The
    // yes-or-no result is left aside because callers compare the sentence, which says more.
    std::string verifyLine(const Replay& replay) {
        EXPECT_TRUE(replay.write("run.replay"));
        std::string line;
        ReplayCheck::verifyFile("run.replay", line);
        return line;
    }

    TempWorkdir dir;
};

// Unfolds the stored runs into one entry per step, so two replays can be compared by what they
// play and not by how they are packed. The cursor returns null after the last step.
std::vector<std::vector<InputEvent>> stepsOf(const Replay& replay) {
    std::vector<std::vector<InputEvent>> steps;
    Replay::Cursor cursor(replay);
    while (const std::vector<InputEvent>* events = cursor.next()) {
        steps.push_back(*events);
    }
    return steps;
}

TEST(ReplayFile, RoundTripKeepsEveryStepAndEqualStepsOnce) {
    TempWorkdir dir;
    Replay replay;
    replay.mLevel = "01_first_roll.json";
    // All eight bytes differ, so a lost half or a swapped byte order would change the value read
    // back.
    replay.mLevelHash = 0x0123456789abcdefull;
    replay.mSettings.player.frictionRolling = 0.02f;
    replay.mSettings.updatesPerSecond = 64.0f;
    replay.mSettings.physicsSubsteps = 3;
    replay.mSettings.convexReduce = false;
    replay.mFinished = true;
    replay.mFinishTime = 12.34f;
    const std::vector<InputEvent> held = {{Kind::Move, 0.0f, 1.0f}, {Kind::HoldJump}};
    for (int i = 0; i < 1000; ++i) {
        replay.addStep(held);
    }
    // Several kinds of input in one step; their order within the step has to survive as well.
    replay.addStep({{Kind::Yaw, -0.0f}, {Kind::Move, -0.25f, 0.5f}, {Kind::Jump}});
    // A step without input still takes time in the run, so it must be kept and counted.
    replay.addStep({});
    replay.addStep({{Kind::Restart}, {Kind::Yaw, 1.5f}});
    // Equal neighbours share one run: the 1000 held steps make the first, and the three different
    // steps after them make one each.
    ASSERT_EQ(replay.mRuns.size(), 4u);
    EXPECT_EQ(replay.mRuns[0].count, 1000u);

    ASSERT_TRUE(replay.write("replays/a.replay"));
    EXPECT_LT(dir.read("replays/a.replay").size(), 250u); // a thousand held steps cost a few bytes
    Replay read;
    const Replay::ReadResult result = read.read("replays/a.replay");
    ASSERT_TRUE(result.ok()) << result.describe();
    EXPECT_EQ(result.version, Replay::kVersion);
    EXPECT_EQ(read.mLevel, replay.mLevel);
    EXPECT_EQ(read.mLevelHash, replay.mLevelHash);
    EXPECT_TRUE(read.mSettings == replay.mSettings);
    EXPECT_TRUE(read.mFinished);
    EXPECT_EQ(read.mFinishTime, 12.34f);
    // 1000 held steps plus the three single ones: the count is of steps, not of stored runs.
    EXPECT_EQ(read.stepCount(), 1003u);
    EXPECT_EQ(stepsOf(read), stepsOf(replay));
    EXPECT_FALSE(dir.exists("replays/a.replay.tmp"));
}

TEST(ReplayFile, EveryDamageIsCaughtAndNamed) {
    TempWorkdir dir;
    Replay replay;
    replay.mLevel = "level.json";
    replay.addStep({{Kind::Move, 1.0f, 0.0f}});
    replay.addStep({{Kind::Yaw, 0.5f}});
    const std::string good = replay.encode();
    Replay target;

    // Cut anywhere, the file is truncated; with any one byte changed, it is never played.
    for (std::size_t size = 1; size < good.size(); ++size) {
        EXPECT_EQ(target.decode(good.substr(0, size)).status, Replay::Status::Truncated) << size;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // Flipping one bit guarantees that the byte differs from the original, whatever it was.
        // Which failure results depends on the place, so the check asks just that reading does not
        // succeed.
        bad[at] = static_cast<char>(bad[at] ^ 0x20);
        EXPECT_FALSE(target.decode(bad).ok()) << at;
    }
    EXPECT_TRUE(target.mRuns.empty()); // never filled by a failed read

    struct Case {
        const char* name;
        std::string bytes;
        std::string line;
    };
    std::string otherVersion = good;
    // Byte 8 holds the low part of the format version. The checksum no longer fits either, yet the
    // expected answer names the version, so that has to be looked at first; otherwise a file of
    // another format would be called damaged.
    otherVersion[8] = 2;
    const std::vector<Case> cases = {
        {"empty", "", "cannot be read: not a replay file"},
        {"text", "{\"level\": 1}", "cannot be read: not a replay file"},
        {"cut", good.substr(0, good.size() / 2), "cannot be read: truncated"},
        {"longer", good + "x", "cannot be read: damaged (more bytes than it declares)"},
        {"flipped", good.substr(0, 20) + char(good[20] ^ 1) + good.substr(21),
         "cannot be read: damaged (its checksum does not match its content)"},
        {"version", otherVersion,
         "cannot be read: replay format version 2, this game reads version 1"},
    };
    // Each case is saved under its own name, since the verdict begins with the name of the file.
    for (const Case& c : cases) {
        dir.write(c.name, c.bytes);
        std::string line;
        EXPECT_FALSE(ReplayCheck::verifyFile(c.name, line));
        EXPECT_EQ(line, std::string(c.name) + ": " + c.line);
    }
    std::string line;
    EXPECT_FALSE(ReplayCheck::verifyFile("missing.replay", line));
    EXPECT_EQ(line, "missing.replay: cannot be read: cannot be opened");
    // A folder gets the same answer as a missing file.
    EXPECT_FALSE(ReplayCheck::verifyFile(".", line)); // a folder
    EXPECT_EQ(line, ".: cannot be read: cannot be opened");
}

// A file with a valid header and checksum can still hold what no recording makes; reading
// refuses it as damaged and says why, before anything is played.
TEST(ReplayFile, ContentNoRecordingMakesIsRefusedWithItsReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Spoils one thing in an otherwise good replay. Encoding comes afterwards, so header and
        // checksum fit the changed content and just the checks on the content can refuse it.
        std::function<void(Replay&)> change;
        std::string reason; // empty: still a replay
    };
    const std::string range = ", outside its range from ";
    // The expected text is compared whole, so each row also fixes how the value and its limits are
    // printed. Where a row breaks two rules, the reason names the one that is checked first.
    const std::vector<Case> cases = {
        {"rate near 0 with many substeps",
         [](Replay& r) {
             // Both settings are out of range, and the rate is the one reported. At a rate this
             // low a single step would stand for about a million seconds.
             r.mSettings.updatesPerSecond = 1e-6f;
             r.mSettings.physicsSubsteps = 1000000;
         },
         "its setting system.updates-per-second is 1e-06" + range + "10 to 1000"},
        {"rate above the loop's", [](Replay& r) { r.mSettings.updatesPerSecond = 5000.0f; },
         "its setting system.updates-per-second is 5000" + range + "10 to 1000"},
        {"many substeps", [](Replay& r) { r.mSettings.physicsSubsteps = 1000000; },
         "its setting system.physics-substeps is 1000000" + range + "1 to 100"},
        {"negative substeps", [](Replay& r) { r.mSettings.physicsSubsteps = -1; },
         "its setting system.physics-substeps is -1" + range + "1 to 100"},
        {"mass no number", [nan](Replay& r) { r.mSettings.player.mass = nan; },
         "its setting player.mass is nan" + range + "0.01 to 1000"},
        {"negative mass", [](Replay& r) { r.mSettings.player.mass = -1.0f; },
         "its setting player.mass is -1" + range + "0.01 to 1000"},
        {"infinite acceleration", [inf](Replay& r) { r.mSettings.player.acceleration = inf; },
         "its setting player.acceleration is inf" + range + "0 to 1000"},
        {"negative acceleration", [](Replay& r) { r.mSettings.player.acceleration = -15.0f; },
         "its setting player.acceleration is -15" + range + "0 to 1000"},
        {"huge jump",
         [](Replay& r) { r.mSettings.player.jumpImpulse = glm::vec3(0.0f, 1e30f, 0.0f); },
         "its setting player.jump-impulse is [0, 1e+30, 0]" + range + "-1000 to 1000"},
        {"negative friction", [](Replay& r) { r.mSettings.player.friction = -0.5f; },
         "its setting player.friction is -0.5" + range + "0 to 100"},
        {"absolute level", [](Replay& r) { r.mLevel = "/etc/passwd"; },
         "its level name is not a file in the levels folder"},
        {"level above the folder", [](Replay& r) { r.mLevel = "../../home/me/notes.json"; },
         "its level name is not a file in the levels folder"},
        {"level climbing out later", [](Replay& r) { r.mLevel = "shared/../../x.json"; },
         "its level name is not a file in the levels folder"},
        {"level named ..", [](Replay& r) { r.mLevel = ".."; },
         "its level name is not a file in the levels folder"},
        {"control character in the level",
         [](Replay& r) { r.mLevel = std::string("a\0b.json", 8); },
         "its level name is not a file in the levels folder"},
        {"finish time no number", [nan](Replay& r) { r.mFinishTime = nan; },
         "its finish time is not a time of play"},
        {"move no number",
         [nan](Replay& r) {
             r.addStep({{Kind::Move, nan, 1.0f}});
         },
         "an input is not a finite number"},
        {"heading infinite",
         [inf](Replay& r) {
             r.addStep({{Kind::Yaw, -inf}});
         },
         "an input is not a finite number"},
        {"more than an hour",
         [](Replay& r) {
             // Sets the run directly, as one entry with a count, so no 216001 steps have to be
             // added. The limit is an hour at the replay's own rate: 60 steps a second times 3600
             // seconds is 216000.
             r.mRuns = {{216001, {}}};
         },
         "216001 steps, more than the 216000 of an hour of play"},
        {"more than an hour at the slowest rate",
         [](Replay& r) {
             r.mSettings.updatesPerSecond = 10.0f;
             // The limit follows the rate: 10 steps a second times 3600 is 36000, so one step more
             // is refused although it is far below 216000.
             r.mRuns = {{36001, {}}};
         },
         "36001 steps, more than the 36000 of an hour of play"},
        {"two restarts in a step",
         [](Replay& r) {
             // A different input between the two restarts does not make them acceptable; they
             // count for the whole step, not just when side by side.
             r.addStep({{Kind::Restart}, {Kind::Move, 0.0f, 1.0f}, {Kind::Restart}});
         },
         "a step restarts the level twice"},
        {"restarts without end",
         [](Replay& r) {
             // A single stored run, repeated 101 times. The limit therefore has to count the
             // repeated steps and not the entries in the file.
             r.mRuns = {{101, {{Kind::Restart}}}};
         },
         "more than 100 restarts"},
        // At the limits, and names that only look like climbing: still replays.
        {"an hour exactly",
         [](Replay& r) {
             r.mRuns = {{216000, {}}};
         },
         ""},
        {"slowest rate, most substeps",
         [](Replay& r) {
             // Both values lie exactly on their limits, so the ranges include their ends.
             r.mSettings.updatesPerSecond = 10.0f;
             r.mSettings.physicsSubsteps = 100;
         },
         ""},
        {"a hundred restarts",
         [](Replay& r) {
             r.mRuns = {{100, {{Kind::Restart}}}};
         },
         ""},
        {"level in a subfolder", [](Replay& r) { r.mLevel = "tier2/..hidden.json"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay replay;
        replay.mLevel = "level.json";
        // The starting point is a complete, finished replay, so that whatever is refused below is
        // due to the case's own change.
        replay.mFinished = true;
        replay.mFinishTime = 9.5f;
        replay.addStep({{Kind::Move, 0.0f, 1.0f}});
        c.change(replay);
        Replay read;
        const Replay::ReadResult result = read.decode(replay.encode());
        // Cases without a reason guard the other side: a check that became too strict would fail
        // here.
        if (c.reason.empty()) {
            EXPECT_TRUE(result.ok()) << result.describe();
            continue;
        }
        EXPECT_EQ(result.status, Replay::Status::Damaged);
        EXPECT_EQ(result.describe(), "damaged (" + c.reason + ")");
        // A refused replay leaves nothing to play in the object that was read into.
        EXPECT_TRUE(read.mRuns.empty());
    }

    // The verdict names the file and the reason.
    TempWorkdir dir;
    Replay stalling;
    stalling.mLevel = "level.json";
    stalling.mSettings.updatesPerSecond = 1e-6f;
    // Writing does not check the settings, so the bad rate reaches the file and it is the reading
    // that turns it down.
    ASSERT_TRUE(stalling.write("stalling.replay"));
    std::string line;
    EXPECT_FALSE(ReplayCheck::verifyFile("stalling.replay", line));
    EXPECT_EQ(line, "stalling.replay: cannot be read: damaged (its setting "
                    "system.updates-per-second is 1e-06, outside its range from 10 to 1000)");
    // Made in memory, such a replay is not played either.
    EXPECT_FALSE(ReplayCheck::verify(stalling, line));
    // The same reason with another beginning: there is no file to name here, and the replay is
    // held back from playing instead of from being read.
    EXPECT_EQ(line, "cannot be played: its setting system.updates-per-second is 1e-06, outside "
                    "its range from 10 to 1000");
}

TEST_F(ReplayTest, VerifyPlaysTheRunToItsRecordedFinish) {
    const Replay replay = recordFlatRun();
    ASSERT_TRUE(replay.mFinished);
    std::ostringstream time;
    // Printed with the stream's default precision, as the verdict prints it; a differently
    // formatted number would not match the sentence.
    time << replay.mFinishTime;
    // Created after the recording, so the silence expected below is that of the check alone.
    ConsoleCapture console;
    EXPECT_EQ(verifyLine(replay), "run.replay: flat.json finished after " + time.str() + " s");
    EXPECT_EQ(console.out(), ""); // quiet: no loader lines, no finish lines
    EXPECT_EQ(console.err(), "");
    EXPECT_TRUE(dir.exists("run.replay"));
}

TEST_F(ReplayTest, RunsThatEndElsewhereOrLateAreNamed) {
    const Replay good = recordFlatRun();

    // A copy keeps the level, its hash, the settings and the recorded finish, so the missing steps
    // are the only difference from the good run.
    Replay shortRun = good;
    shortRun.mRuns.clear();
    Replay::Cursor cursor(good);
    for (int i = 0; i < 20; ++i) {
        // Takes the first 20 steps one by one. The pointer is used without a test for null, so the
        // good run has to be at least that long.
        shortRun.addStep(*cursor.next());
    }
    const std::string line = verifyLine(shortRun);
    // Where the marble stops depends on the physics, so the position is left open and the text on
    // both sides of it is checked.
    EXPECT_EQ(line.rfind("run.replay: flat.json did not finish: the marble ended at (", 0), 0u)
        << line;
    EXPECT_NE(line.find(") after 20 steps"), std::string::npos) << line;

    Replay late = good;
    // One second more than was really needed: the run still finishes, but the replay's claim about
    // it no longer holds, and the verdict has to give both times.
    late.mFinishTime += 1.0f;
    std::ostringstream expected;
    expected << "run.replay: flat.json finished after " << good.mFinishTime
             << " s, not after the recorded " << late.mFinishTime << " s";
    EXPECT_EQ(verifyLine(late), expected.str());
}

// A check plays to the finish and stops: steps after it cannot change the verdict, and a file
// may hold up to an hour of them.
TEST_F(ReplayTest, VerifyStopsAtTheFinish) {
    const Replay good = recordFlatRun();
    Replay padded = good;
    for (int i = 0; i < 5000; ++i) {
        // The direction alternates so that neighbouring steps differ and stay 5000 separate runs
        // instead of folding into one.
        padded.addStep({{Kind::Move, 0.0f, i % 2 == 0 ? 1.0f : -1.0f}});
    }
    std::string verdict;
    std::uint32_t played = 0;
    EXPECT_TRUE(ReplayCheck::verify(padded, verdict, &played)) << verdict;
    // The steps played equal the length of the unpadded run, so none of the 5000 added ones was
    // simulated.
    EXPECT_EQ(played, good.stepCount());
    std::string expected;
    EXPECT_TRUE(ReplayCheck::verify(good, expected));
    EXPECT_EQ(verdict, expected);
}

TEST_F(ReplayTest, ChangedOrMissingLevelsAreNotPlayed) {
    const Replay replay = recordFlatRun();
    // The added comment does not change what the level contains, but the hash covers the file's
    // text, so the recording counts as out of date.
    dir.write("levels/flat.json",
              std::string(kFlatLevel) + "\n// a harmless edit is a change too\n");
    EXPECT_EQ(verifyLine(replay),
              "run.replay: out of date: flat.json has changed since the recording");
    std::filesystem::remove(dir.path() / "levels/flat.json");
    // A missing level has its own answer: without its content there is nothing to compare with the
    // recorded hash.
    EXPECT_EQ(verifyLine(replay), "run.replay: flat.json cannot be loaded");
}

TEST_F(ReplayTest, PlaysWithItsOwnSettingsAndLeavesTheGamesAlone) {
    const Replay replay = recordFlatRun();
    // A slow marble and another rate in config.json do not change a recorded run.
    Config::player.acceleration = 1.0f;
    Config::system.updatesPerSecond = 30.0f;
    std::string line;
    // Had the check used the current settings, the weaker push and the other rate would have led
    // the marble elsewhere and the recorded finish would not be met.
    ASSERT_TRUE(ReplayCheck::verify(replay, line)) << line;
    // The check has to bring its own settings without leaving them in the shared configuration, so
    // the values set above must still be there.
    EXPECT_EQ(Config::player.acceleration, 1.0f);
    EXPECT_EQ(Config::system.updatesPerSecond, 30.0f);
}

TEST_F(ReplayTest, AnObjectsFileIsPartOfTheLevel) {
    // Holds the goal in a file of its own, outside the levels folder, which the level then refers
    // to by name.
    dir.write("parts.json", R"({"objects": [{"model": "goal.obj", "position": [0, 0.1, -8],
                                             "win": true, "collision": "box"}]})");
    dir.write("levels/split.json", R"({"player": {"spawn": [0, 1, 4]}, "objects": [
        {"model": "platform_20x20.obj", "position": [0, -0.5, -4], "collision": "box"},
        {"object": "parts.json"}]})");
    Replay replay;
    std::ostringstream report;
    ASSERT_TRUE(RunScript::record("level split.json\ngoto 0 -8 0.5\nfinish\n", replay, report))
        << report.str();
    // Moves the goal from z -8 to z -9 and leaves split.json untouched. The replay is still
    // refused, so the hash must include the files a level refers to; the message names the level,
    // not the part.
    dir.write("parts.json", R"({"objects": [{"model": "goal.obj", "position": [0, 0.1, -9],
                                             "win": true, "collision": "box"}]})");
    EXPECT_EQ(verifyLine(replay),
              "run.replay: out of date: split.json has changed since the recording");
}

TEST_F(ReplayTest, ScriptsSayWhatIsWrong) {
    struct Case {
        std::string script;
        std::string error;
    };
    // Line numbers count from 1. Errors about the whole script, such as a missing level or an end
    // before the win, carry no number.
    const std::vector<Case> cases = {
        {"", "Error: the script names no level"},
        {"wait 3\n", "Error: line 1: the script must begin with: level FILE"},
        {"level nowhere.json\n", "Error: the level cannot be loaded: nowhere.json"},
        {"level flat.json\nlevel flat.json\n", "Error: line 2: level FILE comes first, once"},
        {"level flat.json\nhop 3\n", "Error: line 2: cannot read: hop 3"},
        {"level flat.json\nrun lots\n", "Error: line 2: cannot read: run lots"},
        {"level flat.json\ngoto 0 40 0.5 30\n", "Error: line 2: not reached within 30 steps"},
        {"level flat.json\nfinish 5\n", "Error: line 2: the level was not won within 5 steps"},
        {"level flat.json\nwait 5\n", "Error: the script ends before the level is won"},
        // Counts that would make a recording longer than any replay may be, or that no
        // step count holds.
        {"level flat.json\nrun 1e9\n",
         "Error: line 2: the recording would pass an hour of play (216000 steps)"},
        {"level flat.json\nwait 1e30\n",
         "Error: line 2: the recording would pass an hour of play (216000 steps)"},
        {"level flat.json\nwait 200000\ngoto 0 400 0.5 1e30\n",
         "Error: line 3: the recording would pass an hour of play (216000 steps)"},
    };
    for (const Case& c : cases) {
        Replay replay;
        std::ostringstream report;
        // The return value and the report are both checked: a script that fails must never pass
        // for a finished recording.
        EXPECT_FALSE(RunScript::record(c.script, replay, report)) << c.script;
        const std::string text = report.str();
        // The line break is part of the search, so the message must end there; a longer one with
        // the same beginning would not pass.
        EXPECT_NE(text.find(c.error + "\n"), std::string::npos) << c.script << "\n" << text;
    }
}

// Pushes far beyond any control's reach, as a shared replay may hold, push as hard as a full
// one in their direction: the marble keeps a place.
TEST_F(ReplayTest, HugePushesMoveTheMarbleAsAFullPush) {
    // Turned, so that both inputs add up on each axis.
    for (const char* push : {"push 3e38 3e38", "push 3e38 -3e38", "push -3e38 2e38"}) {
        SCOPED_TRACE(push);
        Replay replay;
        std::ostringstream report;
        // The result is not looked at: the script ends before the level is won, so it cannot
        // succeed. What counts is the line that the run command writes to the report.
        RunScript::record(std::string("level flat.json\nwait 10\nyaw 30\n") + push + "\nrun 30\n",
                          replay, report);
        const std::string text = report.str();
        // run is the fifth line of the script, and step 40 is the 10 steps waited plus the 30 run.
        EXPECT_NE(text.find("line 5: run 30: step 40, marble at ("), std::string::npos) << text;
        // 3e38 is just below the largest float, about 3.4e38, so adding two such inputs or
        // squaring one gives infinity, and subtracting or dividing infinities gives NaN. Once in
        // the position, NaN would spread to every later step.
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    }
}

TEST_F(ReplayTest, ScriptRestartsAndJumpsAreRecordedAndReplayed) {
    Replay replay;
    std::ostringstream report;
    // The first half rolls the marble off in another direction. The restart has to undo that, and
    // the heading is set back to 0 before the way to the goal.
    ASSERT_TRUE(RunScript::record("level flat.json\nyaw 90\npush 0 1\nrun 30\nrestart\n"
                                  "yaw 0\njump 10\ngoto 0 -8 0.5\nfinish\n",
                                  replay, report))
        << report.str();
    int restarts = 0, jumps = 0, holds = 0;
    Replay::Cursor cursor(replay);
    while (const std::vector<InputEvent>* events = cursor.next()) {
        for (const InputEvent& event : *events) {
            // Each comparison adds 0 or 1. The cursor hands out repeated steps one at a time, so
            // held inputs are counted per step even where they are stored once.
            restarts += event.kind == Kind::Restart;
            jumps += event.kind == Kind::Jump;
            holds += event.kind == Kind::HoldJump;
        }
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(jumps, 1);
    // jump 10 is a single press held for ten steps: one Jump event, and a HoldJump in each of the
    // ten.
    EXPECT_EQ(holds, 10);
    std::string line;
    // Success means that playback reached the recorded finish with the restart and the jump in
    // between, so both act at the same steps as in the recording.
    EXPECT_TRUE(ReplayCheck::verify(replay, line)) << line;
}

TEST_F(ReplayTest, MarbleLogsWhatReachedItInOrder) {
    Simulation simulation(SimulationSettings::current(), nullptr);
    // The test cannot go on without a loaded level, because the marble is taken from the
    // simulation through a pointer right after this.
    ASSERT_TRUE(simulation.load("flat.json"));
    Player& marble = *simulation.player();
    marble.beginInputLog();
    marble.move(0.0f, 0.0f); // no push: nothing reached the marble
    // Setting the heading logs nothing by itself; it is noted when the next move uses it or when
    // the log is taken.
    marble.mYaw = 0.5f;
    marble.move(1.0f, 0.0f);
    marble.jump();
    marble.holdJump();
    marble.mYaw = 0.75f; // turned after the last move
    std::vector<InputEvent> events;
    marble.takeInputEvents(events);
    // The heading stands before the move that used it, so a playback turns the marble first and
    // then pushes in the right direction. The zero push is absent, and the last turn is added when
    // the log is taken.
    const std::vector<InputEvent> expected = {{Kind::Yaw, 0.5f},
                                              {Kind::Move, 1.0f, 0.0f},
                                              {Kind::Jump},
                                              {Kind::HoldJump},
                                              {Kind::Yaw, 0.75f}};
    EXPECT_EQ(events, expected);
    // The vector still holds the five events from before, so finding it empty shows that the call
    // replaces its content and does not append to it.
    marble.takeInputEvents(events);
    EXPECT_TRUE(events.empty()); // the heading did not change since
}

} // namespace
