// Where the names a set's files give lead: inside the set, to a shipped model or texture, or
// nowhere.
#include "config/SetPaths.h"

#include "config/Config.h"
#include "level/LevelCatalog.h"
#include "menu/TitleList.h"
#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using fixturefiles::writeFile;

// Builds a set on disk, makes it the active one, and compares a table of lookups with the paths
// they should give; an empty string means the name is refused.
TEST(SetPaths, NamesStayInsideTheSetOrNameAShippedModelOrTexture) {
    TempWorkdir dir;
    // TempWorkdir resets the settings on entry and again on exit, so this change must come after
    // it and does not outlive the test.
    Config::paths.resource = "shipped/";
    const fs::path set = dir.path() / "myset";
    writeFile(set / "levels.json", "[]");
    writeFile(set / "models/own.obj", "");
    writeFile(set / "models/wood.png", "");
    writeFile(set / "skybox/dusk/front.png", "");
    // This file really exists, so "../../outside.obj" must be refused for where it lies and not
    // for being missing.
    writeFile(dir.path() / "outside.obj", "");
    fs::create_directories(set / "models/deep");
    // A relative link target counts from the link's own folder: from myset/models, two steps up is
    // the temporary folder that holds outside.obj.
    fs::create_symlink("../../outside.obj", set / "models/link.obj");
    // The target is never made. An existence check that follows links would call this name
    // missing, as goal.obj is, yet the table expects an empty answer and not the shipped fallback.
    fs::create_symlink("../../made-later.obj", set / "models/dangling.obj");
    fs::create_symlink("own.obj", set / "models/alias.obj");
    SetPaths::use("myset", set.string());
    // The temporary folder's own path may run through links, so the expected prefix is the
    // resolved one.
    const std::string in = fs::canonical(set).string() + "/";
    EXPECT_EQ(SetPaths::folder(), in);

    struct Case {
        const char* what;
        std::string path;
        std::string expected;
    };
    // The lookups run while this array is being filled, so they all see the set chosen above.
    const Case cases[] = {
        {"level", SetPaths::levelFile("a.json"), in + "a.json"},
        {"level in a folder", SetPaths::levelFile("more/a.json"), in + "more/a.json"},
        {"level climbing out", SetPaths::levelFile("../a.json"), ""},
        {"absolute level", SetPaths::levelFile("/etc/passwd"), ""},
        {"own model", SetPaths::modelFile("own.obj"), in + "models/own.obj"},
        {"link to an own model", SetPaths::modelFile("alias.obj"), in + "models/alias.obj"},
        {"shipped model", SetPaths::modelFile("goal.obj"), "shipped/models/goal.obj"},
        {"model climbing out", SetPaths::modelFile("../../outside.obj"), ""},
        {"model through a link out", SetPaths::modelFile("link.obj"), ""},
        {"model through a link to nothing yet", SetPaths::modelFile("dangling.obj"), ""},
        {"model with a dot part", SetPaths::modelFile("deep/./own.obj"), ""},
        {"objects file", SetPaths::objectsFile("shared/x.json"), in + "shared/x.json"},
        {"objects file climbing out", SetPaths::objectsFile("shared/../../x.json"), ""},
        {"own texture", SetPaths::textureFile(in + "models/", "wood.png"), in + "models/wood.png"},
        {"shipped texture", SetPaths::textureFile(in + "models/", "stone.png"),
         "shipped/textures/stone.png"},
        {"texture climbing out", SetPaths::textureFile(in + "models/", "../../x.png"), ""},
        {"shipped model's texture", SetPaths::textureFile("shipped/models/", "a.png"),
         "shipped/models/a.png"},
        {"own sky", SetPaths::skyFolder("dusk"), in + "skybox/dusk/"},
        {"shipped sky", SetPaths::skyFolder("dawn"), ""},
        {"record key", SetPaths::recordKey("a.json"), "myset/a.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path, c.expected) << c.what;
    }

    // With no set active, names are simply appended to the shipped folders, even one with "..".
    SetPaths::use("", "");
    EXPECT_FALSE(SetPaths::active());
    EXPECT_EQ(SetPaths::levelFile("a.json"), "shipped/levels/a.json");
    EXPECT_EQ(SetPaths::modelFile("../x.obj"), "shipped/models/../x.obj")
        << "the shipped levels name what they always did";
    EXPECT_EQ(SetPaths::recordKey("a.json"), "a.json");
}

// The title lists the best times of the set being played, not those of the shipped levels of the
// same file names.
TEST(SetPaths, TheTitleListsTheRecordsOfTheSetPlayed) {
    TempWorkdir dir;
    writeFile(dir.path() / "myset/levels.json", "[\"a.json\"]");
    LevelCatalog catalog;
    catalog.mLevels.push_back({"a.json", "A", "Mine", 0.0f});
    // The same file name has a different time under each key, so the text shown tells which key
    // was looked up.
    const std::map<std::string, float> records{{"a.json", 1.0f}, {"myset/a.json", 2.0f}};
    TitleList title;
    for (const auto& [set, best] :
         {std::pair<std::string, std::string>{"", "1.00 s"}, {"myset", "2.00 s"}}) {
        // The first pass gives an empty name with a real folder and still expects the shipped
        // record, 1.00 s.
        SetPaths::use(set, (dir.path() / "myset").string());
        title.build(catalog, records);
        // Stops the test here on a wrong count, since the next line indexes row 1.
        ASSERT_EQ(title.mRows.size(), 2u); // the tier's heading, the level
        EXPECT_EQ(title.mRows[1].best, best) << set;
    }
    SetPaths::use("", "");
}
