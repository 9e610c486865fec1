// The settings of an installed game: the shipped config.json, then the player's own over it.
#include "audio/Audio.h"
#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/FifoFeeder.h"
#include "support/InstalledLayout.h"
#include "support/RecordingAudioDevice.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

namespace {

// The base layer. Its numbers differ from the built-in defaults, for example a width of 800
// against 1280, so a test can see that a value came from this file. Both sounds share one file,
// and naming both "roll" and "ambient" keeps the audio player from reporting a missing sound.
const std::string kShipped = R"({
    "paths": {"resource": "res/", "music": "music/", "sounds": "sounds/"},
    "system": {"width": 800, "height": 600, "fov": 60, "render-scale": 0.5},
    "joystick": {}, "player": {}, "audio": {},
    "sounds": [{"name": "roll", "file": "roll.wav"}, {"name": "ambient", "file": "roll.wav"}],
    "music": [{"file": "shipped.ogg"}]
})";

// Sets up an installed game with shipped settings and, in tests that add it, a player's file on
// top. SetUp writes no player's file.
class LayeredConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Audio& audio = Audio::instance();
        audio.setDevice(std::make_shared<RecordingAudioDevice>());
        audio.mSongIndex = 0;
        audio.mMuted = false;
        layout.shipConfig(kShipped);
        fixturefiles::writeFile(layout.data() / "res/sounds/roll.wav", "RIFF");
        fixturefiles::writeFile(layout.data() / "res/music/shipped.ogg", "OggS");
        // This song lies in the shipped music folder but is not in the shipped list. A player's
        // playlist can name it without giving any paths of its own.
        fixturefiles::writeFile(layout.data() / "res/music/mine.ogg", "OggS");
        layout.install();
        // Error lines name the file by its full path, so both paths are kept as text to build the
        // expected output.
        shipped = layout.data().string() + "/config.json";
        user = layout.userConfigFile().string();
    }

    void load() {
        console.clear();
        Config::load(&audioLists);
    }

    TempWorkdir dir;
    // Must be declared after dir, because its initializer asks dir for its path.
    InstalledLayout layout{dir.path()};
    ConsoleCapture console;
    AudioListPlayer audioLists;
    std::string shipped;
    std::string user;
};

TEST_F(LayeredConfigTest, WithoutThePlayersFileTheShippedOneAppliesSilently) {
    load();
    EXPECT_EQ(Config::system.width, 800);
    EXPECT_EQ(console.err(), "");
    ASSERT_EQ(Audio::instance().mMusic.size(), 1u);
    EXPECT_EQ(Audio::instance().mMusic[0].file, layout.data().string() + "/res/music/shipped.ogg");
}

TEST_F(LayeredConfigTest, ThePlayersKeysOverrideAnySubset) {
    // Contains a comment and only two sections. Width and vsync are overridden, while height and
    // field of view have to come through from the shipped file.
    layout.userConfig(R"({
        // only what the player changed
        "system": {"width": 1024, "vsync": false},
        "music": [{"file": "mine.ogg"}]
    })");
    load();
    EXPECT_EQ(Config::system.width, 1024);
    EXPECT_EQ(Config::system.height, 600);
    EXPECT_FALSE(Config::system.vsync);
    EXPECT_FLOAT_EQ(Config::system.fov, 60.0f);
    EXPECT_EQ(console.err(), "") << "sections the player leaves out are no problem";
    // The message about a missing section is not given for the player's file, which is meant to be
    // partial.
    EXPECT_EQ(console.out().find("No paths found"), std::string::npos) << console.out();
    // The player's playlist replaces the shipped one; the shipped sounds still play.
    const Audio& audio = Audio::instance();
    ASSERT_EQ(audio.mMusic.size(), 1u);
    EXPECT_EQ(audio.mMusic[0].file, layout.data().string() + "/res/music/mine.ogg");
    EXPECT_EQ(audio.mSounds.size(), 2u);
}

TEST_F(LayeredConfigTest, BadValuesInThePlayersFileAreReportedWithItsPath) {
    layout.userConfig(R"({"system": {"width": "wide", "render-scale": 3, "updates-per-second": 0},
                          "player": [], "sounds": 5})");
    load();
    // Wrong kinds come first, then the range checks, then the lists, and each line names the
    // player's file and not the shipped one.
    EXPECT_EQ(
        console.err(),
        "Error: Config: Invalid value for system.width in: " + user + "\n" +
            "Error: Config: Section player is not an object in: " + user + "\n" +
            "Error: Config: system.updates-per-second must be from 10 to 1000, using 10 in: " +
            user + "\n" +
            "Error: Config: system.render-scale must be from 0.25 to 1, using 1 in: " + user +
            "\n" + "Error: Config: No sounds array found in: " + user + "\n");
    EXPECT_EQ(Config::system.width, 800) << "the shipped value stays";
    // A scale of 3 is limited to 1 and still overrides the shipped 0.5, whereas the unusable width
    // above changes nothing.
    EXPECT_FLOAT_EQ(Config::system.renderScale, 1.0f);
    EXPECT_EQ(Audio::instance().mSounds.size(), 2u) << "the shipped sounds play";
}

TEST_F(LayeredConfigTest, ABrokenPlayersFileIsReportedAndTheShippedOneStillApplies) {
    layout.userConfig(R"({"system": {"width": 1024,)");
    load();
    // Compares only up to the reader's own wording, which follows the second "Error: ".
    EXPECT_EQ(
        console.err().rfind("Error: Config: Failed to parse config: " + user + "\nError: ", 0), 0u)
        << console.err();
    EXPECT_EQ(Config::system.width, 800);

    layout.userConfig("[1, 2]");
    load();
    EXPECT_EQ(console.err(), "Error: Config: The file is not a JSON object: " + user + "\n");
}

TEST_F(LayeredConfigTest, APlayersFileThatIsNoFileIsReportedAndTheShippedOneStillApplies) {
    // Puts a folder where the file is expected, creating its parents as well.
    std::filesystem::create_directories(layout.userConfigFile());
    load();
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: " + user + "\n" +
                                 "Error: Config: " + user + " is a folder, not a file\n");
    EXPECT_EQ(Config::system.width, 800);
    std::filesystem::remove(layout.userConfigFile());
    // The pipe is set up with valid settings, so a width of 1024 would show that it had been read.
    // The assertion on made() comes first, because without a pipe the test would prove nothing.
    const FifoFeeder pipe(layout.userConfigFile(), R"({"system": {"width": 1024}})");
    ASSERT_TRUE(pipe.made());
    load();
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: " + user + "\n" +
                                 "Error: Config: " + user + " is not a regular file\n");
    EXPECT_EQ(Config::system.width, 800);
}

TEST_F(LayeredConfigTest, AMissingShippedFileIsReportedAndThePlayersStillApplies) {
    std::filesystem::remove(layout.data() / "config.json");
    layout.userConfig(R"({"system": {"width": 1024}})");
    load();
    // A missing shipped file is an error, while a missing player's file is silent, as the first
    // test shows.
    EXPECT_EQ(console.err(), "Error: Config: Could not load config: " + shipped + "\n");
    EXPECT_EQ(Config::system.width, 1024);
}

TEST_F(LayeredConfigTest, AReloadReadsBothFilesAgain) {
    layout.userConfig(R"({"system": {"width": 1024}})");
    load();
    EXPECT_EQ(Config::system.width, 1024);
    layout.userConfig(R"({"system": {"height": 500}})");
    // The new shipped file no longer gives a height, and the new player's file no longer gives a
    // width.
    layout.shipConfig(R"({"system": {"width": 640, "fov": 50}, "sounds": [], "music": []})");
    load();
    // The earlier 1024 from the player must not linger: with the key gone, the shipped 640 shows
    // through. The height of 500 comes from the player's new file.
    EXPECT_EQ(Config::system.width, 640);
    EXPECT_EQ(Config::system.height, 500);
    EXPECT_FLOAT_EQ(Config::system.fov, 50.0f);
}

} // namespace
