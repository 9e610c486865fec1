// The player's own settings file, as the options screen keeps it: only the keys that differ from
// the shipped file and the built-in defaults are written, the file's other members stay, and the
// next start reads them back over the shipped file, in the portable and the installed layout.
#include "config/Config.h"
#include "config/GamePaths.h"
#include "support/ConsoleCapture.h"
#include "support/InstalledLayout.h"
#include "support/TempWorkdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Sections given, lists empty: the load says nothing of its own.
const std::string kShipped = R"({
    "paths": {}, "system": {"width": 1024, "height": 768, "target-fps": 30},
    "joystick": {}, "player": {}, "audio": {"volume-music": 0.6},
    "controls": {"jump": ["Space", "RControl"]}, "sounds": [], "music": []
})";

Json::Value parse(const std::string& text) {
    Json::Value root;
    std::istringstream stream(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &root, &errors)) << text;
    return root;
}

class PlayerSettingsTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        installed = GetParam();
        if (installed) {
            layout.shipConfig(kShipped);
            layout.install();
        } else {
            dir.write("config.json", kShipped);
            GamePaths::use(GamePaths());
        }
        file = GamePaths::current().userConfig();
        load();
    }
    void load() {
        Config::reset();
        console.clear();
        Config::load(nullptr);
    }
    std::string read() const {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempWorkdir dir;
    InstalledLayout layout{dir.path()};
    ConsoleCapture console;
    bool installed = false;
    std::string file;
};

TEST_P(PlayerSettingsTest, OnlyChangedKeysAreWrittenAndTheNextStartReadsThemBack) {
    EXPECT_EQ(file, installed ? layout.userConfigFile().string() : "config.player.json");
    // Nothing changed: no file is made.
    std::string problem;
    ASSERT_TRUE(Config::savePlayerSettings({"system.width", "system.target-fps"}, problem));
    EXPECT_FALSE(fs::exists(file));

    Config::system.width = 800;          // differs from the shipped 1024
    Config::system.height = 768;         // as shipped
    Config::system.invertLook = true;    // differs from the built-in default
    Config::audio.volumeMusic = 0.6f;    // as shipped
    Config::controls.jump.names = {"J"}; // differs from the shipped keys
    Config::joystick.buttonsJump = {2};  // differs from the built-in list
    Config::system.fov = 90.0f;          // changed, but not among the keys given
    ASSERT_TRUE(
        Config::savePlayerSettings({"system.width", "system.height", "system.invert-look",
                                    "audio.volume-music", "controls.jump", "joystick.buttons-jump"},
                                   problem))
        << problem;
    EXPECT_EQ(parse(read()), parse(R"({"system": {"width": 800, "invert-look": true},
                                       "controls": {"jump": "J"},
                                       "joystick": {"buttons-jump": [2]}})"));

    // The player's own members stay; a key set back to the shipped value leaves the file.
    const std::string mine = R"({"system": {"width": 800, "fov": 80}, "player": {"mass": 2},
                                 "controls": {"jump": "J"}})";
    std::ofstream(file) << mine;
    load();
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(Config::system.width, 800);
    EXPECT_EQ(Config::system.height, 768);
    EXPECT_EQ(Config::system.fov, 80.0f);
    EXPECT_EQ(Config::controls.jump.names, std::vector<std::string>{"J"});
    EXPECT_EQ(Config::controls.jump.file, file) << "its messages name the player's file";
    Config::system.width = 1024;
    ASSERT_TRUE(Config::savePlayerSettings({"system.width"}, problem));
    EXPECT_EQ(parse(read()), parse(R"({"system": {"fov": 80}, "player": {"mass": 2},
                                       "controls": {"jump": "J"}})"));
    EXPECT_EQ(console.err(), "");
}

TEST_P(PlayerSettingsTest, BadValuesInThePlayersFileGiveTheUsualMessagesNamingIt) {
    std::error_code error;
    fs::create_directories(fs::path(file).parent_path(), error);
    std::ofstream(file) << R"({"system": {"invert-look": "yes", "render-scale": 7},
                               "audio": {"mute": [1]}, "controls": {"jump": 5, "back": []}})";
    load();
    // Key by key in the order of the settings, then the ranges.
    EXPECT_EQ(console.err(), "Error: Config: Invalid value for system.invert-look in: " + file +
                                 "\nError: Config: Invalid value for audio.mute in: " + file +
                                 "\nError: Config: Invalid value for controls.back in: " + file +
                                 "\nError: Config: Invalid value for controls.jump in: " + file +
                                 "\nError: Config: system.render-scale must be from 0.25 to 1, "
                                 "using 1 in: " +
                                 file + "\n");
    EXPECT_FALSE(Config::system.invertLook);
    EXPECT_EQ(Config::system.width, 1024) << "the rest still applies";
    EXPECT_TRUE(Config::controls.jump.names.size() == 2) << "the shipped keys stay";
}

TEST_P(PlayerSettingsTest, AFileThatIsNoSettingsIsKeptAsideNotLost) {
    std::error_code error;
    fs::create_directories(fs::path(file).parent_path(), error);
    std::ofstream(file) << "{\"system\": {\"width\": 800,";
    load();
    console.clear();
    Config::system.invertLook = true;
    std::string problem;
    ASSERT_TRUE(Config::savePlayerSettings({"system.invert-look"}, problem));
    EXPECT_EQ(console.err(), "Error: Config: The player's settings " + file +
                                 " could not be read as settings; it is kept as " + file +
                                 ".bad\n");
    std::ifstream aside(file + ".bad");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "{\"system\": {\"width\": 800,");
    EXPECT_EQ(parse(read()), parse(R"({"system": {"invert-look": true}})"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlayerSettingsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Installed" : "Portable";
                         });

} // namespace
