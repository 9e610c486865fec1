/*
 * Builds levels from small JSON files in a temporary folder and compares the resulting Level, the
 * exact console text and the loader's own counters with what the file should give. The tests share
 * one fixture: it writes the models, imports them, ties a camera to a marble and creates the
 * loader, and a test then writes an index and level files and asks for a level by its zero-based
 * place in the index. Broken input is expected to end in the built-in default level with messages
 * that name the cause, not in a null result. Two tables of cases cover failures and the sections
 * of a level file; the remaining tests follow state across several loads, such as the current
 * index, the settings and names.
 */
#include "level/LevelLoader.h"
#include "config/Config.h"
#include "core/RunPresenter.h"
#include "game/Level.h"
#include "game/Player.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/TextRenderer.h"
#include "scene/Animation.h"
#include "scene/DirectionalLight.h"
#include "scene/Keyframe.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/FifoFeeder.h"
#include "support/FixtureFiles.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// One box of 2 by 1 by 2 units around the origin serves as the shape of each model the fixture
// writes.
const std::string kCubeObj = fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1});

const std::string kIndex = "res/levels/levels.json";
// A level built from its file looks up its record and prints this when the folder has no
// records.json. The default level prints no such line, so the two outcomes can be told apart by
// their last line.
const std::string kNoRecords = "Error: Record: No previous records found: records.json\n";
// This is the last line on standard error whenever a request ends in the default level, after the
// lines that give the cause.
const std::string kDefault = "Error: Level loader: Loading default level\n";
// Expected angles are compared exactly as floats, so kPi / 2 has to give the very same value as
// the loader's own conversion of 90 degrees.
const float kPi = 3.14159265358979f;

// The game's side of a load: a working folder with the models the loader needs, the camera
// following a marble, and the loader.
class LevelLoaderTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        dir.write("res/models/marble.obj", kCubeObj);
        dir.write("res/models/platform_square.obj", kCubeObj);
        dir.write("res/models/cube.obj", kCubeObj);
        // Drops models kept from earlier tests, so that the imports below read the files just
        // written and not a cached model of the same name.
        ModelLoader::clear();
        // Imported here, so that the console of a load shows the loader alone.
        for (const char* name : {"marble.obj", "platform_square.obj", "cube.obj"}) {
            ModelLoader::getModel(name);
        }
        // The camera has to follow a marble for a level's pitch to be applied; the CameraFree case
        // takes this target away again to show the difference.
        camera->setTarget(std::make_shared<Player>());
        loader = std::make_shared<LevelLoader>(camera, camera->getTarget());
    }

    // The stand-in models must not serve other tests under the kit's names.
    void TearDown() override { ModelLoader::clear(); }

    // The loader reads the index again on each load, so a test may rewrite it between two requests
    // and see the new text take effect.
    void index(const std::string& text) { dir.write(kIndex, text); }
    void level(const std::string& name, const std::string& text) {
        dir.write("res/levels/" + name, text);
    }
    // Takes the zero-based place in the index and brings a new marble for each request, so that
    // mass, spawn or settings set on one level's marble can't be mistaken for those of the next.
    std::shared_ptr<Level> load(std::uint32_t number) {
        return loader->loadLevel(number, std::make_shared<Player>());
    }

    // The loader works with relative paths such as res/levels/a.json and finds them in this
    // folder. Being declared first, it is destroyed after the camera and the loader.
    TempWorkdir dir;
    std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    std::shared_ptr<LevelLoader> loader;
};

// Checks the fixed content of the default level: a platform one unit below the origin, with the
// marble as the last object. The ASSERT lines leave this function alone on failure, so a calling
// test still runs its remaining lines.
void expectDefaultLevel(const std::shared_ptr<Level>& level) {
    ASSERT_TRUE(level);
    EXPECT_EQ(level->mName, "default");
    EXPECT_EQ(level->mFile, "default");
    ASSERT_EQ(level->mObjects.size(), 2u);
    EXPECT_EQ(level->mObjects[0]->mPosition, glm::vec3(0, -1, 0));
    EXPECT_TRUE(level->mObjects[0]->mPhysicsObject);
    // The marble is listed among the objects and is the same instance as mPlayer, not a copy. It
    // comes last, as it does in levels read from a file.
    EXPECT_EQ(level->mObjects[1], level->mPlayer);
    EXPECT_EQ(level->mPlayer->mSpawn, glm::vec3(0));
    EXPECT_EQ(level->mPlayer->getPosition(), glm::vec3(0));
}

// The label also becomes the last part of the test's name, so it has to be unique in its table and
// made of letters, digits or underscores.
struct FailureCase {
    const char* label;
    const char* index;     // null: no index file
    const char* levelFile; // written as res/levels/bad.json when not null
    std::string errors;    // expected start of standard error
};

class IndexAndLevelFailures : public LevelLoaderTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IndexAndLevelFailures, EndInTheDefaultLevel) {
    const FailureCase& c = GetParam();
    if (c.index != nullptr) {
        index(c.index);
    }
    if (c.levelFile != nullptr) {
        level("bad.json", c.levelFile);
    }
    // The capture starts after the files are written and before the load, so what it holds comes
    // from the load.
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    expectDefaultLevel(result);
    // Searching backwards from position 0 is a test for a common start. For input that is not JSON
    // the table gives the first lines alone, so the rest of the parser's wording is left open,
    // while the next check fixes how the output ends.
    EXPECT_EQ(console.err().rfind(c.errors, 0), 0u) << console.err();
    EXPECT_EQ(console.err().substr(console.err().size() - kDefault.size()), kDefault);
    EXPECT_EQ(console.out().find("Successfully"), std::string::npos);
    // Nothing of a rejected level may leak out. LevelWithoutObjects asks for a pitch of 30, a name
    // and a spawn point, yet the pitch stays 0 and the default level keeps its own name and spawn.
    EXPECT_EQ(camera->mPitch, 0.0f);
}

// The columns in the parse errors can be counted from the text: the index ["a.json", has 10
// characters and fails at column 11, just past its end, while {"objects": [} fails at its closing
// brace, character 14. An index entry that is an array or object is reported and kept as an empty
// name, so the path that then fails to open is the bare folder res/levels/. An entry "." leads to
// the folder itself and is refused in the same way.
INSTANTIATE_TEST_SUITE_P(
    LevelLoader, IndexAndLevelFailures,
    ::testing::Values(
        FailureCase{"NoIndex", nullptr, nullptr,
                    "Error: Level loader: Could not open level index: " + kIndex + "\n" + kDefault},
        FailureCase{"IndexNotJson", "[\"a.json\",", nullptr,
                    "Error: Level loader: Failed to load level index: " + kIndex +
                        "\nError: * Line 1, Column 11\n"},
        FailureCase{"IndexRootObject", R"({"levels": ["bad.json"]})", nullptr,
                    "Error: Level loader: No levels array found in: " + kIndex + "\n" + kDefault},
        FailureCase{"IndexEmpty", "[]", nullptr,
                    "Error: Level loader: No levels found in index: " + kIndex + "\n" + kDefault},
        FailureCase{"IndexOnlyArraysAndObjects", R"([["bad.json"], {"a": "bad.json"}])", nullptr,
                    "Error: Level loader: Level index entry 0 is not a text in: " + kIndex +
                        "\nError: Level loader: Level index entry 1 is not a text in: " + kIndex +
                        "\nError: Level loader: Could not open level: res/levels/\n" + kDefault},
        FailureCase{"LevelMissing", R"(["missing.json"])", nullptr,
                    "Error: Level loader: Could not open level: res/levels/missing.json\n" +
                        kDefault},
        FailureCase{"LevelNotJson", R"(["bad.json"])", "{\"objects\": [}",
                    "Error: Level loader: Failed to load level: res/levels/bad.json\n"
                    "Error: * Line 1, Column 14\n"},
        FailureCase{"LevelWithoutObjects", R"(["bad.json"])",
                    R"({"world": {"name": "x"}, "player": {"spawn": [1, 2, 3]},
                        "camera": {"pitch": 30}, "objects": ""})",
                    "Error: Level loader: No objects array found in: res/levels/bad.json\n" +
                        kDefault},
        FailureCase{"LevelRootArray", R"(["bad.json"])", R"([{"objects": []}])",
                    "Error: Level loader: Root is not a JSON object in: res/levels/bad.json\n" +
                        kDefault},
        FailureCase{"LevelIsAFolder", R"(["."])", nullptr,
                    "Error: Level loader: Could not open level: res/levels/.\n" + kDefault}),
    [](const auto& info) { return info.param.label; });

// The smallest load that succeeds: two objects in the file, the second with nothing but a name,
// and the marble appended by the loader.
TEST_F(LevelLoaderTest, SuccessfulLoad) {
    index(R"(["a.json"])");
    level("a.json", R"({"objects": [{"model": "cube.obj", "collision": "box"}, {"name": "x"}]})");
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(console.out(), "Message: Level loader: Successfully loaded: res/levels/a.json\n");
    EXPECT_EQ(console.err(), kNoRecords);
    // Without a "world" section the level is named after its index entry, so name and file are the
    // same text here.
    EXPECT_EQ(result->mName, "a.json");
    EXPECT_EQ(result->mFile, "a.json");
    // Two objects from the file and the marble make three.
    ASSERT_EQ(result->mObjects.size(), 3u);
    EXPECT_EQ(result->mObjects.back(), result->mPlayer);
    EXPECT_TRUE(result->mPlayer->mPhysicsObject);
    EXPECT_EQ(result->mPlayer->getPosition(), Config::player.spawn);
    EXPECT_EQ(result->mCamera, camera);
    // A level without a record holds the largest float, not 0, which could pass for a time.
    EXPECT_EQ(result->mRecordTime, std::numeric_limits<float>::max());
    EXPECT_EQ(loader->mCount, 1u);
    // The level keeps its own list: the next request empties the loader's tables only.
    index("[]");
    // The empty index leads to the default level, whose platform and marble are the two objects
    // the loader holds afterwards. The earlier level must still have its three.
    load(0);
    EXPECT_TRUE(loader->mObjects.size() == 2u && result->mObjects.size() == 3u);
}

// A level whose objects file is the process's own memory: reading it fails, which costs that
// file alone.
TEST_F(LevelLoaderTest, AnObjectsFileThatFailsToReadIsOneThatCannotBeOpened) {
    // The level text comes from the source tree, not from the temporary folder. If it could not be
    // read, the level would be empty text and the load would end in the default level, which the
    // name check below would catch.
    std::ifstream hostile(sourceDir() / "tests/fixtures/hostile/level_object_proc_mem.json");
    level("hostile.json", std::string(std::istreambuf_iterator<char>(hostile), {}));
    dir.write("res/models/platform_20x20.obj", kCubeObj);
    index(R"(["hostile.json"])");
    ConsoleCapture console;
    const std::shared_ptr<Level> result = load(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mName, "hostile");
    EXPECT_EQ(result->mObjects.size(), 3u);
    // The message is the one for a file that can't be opened, although /proc/self/mem does open
    // and fails later, when its first bytes are read. The records line after it shows that the
    // level itself was still built from its file.
    EXPECT_EQ(console.err(),
              "Error: Level loader: Could not open objects file: /proc/self/mem\n" + kNoRecords);
}

// Three entries that exist under res/levels but are no regular files: a folder, a named pipe and a
// link to the process's memory. They must be reported like a missing file and not stall or end the
// program.
TEST_F(LevelLoaderTest, LevelFilesThatAreNoFilesGiveTheDefaultLevel) {
    std::filesystem::create_directories(dir.path() / "res/levels/folder.json");
    // The pipe offers a valid level. If the loader read it, the load would succeed, so getting the
    // default level shows that the kind of file decides and not its content.
    const FifoFeeder pipe(dir.path() / "res/levels/pipe.json", R"({"objects": []})");
    // Without the pipe the load would print the same message for a missing file, and the case
    // would pass without having tested anything.
    ASSERT_TRUE(pipe.made());
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / "res/levels/mem.json");
    index(R"(["folder.json", "pipe.json", "mem.json"])");
    for (std::uint32_t number : {0u, 1u, 2u}) {
        ConsoleCapture console;
        expectDefaultLevel(load(number));
        // mLevels holds the index entries in their order, so the requested number also gives the
        // name expected in the message.
        EXPECT_EQ(console.err(), "Error: Level loader: Could not open level: res/levels/" +
                                     loader->mLevels[number] + "\n" + kDefault);
    }
}

// Records are stored under the level's file name, not its display name. The second entry makes
// sure that the matching one is picked; 12.5 has an exact float value, so a plain comparison is
// enough.
TEST_F(LevelLoaderTest, RecordIsLookedUp) {
    index(R"(["a.json"])");
    level("a.json", R"({"objects": []})");
    dir.write("records.json", R"({"a.json": 12.5, "b.json": 3})");
    EXPECT_EQ(load(0)->mRecordTime, 12.5f);
}

// A number in the index is accepted and turned into text: 2 becomes the file res/levels/2, with no
// extension added. Arrays and objects are refused instead, as the table of failures shows.
TEST_F(LevelLoaderTest, NumberAsIndexEntry) {
    index("[2]");
    level("2", R"({"objects": [], "world": {"name": "two"}})");
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    EXPECT_EQ(result->mName, "two");
    EXPECT_EQ(result->mFile, "2");
}

// A number past the end is reported and then taken modulo the count. With three levels, 3 gives 0,
// 7 gives 1, and 4294967295, which is 3 times 1431655765, gives 0 again.
TEST_F(LevelLoaderTest, NumbersBeyondTheEndWrap) {
    index(R"(["a.json", "b.json", "c.json"])");
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        level(name, R"({"objects": []})");
    }
    struct Case {
        std::uint32_t request;
        const char* file;
        std::string errors;
    };
    const Case cases[] = {
        {2, "c.json", ""},
        {3, "a.json",
         "Error: Level loader: Level not found: 3\nError: Level loader: Level loading instead: "
         "0\n"},
        {7, "b.json",
         "Error: Level loader: Level not found: 7\nError: Level loader: Level loading instead: "
         "1\n"},
        {4294967295u, "a.json",
         "Error: Level loader: Level not found: 4294967295\n"
         "Error: Level loader: Level loading instead: 0\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(load(c.request)->mFile, c.file);
        // The whole of standard error is compared, so a number in range, such as 2, must cause no
        // message from the loader.
        EXPECT_EQ(console.err(), c.errors + kNoRecords);
    }
    // From the last level the next one is the first again.
    load(2);
    ConsoleCapture console;
    // The load before left the index at 2, so the next level wraps to 0. From there it goes on to
    // 1, and the reload after that stays at 1.
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mFile, "a.json");
    EXPECT_EQ(loader->mIndex, 0u);
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mFile, "b.json");
    EXPECT_EQ(loader->reloadLevel(std::make_shared<Player>())->mFile, "b.json");
}

// A level built elsewhere (a replay) made the current one: a restart builds it again and the
// next level follows it in the index. One the index does not list is restarted as it is, and
// the index's first level follows it.
TEST_F(LevelLoaderTest, ALevelMadeCurrentIsRestartedAndFollowed) {
    // unlisted.json is written to disk but left out of the index, so the loader can build it by
    // name yet has no place for it in the order of levels.
    index(R"(["a.json", "b.json", "c.json"])");
    for (const char* name : {"a.json", "b.json", "c.json", "unlisted.json"}) {
        level(name, R"({"objects": []})");
    }
    ConsoleCapture console;
    const auto reload = [this] { return loader->reloadLevel(std::make_shared<Player>())->mFile; };
    const auto next = [this] { return loader->nextLevel(std::make_shared<Player>())->mFile; };
    // A first load makes the loader read the index, so that b.json below can be matched to its
    // place, 1.
    load(0);
    loader->setCurrentLevel("b.json");
    // Making a listed level current moves the index along with it. That is why the next level
    // after b.json is c.json and not the one that follows the level loaded before.
    EXPECT_EQ(loader->mIndex, 1u);
    EXPECT_EQ(reload(), "b.json");
    EXPECT_EQ(next(), "c.json");

    loader->setCurrentLevel("unlisted.json");
    // Two restarts in a row show that a restart doesn't itself forget the unlisted level. Moving
    // on does: the next level is the first of the index, and the one after it is b.json as usual.
    EXPECT_EQ(reload(), "unlisted.json");
    EXPECT_EQ(reload(), "unlisted.json");
    EXPECT_EQ(next(), "a.json");
    EXPECT_EQ(next(), "b.json");
    // Starts from the unlisted level once more, this time to leave it by a direct request and not
    // by nextLevel.
    loader->setCurrentLevel("unlisted.json");
    EXPECT_EQ(load(2)->mFile, "c.json");
    EXPECT_EQ(reload(), "c.json") << "a level key leaves the unlisted level";
    // No step here may count as an error for the loader. The missing-records lines do appear, so
    // the search is for the loader's prefix and not for an empty stream.
    EXPECT_EQ(console.err().find("Level loader"), std::string::npos) << console.err();
}

// When level 1 can't be opened the player gets the default level, but the loader still stands at
// 1. A reload therefore tries missing.json again, and the next level is number 2, c.json.
TEST_F(LevelLoaderTest, FailedLevelKeepsItsNumber) {
    index(R"(["a.json", "missing.json", "c.json"])");
    level("a.json", R"({"objects": []})");
    level("c.json", R"({"objects": []})");
    ConsoleCapture console;
    expectDefaultLevel(load(1));
    EXPECT_EQ(loader->mIndex, 1u);
    // Drops the output of the first attempt, so that the comparison below sees the reload alone.
    console.clear();
    expectDefaultLevel(loader->reloadLevel(std::make_shared<Player>()));
    EXPECT_EQ(console.err(),
              "Error: Level loader: Could not open level: res/levels/missing.json\n" + kDefault);
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mFile, "c.json");
}

TEST_F(LevelLoaderTest, EntryThatIsNoTextKeepsItsNumber) {
    // The number keys after a broken entry still reach the levels they name.
    index(R"(["a.json", ["b.json"], "c.json", {"d": 1}, "e.json"])");
    for (const char* name : {"a.json", "c.json", "e.json"}) {
        level(name, R"({"objects": []})");
    }
    ConsoleCapture console;
    EXPECT_EQ(load(2)->mFile, "c.json");
    EXPECT_EQ(load(4)->mFile, "e.json");
    // The count includes the two broken entries, which keeps requests up to 4 in range.
    EXPECT_EQ(loader->mCount, 5u);
    for (std::uint32_t broken : {1u, 3u}) {
        console.clear();
        expectDefaultLevel(load(broken));
        // Both broken entries are reported whichever one was asked for, because the whole index is
        // read on each load. The last path is the bare folder, since a broken entry has an empty
        // name.
        EXPECT_EQ(console.err(),
                  "Error: Level loader: Level index entry 1 is not a text in: " + kIndex +
                      "\nError: Level loader: Level index entry 3 is not a text in: " + kIndex +
                      "\nError: Level loader: Could not open level: res/levels/\n" + kDefault);
        EXPECT_EQ(loader->mIndex, broken);
    }
    // The loop ended on the broken entry 3, so the next level is 4.
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mFile, "e.json");
}

// After an index that can't be parsed the loader keeps the count of the last good one and accepts
// the requested number. Once the index is readable again, the level order can go on from there.
TEST_F(LevelLoaderTest, UnreadableIndexKeepsTheCount) {
    index(R"(["a.json", "b.json"])");
    level("a.json", R"({"objects": []})");
    ConsoleCapture console;
    load(0);
    EXPECT_EQ(loader->mCount, 2u);
    index("not json");
    load(1);
    EXPECT_EQ(loader->mCount, 2u);
    EXPECT_EQ(loader->mIndex, 1u);
}

// No index is written, so both loads give the default level. Both results are kept alive while
// they are compared, so different addresses do mean different objects.
TEST_F(LevelLoaderTest, SecondDefaultLevelIsIndependent) {
    ConsoleCapture console;
    std::shared_ptr<Level> first = load(0);
    std::shared_ptr<Level> second = load(0);
    expectDefaultLevel(second);
    EXPECT_NE(first->mObjects[0], second->mObjects[0]);
    EXPECT_NE(first->mPhysicsWorld, second->mPhysicsWorld);
    // Sharing stops at the model: both platforms point to the same one, while objects and physics
    // worlds belong to their own level.
    EXPECT_EQ(first->mObjects[0]->mModel, second->mObjects[0]->mModel);
}

// Level a.json defines an object name and an animation name, and b.json refers to both. Names hold
// for a single load, so b.json must get errors and empty links instead of pointers into the level
// before.
TEST_F(LevelLoaderTest, NamesDoNotCarryOverToTheNextLevel) {
    index(R"(["a.json", "b.json"])");
    level("a.json", R"({"objects": [{"name": "carried-name",
        "posanimation": [{"position": [1, 0, 0]}], "posaniname": "carried-animation"}]})");
    level("b.json", R"({"objects": [{"parent": "carried-name", "posanimation":
        "carried-animation"}]})");
    ConsoleCapture console;
    load(0);
    // The first load's messages are dropped, as the exact comparison below is about b.json.
    console.clear();
    std::shared_ptr<Level> b = load(1);
    EXPECT_FALSE(b->mObjects[0]->mParent);
    EXPECT_FALSE(b->mObjects[0]->mPositionAnimation);
    EXPECT_EQ(console.err(), "Error: Level loader: Unknown parent carried-name\n"
                             "Error: Level loader: Unknown animation: carried-animation\n" +
                                 kNoRecords);
}

// An object entry may pull in a file of further objects by its path from the working folder. When
// that file is the one being read, the inclusion is refused, which prevents endless recursion, and
// the entry itself is kept: one object and the marble make two.
TEST_F(LevelLoaderTest, LevelFileCannotIncludeItself) {
    index(R"(["a.json"])");
    level("a.json", R"({"objects": [{"object": "res/levels/a.json", "name": "only"}]})");
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    ASSERT_EQ(result->mObjects.size(), 2u);
    EXPECT_EQ(console.err(),
              "Error: Level loader: Objects file is already being read: res/levels/a.json\n" +
                  kNoRecords);
}

// The level file's sections: each case writes one level and checks what it set.
struct SectionCase {
    const char* label;
    const char* members; // members of the level file besides "objects"
    bool follow;         // the camera follows the marble
    std::string errors;
    // A plain function pointer, so the lambdas in the table can't capture anything and have to
    // work from the level and camera they are given.
    void (*check)(const Level&, const Camera&);
};

class Sections : public LevelLoaderTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(Sections, Apply) {
    const SectionCase& c = GetParam();
    index(R"(["s.json"])");
    // The comma is added when there are members to follow it: an empty text gives {"objects": []},
    // while "world": 5 gives {"objects": [], "world": 5}. The "objects" array is needed in each
    // case, since a level without one is rejected as a whole.
    level("s.json", std::string("{\"objects\": []") + (*c.members ? ", " : "") + c.members + "}");
    if (!c.follow) {
        // Done before the load, because the loader looks at the camera's target while it applies
        // the pitch.
        camera->setTarget(nullptr);
    }
    // A starting value that no case asks for, so a pitch still at 0.25 afterwards means that the
    // section was ignored.
    camera->mPitch = 0.25f;
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mFile, "s.json");
    // Compared in full: a case with an empty error text demands that the loader ignores a value
    // silently, apart from the missing record.
    EXPECT_EQ(console.err(), c.errors + kNoRecords);
    c.check(*result, *camera);
}

// Reads the value kept by the physics wrapper. Whether it also arrives in the Bullet world is
// checked by GravityReachesTheSimulation.
glm::vec3 gravityOf(const Level& level) {
    return level.mPhysicsWorld->mGravity;
}

// A level has its light even without a "world" section; at() would throw if the list were empty.
// The result is null when the light isn't animated.
std::shared_ptr<Animation> lightAnimation(const Level& level) {
    return level.mLights.at(0)->getAnimation();
}

// The loader treats bad sections in three ways, and the cases keep them apart. An empty string in
// place of a section counts as no section, and some values of the wrong kind keep their default
// without a word. Others are reported and dropped, such as a "world" that is a number. Marble
// values outside their range are reported and moved to the nearest limit. The camera's pitch is
// clamped silently to the camera's own limits, so -100 and 100 degrees end at mPitchMin and
// mPitchMax.
INSTANTIATE_TEST_SUITE_P(
    LevelLoader, Sections,
    ::testing::Values(
        SectionCase{"NoSections", "", true, "",
                    [](const Level& l, const Camera& c) {
                        EXPECT_EQ(l.mName, "s.json");
                        EXPECT_EQ(gravityOf(l), glm::vec3(0, -10, 0));
                        EXPECT_FALSE(lightAnimation(l));
                        EXPECT_EQ(l.mPlayer->mSpawn, Config::player.spawn);
                        EXPECT_EQ(l.mPlayer->mYaw, 0.0f);
                        EXPECT_EQ(l.mPlayer->mMass, Config::player.mass);
                        EXPECT_EQ(c.mPitch, 0.25f);
                    }},
        SectionCase{"WorldValues",
                    R"("world": {"name": "Named", "gravity": [0, -20],
                                 "light-animation": [0, 90, 0]})",
                    true, "",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mName, "Named");
                        // The file gives two numbers, [0, -20], and the third component comes out
                        // as 0.
                        EXPECT_EQ(gravityOf(l), glm::vec3(0, -20, 0));
                        std::shared_ptr<Animation> a = lightAnimation(l);
                        ASSERT_TRUE(a);
                        ASSERT_EQ(a->mKeyframes.size(), 1u);
                        // The file gives one rotation in degrees, and it becomes a single keyframe
                        // in radians that lasts one second.
                        EXPECT_EQ(a->mKeyframes[0]->mValue, glm::vec3(0, kPi / 2, 0));
                        EXPECT_EQ(a->mKeyframes[0]->mDuration, 1.0f);
                    }},
        SectionCase{"WorldEmptyString", R"("world": "")", true, "",
                    [](const Level& l, const Camera&) { EXPECT_EQ(l.mName, "s.json"); }},
        SectionCase{"WorldWrongKinds",
                    R"("world": {"name": "", "gravity": 9.81, "light-animation": "sun"})", true, "",
                    [](const Level& l, const Camera&) {
                        // An empty name counts as none, so the file name is used. Gravity has to
                        // be an array, so the plain 9.81 changes nothing.
                        EXPECT_EQ(l.mName, "s.json");
                        EXPECT_EQ(gravityOf(l), glm::vec3(0, -10, 0));
                        EXPECT_FALSE(lightAnimation(l));
                    }},
        SectionCase{"WorldSkyAndLight", R"("world": {"sky": "dusk", "light": [1, 0.5]})", true, "",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mSky, "dusk");
                        // A colour with two numbers is filled up with 0, which gives (1, 0.5, 0).
                        EXPECT_EQ(l.mLights.at(0)->getColor(), glm::vec3(1, 0.5f, 0));
                    }},
        SectionCase{"WorldSkyOutsideItsFolder", R"("world": {"sky": "../../x", "light": "red"})",
                    true,
                    "Error: Level loader: \"sky\" is not the name of a sky in: "
                    "res/levels/s.json\n",
                    [](const Level& l, const Camera&) {
                        // A sky is a plain name, so one that would lead out of its folder is
                        // reported and leaves the level without a sky. The light given as text is
                        // passed over silently and keeps the configured colour.
                        EXPECT_EQ(l.mSky, "");
                        EXPECT_EQ(l.mLights.at(0)->getColor(), Config::system.lightValues);
                    }},
        SectionCase{"WorldNumberName", R"("world": {"name": 5})", true, "",
                    [](const Level& l, const Camera&) { EXPECT_EQ(l.mName, "5"); }},
        SectionCase{"WorldNotAnObject", R"("world": 5)", true,
                    "Error: Level loader: \"world\" is not a JSON object in: "
                    "res/levels/s.json\n",
                    [](const Level& l, const Camera&) { EXPECT_EQ(l.mName, "s.json"); }},
        SectionCase{"WorldNameNotText", R"("world": {"name": ["x"], "gravity": [0, "1", 0]})", true,
                    "Error: Level loader: \"name\" is not a text in: res/levels/s.json\n"
                    "Error: Level loader: \"gravity\" holds an element that is not a number in: "
                    "res/levels/s.json\n",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mName, "s.json");
                        // One element that is not a number discards the whole vector. The default
                        // stays, and the two valid zeros are not used.
                        EXPECT_EQ(gravityOf(l), glm::vec3(0, -10, 0));
                    }},
        SectionCase{
            "PlayerValues",
            R"("player": {"spawn": [1, 2, 3], "yaw": 90, "mass": 4, "acceleration": 30,
                                  "jump": [0, 7, 0], "jumpcooldown": 0.25})",
            true, "",
            [](const Level& l, const Camera&) {
                EXPECT_EQ(l.mPlayer->mSpawn, glm::vec3(1, 2, 3));
                EXPECT_EQ(l.mPlayer->getPosition(), glm::vec3(1, 2, 3));
                EXPECT_EQ(l.mPlayer->mYaw, kPi / 2);
                EXPECT_EQ(l.mPlayer->mMass, 4.0f);
                // The tuning is held twice, by the level and by its marble, and both copies have
                // to agree after the load.
                const PlayerSettings* const copies[] = {&l.mSettings.player, &l.mPlayer->mSettings};
                for (const PlayerSettings* s : copies) {
                    EXPECT_EQ(s->acceleration, 30.0f);
                    EXPECT_EQ(s->jumpImpulse, glm::vec3(0, 7, 0));
                    EXPECT_EQ(s->jumpCooldown, 0.25f);
                }
                // The level's copy changes, not the process-wide settings.
                EXPECT_EQ(Config::player.acceleration, 15.0f);
                EXPECT_EQ(Config::player.jumpImpulse, glm::vec3(0, 5, 0));
                EXPECT_EQ(Config::player.jumpCooldown, 0.5f);
            }},
        SectionCase{"PlayerWrongKinds",
                    R"("player": {"spawn": "here", "yaw": "90", "mass": true,
                                  "acceleration": "30", "jump": true, "jumpcooldown": [1]})",
                    true, "",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mPlayer->mSpawn, Config::player.spawn);
                        // Texts that look like numbers aren't converted here: "90" leaves the yaw
                        // at 0. The level's name works the other way round and does accept the
                        // number 5.
                        EXPECT_EQ(l.mPlayer->mYaw, 0.0f);
                        EXPECT_EQ(l.mPlayer->mMass, Config::player.mass);
                        EXPECT_EQ(l.mSettings.player.acceleration, 15.0f);
                        EXPECT_EQ(l.mSettings.player.jumpImpulse, glm::vec3(0, 5, 0));
                        EXPECT_EQ(l.mSettings.player.jumpCooldown, 0.5f);
                    }},
        // A level's marble values are held to the ranges of the settings they replace: a run on
        // the level is recorded with them, and a replay outside those ranges is refused.
        SectionCase{"PlayerValuesOutOfRange",
                    R"("player": {"mass": -4, "acceleration": 1e9, "jump": [0, -5000, 1e30],
                                  "jumpcooldown": -1})",
                    true,
                    "Error: Level loader: player mass must be from 0.01 to 1000, using 0.01 in: "
                    "res/levels/s.json\n"
                    "Error: Level loader: player acceleration must be from 0 to 1000, using 1000 "
                    "in: res/levels/s.json\n"
                    "Error: Level loader: player jump must be from -1000 to 1000, using -1000 in: "
                    "res/levels/s.json\n"
                    "Error: Level loader: player jump must be from -1000 to 1000, using 1000 in: "
                    "res/levels/s.json\n"
                    "Error: Level loader: player jumpcooldown must be from 0 to 60, using 0 in: "
                    "res/levels/s.json\n",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mPlayer->mMass, 0.01f);
                        EXPECT_EQ(l.mSettings.player.acceleration, 1000.0f);
                        // A vector is limited component by component, with a message for each one
                        // that was out of range: [0, -5000, 1e30] becomes (0, -1000, 1000).
                        EXPECT_EQ(l.mSettings.player.jumpImpulse, glm::vec3(0, -1000, 1000));
                        EXPECT_EQ(l.mSettings.player.jumpCooldown, 0.0f);
                    }},
        SectionCase{"PlayerNotAnObject", R"("player": [1])", true,
                    "Error: Level loader: \"player\" is not a JSON object in: "
                    "res/levels/s.json\n",
                    [](const Level& l, const Camera&) {
                        EXPECT_EQ(l.mPlayer->mSpawn, Config::player.spawn);
                    }},
        SectionCase{"CameraPitch", R"("camera": {"pitch": 30})", true, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, kPi / 6); }},
        SectionCase{"CameraPitchClampedLow", R"("camera": {"pitch": -100})", true, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, c.mPitchMin); }},
        SectionCase{"CameraPitchClampedHigh", R"("camera": {"pitch": 100})", true, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, c.mPitchMax); }},
        SectionCase{"CameraFree", R"("camera": {"pitch": 30})", false, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, 0.25f); }},
        SectionCase{"CameraPitchText", R"("camera": {"pitch": "30"})", true, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, 0.25f); }},
        SectionCase{"CameraEmptyString", R"("camera": "")", true, "",
                    [](const Level&, const Camera& c) { EXPECT_EQ(c.mPitch, 0.25f); }}),
    [](const auto& info) { return info.param.label; });

// Follows the settings through a series of loads. Each build starts from a base, either Config's
// present values or the settings handed in, and puts the level's own "player" values on top,
// without writing them back to the base.
TEST_F(LevelLoaderTest, PlayerSettingsHoldForTheirLevelOnly) {
    index(R"(["a.json", "b.json", "c.json", "missing.json"])");
    level("a.json", R"({"objects": [], "player": {"acceleration": 30, "jump": [0, 8, 0]}})");
    level("b.json", R"({"objects": [], "player": {"mass": 3}})");
    level("c.json", R"({"objects": [], "player": {"acceleration": 20, "jumpcooldown": 0.25}})");
    ConsoleCapture console;
    EXPECT_EQ(load(0)->mSettings.player.acceleration, 30.0f);
    // The next level starts from the settings' own values again.
    std::shared_ptr<Level> b = loader->nextLevel(std::make_shared<Player>());
    EXPECT_EQ(b->mSettings.player.acceleration, 15.0f);
    EXPECT_EQ(b->mSettings.player.jumpImpulse, glm::vec3(0, 5, 0));
    EXPECT_EQ(b->mPlayer->mMass, 3.0f);
    std::shared_ptr<Level> c = loader->nextLevel(std::make_shared<Player>());
    EXPECT_EQ(c->mSettings.player.acceleration, 20.0f);
    // The jump of a.json was (0, 8, 0). Finding 5 two levels later shows that c.json was built on
    // the configured values and not on those of an earlier level.
    EXPECT_EQ(c->mSettings.player.jumpImpulse, glm::vec3(0, 5, 0));
    EXPECT_EQ(c->mSettings.player.jumpCooldown, 0.25f);
    // The default level in place of a missing file starts from them too.
    std::shared_ptr<Level> fallback = loader->nextLevel(std::make_shared<Player>());
    EXPECT_EQ(fallback->mSettings.player.acceleration, 15.0f);
    EXPECT_EQ(fallback->mPlayer->mSettings.jumpCooldown, 0.5f);
    // A restart of a tuned level keeps its tuning; a value set since (a settings reload) holds
    // for the next level.
    loader->loadLevel(0, std::make_shared<Player>());
    // The reload builds a.json from its file again, so its own 30 returns although other levels
    // were played in between.
    EXPECT_EQ(loader->reloadLevel(std::make_shared<Player>())->mSettings.player.acceleration,
              30.0f);
    // Changes the process-wide value itself. The next level, b.json, sets no acceleration and so
    // has to show 12 instead of the earlier 15.
    Config::player.acceleration = 12.0f;
    b = loader->nextLevel(std::make_shared<Player>());
    EXPECT_EQ(b->mSettings.player.acceleration, 12.0f);
    EXPECT_EQ(b->mSettings.player.jumpImpulse, glm::vec3(0, 5, 0));
    // A new marble takes its mass from the settings again.
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mPlayer->mMass, Config::player.mass);
    // The settings handed in are where a build starts from, whatever the process-wide ones say.
    SimulationSettings recorded = SimulationSettings::current();
    // These values differ from both Config and b.json, so the checks below can tell which source
    // won: 40 against Config's 12, and a mass of 2 against the level's 3.
    recorded.player.acceleration = 40.0f;
    recorded.player.mass = 2.0f;
    recorded.physicsSubsteps = 3;
    std::shared_ptr<Level> given =
        loader->loadLevel(1, std::make_shared<Player>(), LevelLoader::Records::Reread, recorded);
    // The level's settings compare equal to those handed in, even though b.json has a mass of its
    // own: that mass goes to the marble.
    EXPECT_EQ(given->mSettings, recorded);
    EXPECT_EQ(given->mPlayer->mSettings.acceleration, 40.0f);
    EXPECT_EQ(given->mPlayer->mMass, 3.0f); // the level's own mass wins
    // The 3 substeps come back from a step of one second, which shows that the setting reaches the
    // physics world and isn't merely stored with the level.
    EXPECT_EQ(given->getPhysicsWorld()->step(1.0f), 3);
    EXPECT_EQ(Config::player.acceleration, 12.0f);
}

TEST_F(LevelLoaderTest, TheOverlayShowsTheLevelsNumberInTheIndex) {
    index(R"(["a.json", "b.json"])");
    level("a.json", R"({"objects": [], "world": {"name": "First"}})");
    level("b.json", R"({"objects": []})");
    ConsoleCapture console;
    RunPresenter presenter; // the game's, which shows the levels it is given
    // The loader tells its listener about the level it has built, and the presenter turns that
    // into the overlay's text.
    loader->mListener = &presenter;
    // The built-in settings show the name alone.
    load(0);
    // A reference to the renderer's own table, so the checks after later loads see the new texts
    // without fetching it again.
    const auto& lines = TextRenderer::instance().mTexts;
    EXPECT_EQ(lines.at("levelName").text, "Level: First");
    Config::system.extendedHud = true;
    load(0);
    // The place in the index counts from 0, while the number on screen counts from 1.
    EXPECT_EQ(lines.at("levelName").text, "Level 1: First");
    EXPECT_EQ(loader->nextLevel(std::make_shared<Player>())->mNumber, 2u);
    EXPECT_EQ(lines.at("levelName").text, "Level 2: b.json");
    // A level played from its file alone (a replay) has no number.
    loader->loadLevelFile("a.json", std::make_shared<Player>());
    // The extended overlay is still on and a.json is listed in the index, yet no number is shown:
    // loading by file name doesn't look for one.
    EXPECT_EQ(lines.at("levelName").text, "Level: First");
    // The loader belongs to the fixture and outlives the local presenter, so the pointer must be
    // cleared before the presenter is destroyed at the end of this test.
    loader->mListener = nullptr;
}

// The other gravity checks read the wrapper's field; this one asks the Bullet world. The values
// differ in y and z, so swapped components would show.
TEST_F(LevelLoaderTest, GravityReachesTheSimulation) {
    index(R"(["a.json"])");
    level("a.json", R"({"objects": [], "world": {"gravity": [0, -3, 1]}})");
    ConsoleCapture console;
    std::shared_ptr<Level> result = load(0);
    // The next line goes through this pointer, so a missing world has to stop the test here.
    ASSERT_TRUE(result->mPhysicsWorld->getWorld());
    const btVector3 gravity = result->mPhysicsWorld->getWorld()->getGravity();
    EXPECT_EQ(glm::vec3(gravity.x(), gravity.y(), gravity.z()), glm::vec3(0, -3, 1));
}

} // namespace
