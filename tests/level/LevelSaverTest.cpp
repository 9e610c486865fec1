/*
 * Loads a level that is spread over two files, changes objects as an editor would, saves, and
 * compares the files with their expected text character by character. The saver must replace just
 * the numbers that changed, write each object back to the file it came from, keep the previous
 * version as a backup and leave everything untouched when one file can't be saved. The fixture
 * loads the level anew for each test, since the saver compares the objects and the files with what
 * was loaded. The last test checks the number formatting that makes a saved value load again as
 * exactly the same float.
 */
#include "level/LevelSaver.h"

#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

const std::string kLevelPath = "res/levels/saver.json";
// This has to be the path that the "object" entry in kLevel names, since the loader reaches the
// file through it.
const std::string kPartsPath = "res/levels/parts.json";

// A level as an author writes one: comments, an included objects file, an animated object.
const std::string kLevel = R"(// Saver test level: comments stay where they are.
{
    "world": {"name": "Saver"},
    "objects": [
        {"object": "res/levels/parts.json"}, // shared parts come first
        {
            "name": "lift",
            "model": "cube.obj",
            "position": [0, 1, 0], // rides up two units
            "posanimation": [{"position": [0, 0, 0], "duration": 1},
                             {"position": [0, 2, 0], "duration": 1}],
            "collision": "box"
        },
        {"name": "ramp", "model": "cube.obj", "rotation": [0, 45, 0], "mass": 0},
        /* never touched */
        {"name": "still", "position": [9.50, 9, 9]}
    ]
}
)";

// The post has no "scale", and its last member is followed by a comment. Scaling it forces the
// saver to add a member and to put the comma before that comment.
const std::string kParts = R"({
    // Parts several levels share.
    "objects": [
        {
            "name": "post",
            "model": "cube.obj",
            "position": [-3, 0, 0] // left of the path
        },
        {"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25]}
    ]
}
)";

const std::string kNoRecords = "Error: Record: No previous records found: records.json\n";

class LevelSaverTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        const std::string cube = fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1});
        for (const char* name : {"marble.obj", "platform_square.obj", "cube.obj"}) {
            dir.write(std::string("res/models/") + name, cube);
        }
        ModelLoader::clear();
        dir.write("res/levels/levels.json", R"(["saver.json"])");
        dir.write(kLevelPath, kLevel);
        dir.write(kPartsPath, kParts);
        camera->setTarget(std::make_shared<Player>());
        loader = std::make_shared<LevelLoader>(camera, camera->getTarget());
        // Comes last, because the load needs the models, the index and both level files in place.
        level = load();
    }
    void TearDown() override {
        // A test that stops early may leave the parts file read-only, so the permission is given
        // back here as well.
        makeWritable();
        ModelLoader::clear();
    }
    // Adds the owner's rights to those the file has. The error_code overload doesn't throw when
    // the file was removed by a test.
    void makeWritable() {
        std::error_code ignored; // the file may be gone
        std::filesystem::permissions(dir.path() / kPartsPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }

    // Reads both files again and swallows the console output, which would otherwise mix with what
    // a test captures from the saver.
    std::shared_ptr<Level> load() {
        ConsoleCapture quiet;
        return loader->loadLevel(0, std::make_shared<Player>());
    }
    // A name that isn't found marks the test as failed but still returns an empty object, so
    // callers can use the result without checking for null.
    static std::shared_ptr<GameObject> named(const Level& level, const std::string& name) {
        for (const auto& object : level.mObjects) {
            if (object->mName == name) {
                return object;
            }
        }
        ADD_FAILURE() << "no object " << name;
        return std::make_shared<GameObject>();
    }
    // Two objects of the level file and one of the objects file changed the editor's way; the
    // lift is halfway through its animation.
    void edit() {
        // The animation runs first, so that the lift's shown position differs from the local one
        // that is set next. The local one is what belongs in the file.
        named(*level, "lift")->update(0.5f, glm::vec3(0.0f));
        named(*level, "lift")->setPosition(glm::vec3(0.0f, 1.5f, -2.25f));
        // The probe turns degrees into the form in which objects store their rotation, so the ramp
        // gets what a file entry of [10, 90, 0] would give.
        GameObject probe;
        probe.setRotationDegrees(10.0f, 90.0f, 0.0f);
        named(*level, "ramp")->setRotation(probe.getLocalRotation());
        named(*level, "post")->setScale(glm::vec3(1.0f, 2.5f, 1.0f));
    }

    TempWorkdir dir;
    std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    std::shared_ptr<LevelLoader> loader;
    std::shared_ptr<Level> level;
    LevelSaver saver;
};

TEST_F(LevelSaverTest, WritesTheChangedTransformsIntoTheirFilesAndNothingElse) {
    edit();
    // Makes sure that the animation does displace the lift. If both positions were equal, saving
    // the wrong one would go unnoticed.
    ASSERT_NE(named(*level, "lift")->getPosition(), named(*level, "lift")->getLocalPosition());
    ConsoleCapture console;
    EXPECT_TRUE(saver.save(*level));
    // Each file is counted by itself: the post went to the parts file, the lift and the ramp to
    // the level file.
    EXPECT_EQ(console.out(),
              "Message: Editor: Saved 1 object to res/levels/parts.json, 2 objects to "
              "res/levels/saver.json (the previous versions are kept as .bak)\n");
    EXPECT_EQ(console.err(), "");

    // Two arrays differ from kLevel, the lift's position and the ramp's rotation, the latter
    // written back in degrees. The keyframes of the animation stay as they were.
    EXPECT_EQ(dir.read(kLevelPath), R"(// Saver test level: comments stay where they are.
{
    "world": {"name": "Saver"},
    "objects": [
        {"object": "res/levels/parts.json"}, // shared parts come first
        {
            "name": "lift",
            "model": "cube.obj",
            "position": [0, 1.5, -2.25], // rides up two units
            "posanimation": [{"position": [0, 0, 0], "duration": 1},
                             {"position": [0, 2, 0], "duration": 1}],
            "collision": "box"
        },
        {"name": "ramp", "model": "cube.obj", "rotation": [10, 90, 0], "mass": 0},
        /* never touched */
        {"name": "still", "position": [9.50, 9, 9]}
    ]
}
)");
    EXPECT_EQ(dir.read(kPartsPath), R"({
    // Parts several levels share.
    "objects": [
        {
            "name": "post",
            "model": "cube.obj",
            "position": [-3, 0, 0], // left of the path
            "scale": [1, 2.5, 1]
        },
        {"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25]}
    ]
}
)");
    EXPECT_EQ(dir.read(kLevelPath + ".bak"), kLevel);
    EXPECT_EQ(dir.read(kPartsPath + ".bak"), kParts);
    // The temporary file used for writing must be gone after a successful save.
    EXPECT_FALSE(dir.exists(kLevelPath + ".tmp"));

    // Loading the level again finds the values the editor left.
    const std::shared_ptr<Level> edited = level;
    level = load();
    for (const char* name : {"lift", "ramp", "post", "fence", "still"}) {
        // Exact equality is intended: the text written for a float has to read back as the same
        // float.
        EXPECT_EQ(named(*level, name)->getLocalPosition(), named(*edited, name)->getLocalPosition())
            << name;
        EXPECT_EQ(named(*level, name)->getLocalRotation(), named(*edited, name)->getLocalRotation())
            << name;
        EXPECT_EQ(named(*level, name)->getLocalScale(), named(*edited, name)->getLocalScale())
            << name;
    }
}

TEST_F(LevelSaverTest, SavesAgainFromWhatItWroteAndKeepsThatAsBackup) {
    edit();
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(saver.save(*level));
    }
    const std::string first = dir.read(kLevelPath);
    // Only z differs from the file's [9.50, 9, 9]. The saver replaces single numbers, so 9.50
    // keeps its spelling in the result and isn't shortened to 9.5.
    named(*level, "still")->setPosition(glm::vec3(9.5f, 9.0f, 8.0f));
    ConsoleCapture console;
    EXPECT_TRUE(saver.save(*level));
    EXPECT_EQ(console.out(), "Message: Editor: Saved 1 object to res/levels/saver.json (the "
                             "previous versions are kept as .bak)\n");
    // The backup holds the version just before this save, which is the result of the first one and
    // no longer the original level.
    EXPECT_EQ(dir.read(kLevelPath + ".bak"), first);
    EXPECT_NE(dir.read(kLevelPath).find(R"({"name": "still", "position": [9.50, 9, 8]})"),
              std::string::npos);

    // Nothing changed since: nothing to write.
    console.clear();
    // A save also renews what the saver compares with, so a second call finds no difference. It
    // returns false, yet the message goes to standard output because this isn't an error.
    EXPECT_FALSE(saver.save(*level));
    EXPECT_EQ(console.out(),
              "Message: Editor: Nothing to save; no object was moved, turned or scaled\n");
}

TEST_F(LevelSaverTest, LinksPlantedAtTheBackupsAndTemporaryNamesAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    dir.write("elsewhere/notes.txt", "someone else's file\n");
    // The target is absolute because a relative one would be resolved from the folder of the link,
    // res/levels.
    const fs::path notes = fs::absolute(dir.path() / "elsewhere/notes.txt");
    // Covers the names the saver may write beside a level file. Opening one of them for writing
    // would follow the link and overwrite the notes.
    for (const std::string& name : {kLevelPath + ".bak", kLevelPath + ".tmp", kPartsPath + ".bak",
                                    kPartsPath + ".bak.tmp", kPartsPath + ".tmp"}) {
        fs::create_symlink(notes, dir.path() / name);
    }
    edit();
    ConsoleCapture console;
    EXPECT_TRUE(saver.save(*level));
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(dir.read("elsewhere/notes.txt"), "someone else's file\n");
    // The backups are files of their own in place of the links.
    for (const std::string& backup : {kLevelPath + ".bak", kPartsPath + ".bak"}) {
        EXPECT_FALSE(fs::is_symlink(dir.path() / backup)) << backup;
    }
    EXPECT_EQ(dir.read(kLevelPath + ".bak"), kLevel);
    EXPECT_EQ(dir.read(kPartsPath + ".bak"), kParts);
    EXPECT_NE(dir.read(kPartsPath).find("\"scale\": [1, 2.5, 1]"), std::string::npos);
}

struct FailureCase {
    const char* label;
    // Brings the disk or the saver into the failing state. It runs after the level is loaded and
    // edited, so the trouble first shows during the save.
    std::function<void(TempWorkdir&, LevelSaver&)> arrange;
    std::string err;
};

// Saving is all or nothing when a file fails the checks made beforehand: a read-only parts file
// also keeps the changes to the level file from being written. When writing itself is stopped,
// each file is reported by itself.
TEST_F(LevelSaverTest, AFileThatCannotBeWrittenLosesNothing) {
    const FailureCase cases[] = {
        {"read-only",
         [](TempWorkdir& dir, LevelSaver&) {
             std::filesystem::permissions(dir.path() / kPartsPath,
                                          std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read);
         },
         "Error: Editor: The file is read-only: res/levels/parts.json; nothing saved\n"},
        {"vanished",
         [](TempWorkdir& dir, LevelSaver&) { std::filesystem::remove(dir.path() / kPartsPath); },
         "Error: Editor: The file is gone: res/levels/parts.json; nothing saved\n"},
        {"changed on disk",
         [](TempWorkdir& dir, LevelSaver&) { dir.write(kLevelPath, kLevel + "// more\n"); },
         "Error: Editor: The file was changed since the level was loaded: res/levels/saver.json; "
         "nothing saved (load the level again to edit the new version)\n"},
        {"write stopped before the rename",
         [](TempWorkdir&, LevelSaver& saver) {
             // The hook runs just before a file is put in place, and returning false stops it
             // there. It applies to both files, hence the two messages.
             saver.mBeforeCommit = [](const std::string&) { return false; };
         },
         "Error: Editor: Could not write res/levels/parts.json; the file is unchanged\n"
         "Error: Editor: Could not write res/levels/saver.json; the file is unchanged\n"},
    };
    for (const FailureCase& c : cases) {
        dir.write(kLevelPath, kLevel);
        dir.write(kPartsPath, kParts);
        level = load();
        edit();
        // The saver is shared by the cases, so a hook from an earlier one has to be removed before
        // the next is arranged.
        saver.mBeforeCommit = nullptr;
        const bool partsThere = c.label != std::string("vanished");
        c.arrange(dir, saver);
        // Read after arranging, because the "changed on disk" case alters this file itself. That
        // foreign change must survive the refused save.
        const std::string levelNow = dir.read(kLevelPath);

        ConsoleCapture console;
        EXPECT_FALSE(saver.save(*level)) << c.label;
        EXPECT_EQ(console.err(), c.err) << c.label;
        EXPECT_EQ(console.out(), "") << c.label;
        EXPECT_EQ(dir.read(kLevelPath), levelNow) << c.label;
        if (partsThere) {
            EXPECT_EQ(dir.read(kPartsPath), kParts) << c.label;
        } else {
            EXPECT_FALSE(dir.exists(kPartsPath)) << c.label;
        }
        // The next round writes the parts file again, which would fail while it is still
        // read-only.
        makeWritable();
    }
}

TEST_F(LevelSaverTest, TheDefaultLevelHasNoFile) {
    // The lambda ends the quiet capture before the one that the checks read from begins.
    const std::shared_ptr<Level> fallback = [&] {
        ConsoleCapture quiet;
        return loader->loadDefaultLevel(std::make_shared<Player>());
    }();
    // The change matters: without one, the save could be refused for having nothing to do and not
    // for lack of a file.
    fallback->mObjects.front()->setPosition(glm::vec3(1.0f));
    ConsoleCapture console;
    EXPECT_FALSE(saver.save(*fallback));
    EXPECT_EQ(console.err(),
              "Error: Editor: The default level has no file to save to; nothing saved\n");
    // The default level carries "default" as its file name, which must not turn into a real file.
    EXPECT_FALSE(dir.exists("default"));
}

TEST(LevelSaverNumbers, AreTheShortestTextsThatReadBackExactly) {
    EXPECT_EQ(LevelSaver::numberText(0.0f), "0");
    // Negative zero is written without its sign, so an object at -0 doesn't get an odd "-0" in its
    // file.
    EXPECT_EQ(LevelSaver::numberText(-0.0f), "0");
    EXPECT_EQ(LevelSaver::numberText(2.5f), "2.5");
    EXPECT_EQ(LevelSaver::numberText(-3.0f), "-3");
    EXPECT_EQ(LevelSaver::numberText(0.1f), "0.1");
    // One third needs eight digits to be told apart from its neighbouring floats; more would be
    // noise in the file.
    EXPECT_EQ(LevelSaver::numberText(1.0f / 3.0f), "0.33333334");
    // Too small for nine decimals: the fewest digits that read back, as a ray's hit near 0 gives.
    EXPECT_EQ(LevelSaver::numberText(1e-12f), "1e-12");
    EXPECT_EQ(LevelSaver::numberText(-3.95018196e-09f), "-3.950182e-09");
    EXPECT_EQ(LevelSaver::numberText(16777216.0f), "16777216");

    GameObject probe;
    // Angles outside one turn are part of the list: 1000 has to come back as 1000 and not be
    // reduced to 280.
    for (const float degrees : {0.0f, 90.0f, -45.0f, 12.5f, 359.9f, 1000.0f}) {
        probe.setRotationDegrees(degrees, 0.0f, 0.0f);
        const float radians = probe.getLocalRotation().x;
        const std::string text = LevelSaver::degreesText(radians);
        // The angle went from degrees to radians and back, and rounding must not show: 12.5 has to
        // come out as 12.5 and not as a long decimal close to it.
        EXPECT_EQ(std::stof(text), degrees) << text;
    }
    // A nudged angle reads back as the very same radians.
    const float nudged = 0.7853982f + 0.008333334f;
    probe.setRotationDegrees(std::stof(LevelSaver::degreesText(nudged)), 0.0f, 0.0f);
    EXPECT_EQ(probe.getLocalRotation().x, nudged);
}

} // namespace
