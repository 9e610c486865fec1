/*
 * Checks how Config::load turns config.json into the static Config settings, and which lines it
 * prints on the way. A typical test writes a file into a temporary working directory, loads it
 * while the console is captured, then compares the settings with the text of the error and message
 * streams. The tests tell apart a value that cannot be used, which is refused, and a number
 * outside its range, which is usually moved to the nearest bound. Config, Audio and Log are shared
 * by the whole process, so SetUp clears log and song state, and the range tables call
 * Config::reset before each case.
 */
#include "config/Config.h"
#include "audio/Audio.h"
#include "audio/AudioListPlayer.h"
#include "core/Log.h"
#include "game/SimulationSettings.h"
#include "support/ConsoleCapture.h"
#include "support/RecordingAudioDevice.h"
#include "support/TempWorkdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// What an empty sound and music list reports after every load.
const std::string kNoAudio = "Error: Audio: No sound loaded: roll\n"
                             "Error: Audio: No sound loaded: ambient\n"
                             "Error: Audio: No music loaded.\n";
// Goes after a "system" and a "player" member to complete the set of sections. Leaving a section
// out would add a "No ... found" message, and leaving out a list would add an error, so tests that
// compare the whole output need all of these. The empty lists are what bring on the kNoAudio
// lines.
const std::string kOtherSections =
    R"("paths": {}, "joystick": {}, "audio": {}, "sounds": [], "music": [])";

// Gives each test its own directory, console capture and audio player. The settings themselves are
// static members of Config, so tests read them directly after a load.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log is a singleton that outlives a single test, so what an earlier test recorded is
        // dropped here.
        Log::instance().mErrors.clear();
        Log::instance().mMessages.clear();
        Audio& audio = Audio::instance();
        // Files are accepted when they exist; no sound device is needed.
        audio.setDevice(std::make_shared<RecordingAudioDevice>());
        // The song index survives a reload, as the reload test below shows, so a test that moved
        // to another song would otherwise pass its index on to the next one.
        audio.mSongIndex = 0;
        audio.mMuted = false;
    }

    // Writes config.json and loads it, capturing the console.
    void load(const std::string& json) {
        // Config::load is given no path; it finds the file by its name in the working directory.
        // The console is cleared after the write and before the load, so a test sees the output of
        // its latest load alone.
        dir.write("config.json", json);
        console.clear();
        Config::load(&audioLists);
    }

    // Members are built in the order of declaration and destroyed in reverse, so the directory
    // exists before the console capture and the audio player, and goes after them.
    TempWorkdir dir;
    // The settings' error lines of the last load; the audio's own errors (once per run) are
    // left out.
    std::string settingsErrors() const {
        // Splits the captured error stream into lines and keeps those with the settings' prefix,
        // so a test can compare them exactly whether or not audio errors are mixed in.
        std::string settingsLines;
        std::istringstream lines(console.err());
        for (std::string line; std::getline(lines, line);) {
            // Searching backwards from position 0 can only match at the very start, which makes
            // this a prefix test. getline removes the line break, so it is put back to match the
            // expected texts.
            if (line.rfind("Error: Config: ", 0) == 0) {
                settingsLines += line + "\n";
            }
        }
        return settingsLines;
    }

    ConsoleCapture console;
    AudioListPlayer audioLists;
};

// Calls Config::load directly because the helper would create the file. The empty song and sound
// maps show that the audio lists are left alone too.
TEST_F(ConfigTest, MissingFileKeepsDefaultsWithOneError) {
    Config::load(&audioLists);
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: config.json\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(Config::system.width, 1280);
    EXPECT_EQ(Config::system.height, 720);
    EXPECT_FALSE(Config::system.fullscreen);
    EXPECT_EQ(Config::system.title, "Pebblerun");
    EXPECT_TRUE(Audio::instance().mSounds.empty());
    EXPECT_TRUE(Audio::instance().mMusic.empty());
}

TEST_F(ConfigTest, BrokenJsonLogsTwoErrorsAndKeepsDefaults) {
    // The text ends inside the "system" object. The width of 800 is complete by then, yet it must
    // not be applied: a file that fails to parse changes nothing.
    load(R"({"system": {"width": 800,)");
    const std::string err = console.err();
    // The second line carries the reader's own wording, so the comparison stops right after its
    // "Error: " prefix. If fewer characters were printed, substr returns a shorter string and the
    // assertion fails.
    const std::string first = "Error: Config: Failed to parse config: config.json\nError: ";
    ASSERT_EQ(err.substr(0, first.size()), first);
    EXPECT_NE(err.find("Line 1"), std::string::npos) << err; // the reader's own report
    EXPECT_EQ(Config::system.width, 1280);
}

// Covers depth at the root, inside a section and inside a single value. The first two texts are
// also left unclosed, but the third is well-formed JSON with 1500 balanced arrays, so only its
// depth can make it fail.
TEST_F(ConfigTest, NestingBeyondTheReadersLimitIsAParseFailure) {
    // About 2 KB of brackets: the reader gives up with an exception, which must not escape.
    for (const std::string& deep :
         {std::string(2000, '['), "{\"system\": " + std::string(1100, '{'),
          "{\"system\": {\"width\": " + std::string(1500, '[') + std::string(1500, ']') + "}}"}) {
        load(deep);
        const std::string err = console.err();
        const std::string first = "Error: Config: Failed to parse config: config.json\nError: ";
        EXPECT_EQ(err.substr(0, first.size()), first) << err;
        EXPECT_EQ(Config::system.width, 1280);
    }
}

TEST_F(ConfigTest, ADeviceOrPipeNamedConfigIsNotRead) {
    // Either would be read forever, or wait for a writer that never comes.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "config.json");
    Config::load(&audioLists);
    // Removes the link itself, not the device it points to. It has to go first, since mkfifo fails
    // when the name already exists.
    std::filesystem::remove(dir.path() / "config.json");
    // Nobody opens the writing end, so a plain blocking open for reading would hang the test here
    // instead of failing it.
    ASSERT_EQ(mkfifo((dir.path() / "config.json").c_str(), 0600), 0);
    Config::load(&audioLists);
    // The console is not cleared between the two loads, so the same pair of lines is expected
    // twice: once for the device behind the link and once for the pipe.
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: config.json\n"
                             "Error: Config: config.json is not a regular file\n"
                             "Error: Config: Could not load config: config.json\n"
                             "Error: Config: config.json is not a regular file\n");
}

// The general "Could not load" line is followed by a second one with the reason. A folder is
// recognised by its type, while the other case only shows itself when it is read.
TEST_F(ConfigTest, AConfigThatIsNoFileSaysWhatItIs) {
    std::filesystem::create_directory(dir.path() / "config.json");
    Config::load(&audioLists);
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: config.json\n"
                             "Error: Config: config.json is a folder, not a file\n");
    std::filesystem::remove(dir.path() / "config.json");
    console.clear();
    // On Linux this entry counts as a regular file, so a check of the file type lets it through.
    // Reading from its start fails because nothing is mapped at address 0, which gives the
    // system's error text in the expected line.
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / "config.json");
    Config::load(&audioLists);
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: config.json\n"
                             "Error: Config: config.json cannot be read (Input/output error)\n");
    EXPECT_EQ(Config::system.width, 1280);
}

// An unusable turn rate is not moved to a bound: -1, 3601 and 1e9 all end at 120.
TEST_F(ConfigTest, TurnRateAndCameraInWorld) {
    for (const char* rate : {"-1", "1e9", "3601"}) {
        console.clear();
        // Sets a value that is neither in the file nor the expected result. Ending at 120 proves
        // that the load puts 120 in place and does not just keep what was there before.
        Config::system.turnRate = 10.0f;
        load(std::string(R"({"system": {"turn-rate": )") + rate + "}}");
        EXPECT_NE(console.err().find("Error: Config: Invalid value for system.turn-rate in: "
                                     "config.json\n"),
                  std::string::npos)
            << rate;
        EXPECT_EQ(Config::system.turnRate, 120.0f) << rate;
    }
    load(R"({"system": {"turn-rate": 90, "camera-in-world": true}})");
    EXPECT_EQ(Config::system.turnRate, 90.0f);
    EXPECT_TRUE(Config::system.cameraInWorld);
}

// A float reaches about 3.4e38, so 1e40, -1e39 and 1e300 are valid JSON numbers that would
// overflow on conversion. They are refused as invalid and not moved to a bound. One component that
// is too large, as in the light direction, refuses the whole tuple.
TEST_F(ConfigTest, NumbersNoFloatCanHoldAreInvalidValues) {
    load(R"({"system": {"updates-per-second": 1e40, "fov": -1e39, "light-direction": [0, 1e39, 0]},
             "audio": {"volume-sound": 1e300}, "player": {}, "paths": {}, "joystick": {},
             "sounds": [{"name": "roll", "file": "roll.wav", "volume": 1e40}], "music": []})");
    // Only the start of the output is compared, so later lines about the sound list do not matter.
    // The order is that in which the settings are read, not that of the file: updates-per-second
    // comes first in the JSON but third here.
    EXPECT_EQ(console.err().rfind(
                  "Error: Config: Invalid value for system.fov in: config.json\n"
                  "Error: Config: Invalid value for system.light-direction in: config.json\n"
                  "Error: Config: Invalid value for system.updates-per-second in: config.json\n"
                  "Error: Config: Invalid value for audio.volume-sound in: config.json\n",
                  0),
              0u)
        << console.err();
    const SystemSettings defaults;
    EXPECT_EQ(Config::system.updatesPerSecond, defaults.updatesPerSecond);
    EXPECT_EQ(Config::system.fov, defaults.fov);
    EXPECT_EQ(Config::system.lightDirection, defaults.lightDirection);
    EXPECT_EQ(Config::audio.volumeSound, 1.0f);
}

// Plain JSON has no comments; both the line form and the block form must be skipped by the reader.
TEST_F(ConfigTest, CommentsAreAccepted) {
    load("// settings\n{\"system\": {\"width\": 800 /* narrow */}, \"sounds\": [], \"music\": []}");
    EXPECT_EQ(Config::system.width, 800);
}

TEST_F(ConfigTest, MissingSectionsAreMessagesAndTheOthersStillApply) {
    load(R"({"system": {"width": 1000}, "sounds": [], "music": []})");
    // Missing sections are messages on the normal output, not errors. The two volume lines appear
    // even without an "audio" section, because the volumes in force, here 1, are still passed to
    // the audio player.
    EXPECT_EQ(console.out(), "Message: Config: No paths found in: config.json\n"
                             "Message: Config: No joystick values found in: config.json\n"
                             "Message: Config: No player values found in: config.json\n"
                             "Message: Config: No audio values found in: config.json\n"
                             "Sound volume: 1\n"
                             "Music volume: 1\n");
    EXPECT_EQ(console.err(), kNoAudio);
    EXPECT_EQ(Config::system.width, 1000);
}

// An empty string in place of a section gives the same message as leaving it out, and no error.
// Other values that are not objects, such as 5 or [], are errors, as a later test shows.
TEST_F(ConfigTest, SectionHoldingTheEmptyStringCountsAsMissing) {
    load(R"({"paths": "", "system": {}, "joystick": {}, "player": {}, "audio": {},
             "sounds": [], "music": []})");
    EXPECT_EQ(console.out(), "Message: Config: No paths found in: config.json\n"
                             "Sound volume: 1\nMusic volume: 1\n");
}

TEST_F(ConfigTest, ScalarConversionRules) {
    // Differs from the default of 1280, so the check below can tell "left as it was" from "set
    // back to the default".
    Config::system.width = 999;
    // One value for each conversion: 600.9 becomes 600 and -3.7 becomes -3, where rounding down
    // would give -4. The number 1 and the word true convert into each other's kind. An empty
    // string leaves a setting alone, but null is a value and turns vsync off.
    load(R"({"system": {"width": "", "height": 600.9, "fullscreen": 1, "vsync": null,
                        "shadow-size": -3.7, "fov": 55, "title": "", "blur-amount": true},
             "player": {"mass": 2.5}, )" +
         kOtherSections + "}");
    EXPECT_EQ(Config::system.width, 999) << "an empty string counts as absent";
    EXPECT_EQ(Config::system.height, 600) << "truncated towards zero";
    EXPECT_EQ(Config::system.shadowSize, -3);
    EXPECT_TRUE(Config::system.fullscreen) << "a non-zero number is true";
    EXPECT_FALSE(Config::system.vsync) << "null reads as false";
    EXPECT_FLOAT_EQ(Config::system.fov, 55.0f);
    EXPECT_EQ(Config::system.title, "Pebblerun");
    EXPECT_EQ(Config::system.blurAmount, 1);
    EXPECT_FLOAT_EQ(Config::player.mass, 2.5f);
}

TEST_F(ConfigTest, TuplesReadMissingComponentsAsZeroAndIgnoreNonArrays) {
    // Shorter, longer, empty and wrong values in one file. A short array is filled up with zeros
    // and not with the defaults, so [1, 0, 0] gives a colour with alpha 0, and [] moves the spawn
    // point to the origin. The fourth number of the light direction is dropped.
    load(R"({"system": {"font-color": [1, 0, 0], "text-position": "left",
                        "light-direction": [0, -1, 0, 7]},
             "player": {"spawn": [], "jump-impulse": [0, 8, 0]}, )" +
         kOtherSections + "}");
    EXPECT_EQ(Config::system.fontColor, glm::vec4(1, 0, 0, 0));
    // The text "left" is no array, so the position in force stays.
    EXPECT_EQ(Config::system.textPosition, glm::vec2(64, 64));
    EXPECT_EQ(Config::system.lightDirection, glm::vec3(0, -1, 0));
    EXPECT_EQ(Config::player.spawn, glm::vec3(0, 0, 0));
    EXPECT_EQ(Config::player.jumpImpulse, glm::vec3(0, 8, 0));
    EXPECT_EQ(console.err(), kNoAudio) << "no message for a non-array";
}

TEST_F(ConfigTest, ButtonListsReplaceOnlyFromArrays) {
    load(R"({"joystick": {"buttons-jump": [], "buttons-restart": 4, "buttons-pause": [7, 2.9]},
             "paths": {}, "system": {}, "player": {}, "audio": {}, "sounds": [], "music": []})");
    EXPECT_TRUE(Config::joystick.buttonsJump.empty());
    EXPECT_EQ(Config::joystick.buttonsRestart, std::vector<int>{9});
    EXPECT_EQ(Config::joystick.buttonsPause, (std::vector<int>{7, 2}));
}

TEST_F(ConfigTest, ValuesOfTheWrongKindAreSkippedWithAnError) {
    // Each value has a kind its setting cannot take. The shadow size is a number, but 1e20 is too
    // large for an int. The colour and the jump buttons are arrays with a single bad element.
    load(R"({"system": {"width": "wide", "height": {}, "fov": [1], "vsync": "yes",
                        "shadow-size": 1e20,
                        "font-color": [1, "red", 0, 1], "title": {"a": 1}},
             "joystick": {"buttons-jump": [1, "x"]}, "player": {"jump-cooldown": "soon"},
             "paths": {}, "audio": {}, "sounds": [], "music": []})");
    // One line for each refused setting, in the order the settings are read. A bad element is
    // reported under the name of its tuple or list, without its index.
    EXPECT_EQ(console.err(), "Error: Config: Invalid value for system.title in: config.json\n"
                             "Error: Config: Invalid value for system.width in: config.json\n"
                             "Error: Config: Invalid value for system.height in: config.json\n"
                             "Error: Config: Invalid value for system.vsync in: config.json\n"
                             "Error: Config: Invalid value for system.fov in: config.json\n"
                             "Error: Config: Invalid value for system.shadow-size in: config.json\n"
                             "Error: Config: Invalid value for system.font-color in: config.json\n"
                             "Error: Config: Invalid value for joystick.buttons-jump in: "
                             "config.json\n"
                             "Error: Config: Invalid value for player.jump-cooldown in: "
                             "config.json\n" +
                                 kNoAudio);
    // A freshly built object holds the defaults, so these checks need no copy of the numbers.
    const SystemSettings defaults;
    EXPECT_EQ(Config::system.width, defaults.width);
    EXPECT_EQ(Config::system.height, defaults.height);
    EXPECT_EQ(Config::system.fontColor, defaults.fontColor) << "no half-converted tuple";
    // The valid 1 in front of "x" is not kept either; the list is replaced as a whole or not at
    // all.
    EXPECT_EQ(Config::joystick.buttonsJump, (std::vector<int>{0, 1, 4, 5}));
}

TEST_F(ConfigTest, RootAndSectionsThatAreNotObjects) {
    // Valid JSON, but with no sections to look up. The load ends after this one error, so there
    // are no messages about missing sections and no audio lines.
    load("[1, 2, 3]");
    EXPECT_EQ(console.err(), "Error: Config: The file is not a JSON object: config.json\n");

    // An empty array is refused like the number 5, although it holds nothing. The sections after a
    // bad one are still read, and the lists still reach the audio player.
    load(R"({"system": 5, "paths": [], "joystick": {}, "player": {}, "audio": {},
             "sounds": [], "music": []})");
    EXPECT_EQ(console.err(), "Error: Config: Section paths is not an object in: config.json\n"
                             "Error: Config: Section system is not an object in: config.json\n" +
                                 kNoAudio);
    EXPECT_EQ(Config::system.width, 1280);
}

// Zero is refused and replaced by the default of 4, not moved to the nearest allowed number as
// blur-amount is.
TEST_F(ConfigTest, BlurFactorFallsBackToItsDefault) {
    load(R"({"system": {"blur-factor": 0}, "player": {}, )" + kOtherSections + "}");
    EXPECT_EQ(Config::system.blurFactor, 4);
    EXPECT_EQ(console.err(),
              "Error: Config: Invalid value for system.blur-factor in: config.json\n" + kNoAudio);
}

// The values the simulation depends on are held to the ranges a replay is held to as well: one
// outside is taken as the nearest inside, and said.
TEST_F(ConfigTest, SimulationValuesAreTakenIntoTheirRanges) {
    // One file and the errors it must cause. An empty error means that the values are taken as
    // given.
    struct Case {
        const char* json; // members of "system" and "player"
        // Holds the text without the leading "Error: Config: " and the closing " in: config.json",
        // which the comparison adds once. A case with two errors therefore spells out the end of
        // the first line and the start of the second itself.
        std::string error;
    };
    // The first case sits exactly on the bounds and must pass unchanged. The others lie outside:
    // 1e-6 updates become 10, -3 substeps become 1, and a jump impulse of [0, 1e30, -5000] is
    // limited in each component to [0, 1000, -1000].
    const Case cases[] = {
        {R"("system": {"updates-per-second": 10, "physics-substeps": 100}, "player": {"mass":
            0.01, "restitution": 0, "spawn": [-10000, 0, 10000]})",
         ""},
        {R"("system": {"updates-per-second": 0}, "player": {})",
         "system.updates-per-second must be from 10 to 1000, using 10"},
        {R"("system": {"updates-per-second": 1e-6, "physics-substeps": 1000000}, "player": {})",
         "system.updates-per-second must be from 10 to 1000, using 10 in: config.json\n"
         "Error: Config: system.physics-substeps must be from 1 to 100, using 100"},
        {R"("system": {"updates-per-second": 5000, "physics-substeps": -3}, "player": {})",
         "system.updates-per-second must be from 10 to 1000, using 1000 in: config.json\n"
         "Error: Config: system.physics-substeps must be from 1 to 100, using 1"},
        {R"("system": {}, "player": {"mass": -1, "acceleration": -15})",
         "player.acceleration must be from 0 to 1000, using 0 in: config.json\n"
         "Error: Config: player.mass must be from 0.01 to 1000, using 0.01"},
        {R"("system": {}, "player": {"jump-impulse": [0, 1e30, -5000]})",
         "player.jump-impulse must be from -1000 to 1000 in each component, using [0, 1000, "
         "-1000]"},
        {R"("system": {}, "player": {"damping-linear": 2, "friction-rolling": -1})",
         "player.damping-linear must be from 0 to 1, using 1 in: config.json\n"
         "Error: Config: player.friction-rolling must be from 0 to 100, using 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A load keeps settings the file does not mention, so without the reset a value limited in
        // one case would still be there in the next.
        Config::reset();
        load(std::string("{") + c.json + R"(, "paths": {}, "joystick": {}, "audio": {},
             "sounds": [], "music": []})");
        // The audio lines of an empty sound list come once per process.
        std::istringstream lines(console.err());
        // Drops the audio lines and keeps everything else, so an unexpected error of another kind
        // still makes the case fail.
        std::string errors, line;
        while (std::getline(lines, line)) {
            if (line.rfind("Error: Audio: ", 0) != 0) {
                errors += line + "\n";
            }
        }
        EXPECT_EQ(errors, c.error.empty() ? std::string()
                                          : "Error: Config: " + c.error + " in: config.json\n");
        std::string problem;
        // Whatever the file said, the settings left after a load must pass the simulation's own
        // check, which puts its reason into the string when it refuses.
        EXPECT_TRUE(SimulationSettings::current().check(problem)) << problem;
    }
    // Left over from the last case: a rolling friction of -1 became 0 and a linear damping of 2
    // became 1.
    EXPECT_EQ(Config::player.frictionRolling, 0.0f);
    EXPECT_EQ(Config::player.dampingLinear, 1.0f);
}

// Render scale and frame-rate target as read from the file: the value kept and the error said.
struct FrameSettingsCase {
    const char* json; // members of "system"
    // The values expected after the load. A case that leaves a key out expects the default, which
    // is 1 for the scale and 0 for the target.
    float scale, target;
    const char* error; // empty when the values are valid
};

TEST_F(ConfigTest, RenderScaleStaysWithinItsRangeAndTheTargetIsNeverNegative) {
    // A scale that is merely out of range goes to the nearest bound, so -3 gives 0.25, while -1e40
    // does not fit a float and falls back to the default of 1. The target has no such nearest
    // bound: -30 is refused and 0 stays.
    const FrameSettingsCase cases[] = {
        {R"("render-scale": 0.5, "target-fps": 30)", 0.5f, 30.0f, ""},
        {R"("render-scale": 0.25, "target-fps": 0)", 0.25f, 0.0f, ""},
        {R"("render-scale": 1, "target-fps": 59.94)", 1.0f, 59.94f, ""},
        {R"("render-scale": 0.1)", 0.25f, 0.0f,
         "Error: Config: system.render-scale must be from 0.25 to 1, using 0.25 in: config.json\n"},
        {R"("render-scale": 2)", 1.0f, 0.0f,
         "Error: Config: system.render-scale must be from 0.25 to 1, using 1 in: config.json\n"},
        {R"("render-scale": -3)", 0.25f, 0.0f,
         "Error: Config: system.render-scale must be from 0.25 to 1, using 0.25 in: config.json\n"},
        {R"("render-scale": -1e40)", 1.0f, 0.0f,
         "Error: Config: Invalid value for system.render-scale in: config.json\n"},
        {R"("target-fps": -30)", 1.0f, 0.0f,
         "Error: Config: Invalid value for system.target-fps in: config.json\n"},
        {R"("target-fps": 1e40)", 1.0f, 0.0f,
         "Error: Config: Invalid value for system.target-fps in: config.json\n"},
        {R"("render-scale": "half", "target-fps": [30])", 1.0f, 0.0f,
         "Error: Config: Invalid value for system.render-scale in: config.json\n"
         "Error: Config: Invalid value for system.target-fps in: config.json\n"},
    };
    for (const FrameSettingsCase& c : cases) {
        // Both settings must start from their defaults, since most cases give only one of them and
        // expect the default for the other.
        Config::reset();
        console.clear();
        load(std::string(R"({"system": {)") + c.json + R"(}, "player": {}, )" + kOtherSections +
             "}");
        EXPECT_FLOAT_EQ(Config::system.renderScale, c.scale) << c.json;
        EXPECT_FLOAT_EQ(Config::system.targetFps, c.target) << c.json;
        EXPECT_EQ(settingsErrors(), c.error) << c.json;
    }
}

// The picture's settings that could make a frame take seconds or show nothing: the values kept
// and the errors said.
struct PictureRangeCase {
    const char* json; // members of "system"
    int blurAmount;
    // Expected values after the load; keys left out of the case expect 70, 0.25 and 1000.
    float fov, nearPlane, farPlane;
    const char* error;
};

TEST_F(ConfigTest, BlurPassesFieldOfViewAndClipPlanesStayWithinTheirRanges) {
    // The far plane must be at least twice the near plane, and this is checked after the near
    // plane has been limited. For 5000 and 1000 the near plane first becomes 1000, then the far
    // plane is raised to 2000. A pair of 0.001 and 0.002 is exactly on the limit and passes. The
    // large blur amount of 1073741824 still fits an int, so it is limited to 8 and not refused.
    const PictureRangeCase cases[] = {
        {R"("blur-amount": 0, "fov": 1, "near-plane": 0.001, "far-plane": 0.002)", 0, 1.0f, 0.001f,
         0.002f, ""},
        {R"("blur-amount": 8, "fov": 179, "near-plane": 1000, "far-plane": 2000)", 8, 179.0f,
         1000.0f, 2000.0f, ""},
        {R"("blur-amount": 1000)", 8, 70.0f, 0.25f, 1000.0f,
         "Error: Config: system.blur-amount must be from 0 to 8, using 8 in: config.json\n"},
        {R"("blur-amount": 1073741824)", 8, 70.0f, 0.25f, 1000.0f,
         "Error: Config: system.blur-amount must be from 0 to 8, using 8 in: config.json\n"},
        {R"("blur-amount": -1)", 0, 70.0f, 0.25f, 1000.0f,
         "Error: Config: system.blur-amount must be from 0 to 8, using 0 in: config.json\n"},
        {R"("fov": 0)", 2, 1.0f, 0.25f, 1000.0f,
         "Error: Config: system.fov must be from 1 to 179, using 1 in: config.json\n"},
        {R"("fov": 180)", 2, 179.0f, 0.25f, 1000.0f,
         "Error: Config: system.fov must be from 1 to 179, using 179 in: config.json\n"},
        {R"("near-plane": 0)", 2, 70.0f, 0.001f, 1000.0f,
         "Error: Config: system.near-plane must be from 0.001 to 1000, using 0.001 in: "
         "config.json\n"},
        {R"("near-plane": -5)", 2, 70.0f, 0.001f, 1000.0f,
         "Error: Config: system.near-plane must be from 0.001 to 1000, using 0.001 in: "
         "config.json\n"},
        {R"("near-plane": 10, "far-plane": 10)", 2, 70.0f, 10.0f, 20.0f,
         "Error: Config: system.far-plane must be at least twice system.near-plane, using 20 in: "
         "config.json\n"},
        {R"("far-plane": 0.1)", 2, 70.0f, 0.25f, 0.5f,
         "Error: Config: system.far-plane must be at least twice system.near-plane, using 0.5 in: "
         "config.json\n"},
        {R"("near-plane": 5000, "far-plane": 1000)", 2, 70.0f, 1000.0f, 2000.0f,
         "Error: Config: system.near-plane must be from 0.001 to 1000, using 1000 in: "
         "config.json\n"
         "Error: Config: system.far-plane must be at least twice system.near-plane, using 2000 "
         "in: config.json\n"},
    };
    for (const PictureRangeCase& c : cases) {
        // The far plane depends on the near plane, so a near plane left from the case before would
        // change the result of a case that gives only the other.
        Config::reset();
        load(std::string(R"({"system": {)") + c.json + R"(}, "player": {}, )" + kOtherSections +
             "}");
        EXPECT_EQ(Config::system.blurAmount, c.blurAmount) << c.json;
        EXPECT_FLOAT_EQ(Config::system.fov, c.fov) << c.json;
        EXPECT_FLOAT_EQ(Config::system.nearPlane, c.nearPlane) << c.json;
        EXPECT_FLOAT_EQ(Config::system.farPlane, c.farPlane) << c.json;
        EXPECT_EQ(settingsErrors(), c.error) << c.json;
    }
}

TEST_F(ConfigTest, SoundsAndMusicGoToTheAudioPlayer) {
    // A sound or song is accepted when its file exists; the recording device does not decode it,
    // so a few letters are enough.
    dir.write("res/sounds/roll.wav", "RIFF");
    dir.write("res/sounds/jump.wav", "RIFF");
    dir.write("res/music/song.ogg", "OggS");
    // Of the five sounds only "roll" and the last "jump" are usable. The entry without a name and
    // the one whose file is missing are passed over without a line here, and a failed "jump" does
    // not block a later one of the same name. Only the bare 7 is reported.
    load(R"({"paths": {}, "system": {}, "joystick": {}, "player": {},
             "audio": {"volume-sound": 0.5, "volume-music": 0.25},
             "sounds": [{"name": "roll", "file": "roll.wav", "volume": 0.3, "loop": true},
                        {"file": "jump.wav"},
                        {"name": "jump", "file": "missing.wav"},
                        {"name": "jump", "file": "jump.wav"},
                        7],
             "music": [{"file": "song.ogg", "volume": 0.8}, {"file": ""}, {"file": "gone.ogg"}]})");
    const Audio& audio = Audio::instance();
    ASSERT_EQ(audio.mSounds.size(), 2u);
    EXPECT_EQ(audio.mSounds.at("roll").file, "res/sounds/roll.wav");
    // The file gives volumes as fractions and the player keeps them as percentages: 0.3 becomes
    // 30, and a sound without a volume gets 100.
    EXPECT_FLOAT_EQ(audio.mSounds.at("roll").base, 30.0f);
    EXPECT_TRUE(audio.mSounds.at("roll").loop);
    EXPECT_FLOAT_EQ(audio.mSounds.at("jump").base, 100.0f);
    EXPECT_FALSE(audio.mSounds.at("jump").loop);
    EXPECT_EQ(audio.mSounds.at("roll").plays, 1) << "roll starts after loading";
    EXPECT_EQ(audio.mSounds.at("jump").plays, 0);
    // The empty name and the file that does not exist are left out, so one song of three remains.
    ASSERT_EQ(audio.mMusic.size(), 1u);
    EXPECT_FLOAT_EQ(audio.mMusic[0].base, 80.0f);
    EXPECT_FLOAT_EQ(audio.mSoundVolume, 0.5f);
    EXPECT_FLOAT_EQ(audio.mMusicVolume, 0.25f);
    EXPECT_EQ(console.out(), "Sound volume: 0.5\nMusic volume: 0.25\n");
    EXPECT_EQ(console.err(), "Error: Config: Invalid sounds element in: config.json\n"
                             "Error: Audio: No sound loaded: ambient\n");
}

TEST_F(ConfigTest, ACheckOnlyLoadReportsTheListsButHandsNothingToTheAudioPlayer) {
    // Written by hand because the load helper passes the audio player, and this test is about
    // loading without one.
    dir.write("config.json", R"({"paths": {}, "system": {"width": 900}, "joystick": {},
        "player": {}, "audio": {"volume-sound": 0.5},
        "sounds": [{"name": "roll", "file": "roll.wav", "loop": true}, 7],
        "music": [{"file": "song.ogg"}, "loud"]})");
    console.clear();
    // With a null player the lists are still checked element by element, but nothing is handed
    // over and no volume is set on the audio side.
    Config::load(nullptr);
    const Audio& audio = Audio::instance();
    EXPECT_TRUE(audio.mSounds.empty()) << "no loop was started";
    EXPECT_TRUE(audio.mMusic.empty());
    EXPECT_EQ(console.out(), "") << "no volume line";
    EXPECT_EQ(console.err(), "Error: Config: Invalid sounds element in: config.json\n"
                             "Error: Config: Invalid music element in: config.json\n");
    // The settings are stored as in a full load; only the audio side is skipped.
    EXPECT_EQ(Config::system.width, 900);
    EXPECT_FLOAT_EQ(Config::audio.volumeSound, 0.5f);
}

// "sounds" is an object here and "music" is absent; both give the same error. Unlike an empty
// array, a missing list brings no lines from the audio player about sounds that are not loaded.
TEST_F(ConfigTest, MissingOrNonArraySoundAndMusicLists) {
    load(R"({"paths": {}, "system": {"width": 900}, "joystick": {}, "player": {}, "audio": {},
             "sounds": {"name": "roll"}})");
    EXPECT_EQ(console.err(), "Error: Config: No sounds array found in: config.json\n"
                             "Error: Config: No music array found in: config.json\n");
    EXPECT_EQ(Config::system.width, 900);
}

TEST_F(ConfigTest, ReloadKeepsValuesTheFileNoLongerGivesAndReplacesSoundsAndSongs) {
    for (const char* file : {"res/music/a.ogg", "res/music/b.ogg", "res/sounds/roll.wav",
                             "res/sounds/jump.wav", "res/sounds/ambient.wav"}) {
        dir.write(file, "x");
    }
    // Shared by the loads below, so that only the settings change between them.
    const std::string lists = R"("sounds": [{"name": "roll", "file": "roll.wav"},
                                            {"name": "jump", "file": "jump.wav"},
                                            {"name": "ambient", "file": "ambient.wav"}],
                                 "music": [{"file": "a.ogg"}, {"file": "b.ogg"}])";
    load(R"({"system": {"width": 800}, )" + lists + "}");
    Audio& audio = Audio::instance();
    ASSERT_EQ(audio.mMusic.size(), 2u);
    audio.nextSong(); // b plays
    // Remembers the address of the voice to recognise it later. A song that was stopped and
    // started again would have a new voice.
    const AudioVoice* playing = audio.mMusic[1].voice.get();
    Config::system.height = 333; // e.g. the window was resized
    // Loads twice with the same lists. If the playlist were appended to, it would now hold six
    // songs instead of two.
    load(R"({"system": {}, )" + lists + "}");
    load(R"({"system": {}, )" + lists + "}");
    EXPECT_EQ(Config::system.width, 800);
    EXPECT_EQ(Config::system.height, 333);
    ASSERT_EQ(audio.mMusic.size(), 2u) << "the playlist is replaced, not appended to";
    EXPECT_EQ(audio.mSongIndex, 1);
    EXPECT_EQ(audio.mMusic[1].voice.get(), playing) << "the song playing plays on";
    EXPECT_EQ(audio.mSounds.size(), 3u);

    // Sounds and songs no longer listed go.
    load(R"({"sounds": [{"name": "roll", "file": "roll.wav"}], "music": [{"file": "a.ogg"}]})");
    // Song b is gone, so index 1 would point past the end of the one-song list; it has to return
    // to 0.
    ASSERT_EQ(audio.mMusic.size(), 1u);
    EXPECT_EQ(audio.mSongIndex, 0);
    EXPECT_EQ(audio.mSounds.count("jump"), 0u);
    EXPECT_EQ(audio.mSounds.count("roll"), 1u);
    EXPECT_EQ(console.err(), "Error: Audio: No sound loaded: ambient\n");
}

TEST(ConfigDefaults, ExposureEqualsGammaAndPathsJoinWithoutSeparator) {
    TempWorkdir dir;
    // Compares the two with each other first, so changing only one of the defaults is noticed even
    // before the number is checked.
    EXPECT_EQ(Config::system.exposure, Config::system.gamma);
    EXPECT_FLOAT_EQ(Config::system.exposure, 0.1f);
    // The path is built by joining "res/", "levels/" and the file name as they are.
    EXPECT_EQ(resourcePath(Config::paths.levels + "levels.json"), "res/levels/levels.json");
    EXPECT_EQ(resourcePath(Config::paths.textures + Config::paths.defaultNormal),
              "res/textures/default_normal.png");
    // Without a closing slash the folder name runs into the file name, giving "datax". Folder
    // settings must therefore bring their own separator.
    Config::paths.resource = "data";
    EXPECT_EQ(resourcePath("x"), "datax");
}

} // namespace
