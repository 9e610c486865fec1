/*
 * Turns small JSON arrays into game objects and checks the tables, physics bodies and error lines
 * that come out. Tests write the files they need into a scratch folder and pass entries through
 * the fixture's load, which hands them to the reader together with a physics world. The reader
 * appends to the fixture's object list and name table, and both carry over from one load to the
 * next within a test, so loops that look at the first object clear the list first. Where a test
 * stands for a level file being read, beginFile and endFile must enclose the load. Error texts are
 * mostly compared in full, so a changed wording in the reader shows up here.
 */
#include "level/ObjectsReader.h"
#include "config/Config.h"
#include "core/Log.h"
#include "level/AnimationReader.h"
#include "level/JsonRead.h"
#include "physics/PhysicsWorld.h"
#include "scene/Animation.h"
#include "scene/GameObject.h"
#include "scene/Model.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"
#include "support/GlContext.h"
#include "support/InstalledLayout.h"
#include "support/TempWorkdir.h"

#include "ParseJson.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// An axis-aligned box model from (-1, 0, -1) to (1, 2, 1) as a Wavefront file.
const std::string kBoxObj = fixturefiles::boxObj({-1, 0, -1}, {1, 2, 1});

// A level being built: the loader's tables, a physics world and a working folder with the box
// model under a name of its own per test (models are cached for the whole run).
class ObjectsReaderTest : public GlTest {
  protected:
    // The box goes under res/models, where the bare model names in the entries are looked up. The
    // world is initialised before an entry with a collision asks it for a body.
    void SetUp() override {
        GlTest::SetUp();
        dir.write("res/models/" + model(), kBoxObj);
        world->init();
    }

    // Gives "box_EveryKeyOfAnEntry.obj" in the first test, for example. It works only while a test
    // is running, since current_test_info() returns null outside one.
    std::string model() const {
        return std::string("box_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".obj";
    }

    // The entries come from the string; "level.json" is merely the name that error texts end with,
    // as in "is not a JSON object in: level.json". Calling it again adds to the same tables.
    void load(const std::string& entries) {
        reader.loadObjects(parse(entries), world, JsonRead("level.json"));
    }

    TempWorkdir dir;
    // Holds objects in the order they were finished: those read from an objects file come before
    // the object of the entry that names the file.
    std::vector<std::shared_ptr<GameObject>> objects;
    // Holds the latest object of each name. Objects without a name have no entry here.
    std::map<std::string, std::shared_ptr<GameObject>> named;
    std::map<std::string, std::shared_ptr<Animation>> animations;
    AnimationReader animationReader{animations};
    // Works on the tables above, so it is declared after them: members are built in the order of
    // their declaration.
    ObjectsReader reader{objects, named, animationReader};
    std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
};

TEST_F(ObjectsReaderTest, EveryKeyOfAnEntry) {
    ConsoleCapture console;
    load(R"([{"name": "crate", "model": ")" + model() + R"(", "collectible": true, "win": true,
              "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
              "ambient": [0.1, 0.2, 0.3], "diffuse": [0.4, 0.5, 0.6], "specular": [0.7, 0.8, 0.9],
              "shininess": 64, "alpha": 0.5, "mass": 3, "restitution": 0.7,
              "impulse": [0, 10, 0], "collision": "box",
              "posanimation": [{"position": [0, 1, 0]}]}])");
    ASSERT_EQ(objects.size(), 1u);
    const GameObject& o = *objects[0];
    EXPECT_EQ(o.mName, "crate");
    // The table and the list share one object, so a change made through either is seen through
    // both.
    EXPECT_EQ(named.at("crate"), objects[0]);
    ASSERT_TRUE(o.mModel);
    EXPECT_TRUE(o.mCollectible);
    EXPECT_TRUE(o.mWin);
    EXPECT_EQ(o.mPosition, glm::vec3(1, 2, 3));
    // Rotations are written in degrees and kept in radians: 90 becomes 1.5707963.
    EXPECT_FLOAT_EQ(o.mRotation.y, 1.5707963f);
    EXPECT_EQ(o.mScale, glm::vec3(2));
    EXPECT_EQ(o.mAmbient, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(o.mDiffuse, glm::vec3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(o.mSpecular, glm::vec3(0.7f, 0.8f, 0.9f));
    // These flags tell a value given in the entry from an initial one. The next test shows that a
    // shininess of the wrong kind leaves its flag unset.
    EXPECT_TRUE(o.mAmbientSet && o.mDiffuseSet && o.mSpecularSet && o.mShininessSet);
    EXPECT_EQ(o.mShininess, 64.0f);
    EXPECT_EQ(o.mAlpha, 0.5f);
    EXPECT_EQ(o.mMass, 3.0f);
    EXPECT_FLOAT_EQ(o.mRestitution, 0.7f);
    EXPECT_TRUE(o.mHasImpulse);
    EXPECT_EQ(o.mImpulse, glm::vec3(0, 10, 0));
    EXPECT_EQ(o.mCollision, "box");
    ASSERT_TRUE(o.mPhysicsObject);
    // The body was made from the object as it was then: placed, turned and scaled; the box
    // centred on the model's bounding-box centre.
    EXPECT_EQ(o.mPhysicsObject->getOrigin(), glm::vec3(1, 3, 3));
    EXPECT_TRUE(o.mPositionAnimation);
    // (The texture store reports the default textures this folder lacks.)
    EXPECT_EQ(console.err().find("Level loader"), std::string::npos) << console.err();
}

TEST_F(ObjectsReaderTest, AbsentAndWrongKindsKeepInitialValues) {
    ConsoleCapture console;
    // There is no conversion between kinds: 1 is not taken for true, nor "true" for a boolean, nor
    // "64" for a number.
    load(R"([{"name": "", "model": "", "collectible": 1, "win": "true", "position": 5,
              "rotation": "90", "scale": [2], "shininess": "64", "alpha": null, "mass": [1],
              "impulse": true, "collision": ""}])");
    const GameObject& o = *objects[0];
    EXPECT_EQ(o.mName, "");
    // An empty name counts as none; otherwise a parent key could find the object under the empty
    // text.
    EXPECT_TRUE(named.empty());
    EXPECT_FALSE(o.mModel);
    EXPECT_FALSE(o.mCollectible);
    EXPECT_FALSE(o.mWin);
    EXPECT_EQ(o.mPosition, glm::vec3(0));
    EXPECT_EQ(o.mRotation, glm::vec3(0));
    // A short array is still accepted as an array, and the elements it lacks become 0 instead of
    // keeping their initial values, so [2] gives (2, 0, 0).
    EXPECT_EQ(o.mScale, glm::vec3(2, 0, 0));
    EXPECT_FALSE(o.mShininessSet);
    EXPECT_EQ(o.mAlpha, 1.0f);
    EXPECT_EQ(o.mMass, 0.0f);
    EXPECT_FALSE(o.mHasImpulse);
    EXPECT_EQ(o.mCollision, "");
    EXPECT_FALSE(o.mPhysicsObject);
    // A value of the wrong kind is passed over without a word, unlike an unknown parent or an
    // entry that is not an object, which are reported.
    EXPECT_EQ(console.err(), "");
}

TEST_F(ObjectsReaderTest, CollisionKindsAreCaseSensitive) {
    struct Case {
        const char* collision;
        bool body;
    };
    const Case cases[] = {{"box", true},  {"sphere", true}, {"convex", true},
                          {"Box", false}, {"mesh", false},  {"BOX", false}};
    for (const Case& c : cases) {
        // Loads append, so without this objects[0] would still be the object of the first case.
        objects.clear();
        load(R"([{"model": ")" + model() + R"(", "collision": ")" + c.collision + R"("}])");
        EXPECT_EQ(objects[0]->mCollision, c.collision);
        // The text of an unknown kind is kept as written, but no body is made for it.
        EXPECT_EQ(bool(objects[0]->mPhysicsObject), c.body) << c.collision;
    }
}

TEST_F(ObjectsReaderTest, ConvexReduceSettingAndKey) {
    struct Case {
        bool setting;
        const char* entry;
        bool reduce;
    };
    // The key can switch reduction off but not on: with the setting false, true still gives false.
    // Among the odd values, 0 and null count as false, while 2, "" and "no" count as true. Setting
    // and key matter only once a collision is given, be it an unknown one such as "other"; the
    // entry without a collision keeps the initial true although both are false.
    const Case cases[] = {
        {true, R"("collision": "convex")", true},
        {true, R"("collision": "convex", "convex-reduce": false)", false},
        {true, R"("collision": "convex", "convex-reduce": 0)", false},
        {true, R"("collision": "convex", "convex-reduce": null)", false},
        {true, R"("collision": "convex", "convex-reduce": 2)", true},
        {true, R"("collision": "convex", "convex-reduce": "")", true},
        {true, R"("collision": "convex", "convex-reduce": "no")", true},
        {false, R"("collision": "convex")", false},
        {false, R"("collision": "convex", "convex-reduce": true)", false},
        {false, R"("convex-reduce": false)", true},
        {false, R"("collision": "other", "convex-reduce": true)", false},
    };
    for (const Case& c : cases) {
        // Must be set before the load, since the value is worked out while the entry is read and
        // is not revisited.
        reader.mConvexReduce = c.setting;
        objects.clear();
        load(R"([{"model": ")" + model() + R"(", )" + c.entry + "}]");
        EXPECT_EQ(objects[0]->mConvexReduce, c.reduce) << c.setting << " " << c.entry;
    }
}

TEST_F(ObjectsReaderTest, NamesAndParents) {
    ConsoleCapture console;
    load(R"([
        {"name": "a", "position": [1, 0, 0]},
        {"name": "a", "position": [2, 0, 0]},
        {"parent": "a"},
        {"parent": "b-in-objects-test"},
        {"name": "b-in-objects-test"},
        {"parent": "b-in-objects-test-later"},
        {"parent": "b-in-objects-test-later"}
    ])");
    ASSERT_EQ(objects.size(), 7u);
    // A repeated name moves to the later object, so "a" means the second entry here, the one at
    // (2, 0, 0).
    EXPECT_EQ(objects[2]->mParent, objects[1]);
    // Parents are looked up while entries are read, so a parent has to come earlier in the array;
    // the entry at index 4 comes too late for the one at index 3.
    EXPECT_FALSE(objects[3]->mParent);
    EXPECT_EQ(named.at("b-in-objects-test"), objects[4]);
    // Two entries name the "-later" parent but one line appears, because this error is written
    // once per text. Log remembers texts across tests, hence the unusual names: a text that
    // another test had already used up would be missing here.
    EXPECT_EQ(console.err(), "Error: Level loader: Unknown parent b-in-objects-test\n"
                             "Error: Level loader: Unknown parent b-in-objects-test-later\n");
}

TEST_F(ObjectsReaderTest, OwnParentIsRefused) {
    ConsoleCapture console;
    load(R"([{"name": "self", "parent": "self", "position": [1, 2, 3]}])");
    EXPECT_FALSE(objects[0]->mParent);
    // The position is summed along the chain of parents, so an object that was its own parent
    // would give a walk without an end.
    EXPECT_EQ(objects[0]->getPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(console.err(),
              "Error: Level loader: \"self\" is named as its own parent in: level.json\n");
}

// A chain of 200 objects, each the parent of the next: every object that would lie more than 64
// parents deep starts a chain of its own, with one error naming it.
TEST_F(ObjectsReaderTest, ParentChainsDeeperThanTheLimitStartAgain) {
    ConsoleCapture console;
    std::string entries = "[";
    for (int i = 0; i < 200; ++i) {
        // For i = 1 this adds: , {"position": [1, 0, 0], "name": "n1", "parent": "n0"}. The first
        // object gets neither the comma nor a parent.
        entries += std::string(i ? ", " : "") + R"({"position": [1, 0, 0], "name": "n)" +
                   std::to_string(i) + "\"" +
                   (i ? R"(, "parent": "n)" + std::to_string(i - 1) + "\"" : std::string()) + "}";
    }
    // An unnamed entry below the deepest object of the first chain.
    load(entries + R"(, {"parent": "n64"}])");
    ASSERT_EQ(objects.size(), 201u);
    // Exactly 64 parents, n0 to n63, are still allowed. Each of the 65 objects in the chain adds 1
    // to x, which gives 65.
    EXPECT_EQ(objects[64]->parentDepth(), 64);
    EXPECT_EQ(objects[64]->getPosition(), glm::vec3(65, 0, 0));
    // A full chain has 65 objects, at depths 0 to 64, so new ones start at 65, 130 and 195, and
    // the object just before each start is as deep as the limit allows.
    for (int restart : {65, 130, 195}) {
        EXPECT_FALSE(objects[restart]->mParent) << restart;
        EXPECT_EQ(objects[restart - 1]->parentDepth(), 64) << restart;
    }
    // The last chain starts at n195, so n199 is its fifth object and x is 5, not 200.
    EXPECT_EQ(objects[199]->getPosition(), glm::vec3(5, 0, 0));
    EXPECT_FALSE(objects[200]->mParent);
    const std::string tail = "parents deep; it is placed without its parent ";
    // Entries are counted from 0, and the name in brackets appears only where there is one: entry
    // 200 is reported by its number alone.
    EXPECT_EQ(console.err(),
              "Error: Level loader: Object entry 65 (\"n65\") would be more than 64 " + tail +
                  "\"n64\" in: level.json\n"
                  "Error: Level loader: Object entry 130 (\"n130\") would be more than 64 " +
                  tail +
                  "\"n129\" in: level.json\n"
                  "Error: Level loader: Object entry 195 (\"n195\") would be more than 64 " +
                  tail +
                  "\"n194\" in: level.json\n"
                  "Error: Level loader: Object entry 200 would be more than 64 " +
                  tail + "\"n64\" in: level.json\n");
}

TEST_F(ObjectsReaderTest, EntriesThatAreNotObjectsAreSkipped) {
    ConsoleCapture console;
    // The four entries in the middle leave no object behind, so the last entry, at index 5 of the
    // array, becomes objects[1].
    load(R"([{"name": "first"}, 5, "text", [], null, {"name": "last"}])");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->mName, "last");
    // The numbers are positions in the JSON array, not in the object list, so they still point to
    // the right entry after others were skipped.
    EXPECT_EQ(console.err(), "Error: Level loader: Object entry 1 is not a JSON object in: "
                             "level.json\n"
                             "Error: Level loader: Object entry 2 is not a JSON object in: "
                             "level.json\n"
                             "Error: Level loader: Object entry 3 is not a JSON object in: "
                             "level.json\n"
                             "Error: Level loader: Object entry 4 is not a JSON object in: "
                             "level.json\n");
}

TEST_F(ObjectsReaderTest, ObjectsFileComesBeforeTheEntryAndIsRelativeToTheWorkingDirectory) {
    ConsoleCapture console;
    dir.write("res/levels/shared.json",
              R"({"objects": [{"name": "inner", "position": [0, 5, 0]}, {"parent": "outer"}]})");
    load(R"([{"object": "res/levels/shared.json", "name": "outer"}, {"parent": "inner"}])");
    // Two objects from the file, then one for each of the two entries.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]->mName, "inner");
    // The including entry's own name is applied after its file was read.
    EXPECT_FALSE(objects[1]->mParent);
    EXPECT_EQ(objects[2]->mName, "outer");
    // Names read from an included file stay known after it ends, so later entries of the including
    // level can use them as parents.
    EXPECT_EQ(objects[3]->mParent, objects[0]);
    EXPECT_EQ(console.err(), "Error: Level loader: Unknown parent outer\n");
}

// The shipped levels include "res/levels/shared/start_terrace.json": an installed game, started
// from any folder, finds it in its data folder, as the portable one finds it in the working folder.
TEST_F(ObjectsReaderTest, InTheInstalledGameObjectsFilesAreFoundInTheDataFolder) {
    InstalledLayout layout(dir.path() / "installed");
    layout.install();
    const std::string data = layout.data().string() + "/";
    // The same relative path exists in the data folder and in the working folder, with different
    // object names inside, so the name that arrives tells which file was read.
    fixturefiles::writeFile(layout.data() / "res/levels/shared/terrace.json",
                            R"({"objects": [{"name": "shipped"}]})");
    fixturefiles::writeFile(layout.data() / "res/levels/level.json", R"({"objects": []})");
    dir.write("res/levels/shared/terrace.json", R"({"objects": [{"name": "working folder"}]})");
    dir.write("elsewhere.json", R"({"objects": [{"name": "absolute"}]})");
    const std::string absolute = (dir.path() / "elsewhere.json").string();

    ConsoleCapture console;
    // Marks the level as being read under its resolved path. The third entry names the same file
    // by its relative path and is refused, which works only if both are resolved before they are
    // compared.
    reader.beginFile(resourcePath(Config::paths.levels + "level.json"));
    load(R"([{"object": "res/levels/shared/terrace.json"}, {"object": "res/levels/missing.json"},
             {"object": "res/levels/level.json"}])");
    reader.endFile();
    load("[{\"object\": \"" + absolute + "\"}]");
    std::vector<std::string> names;
    for (const auto& object : objects) {
        names.push_back(object->mName);
    }
    // Each including entry adds an unnamed object of its own, whether or not its file could be
    // read: one after "shipped", one each for the missing and the refused file, and one after
    // "absolute".
    EXPECT_EQ(names, (std::vector<std::string>{"shipped", "", "", "", "absolute", ""}));
    EXPECT_EQ(console.err(), "Error: Level loader: Could not open objects file: " + data +
                                 "res/levels/missing.json\n"
                                 "Error: Level loader: Objects file is already being read: " +
                                 data + "res/levels/level.json\n");
    // The editor writes back to the file the objects were read from.
    ASSERT_FALSE(reader.mSources.empty());
    // The resolved path is recorded, not the text of the key, and mTexts uses the same path as its
    // key, so a source leads to the text it was read from.
    EXPECT_EQ(reader.mSources[0].file, data + "res/levels/shared/terrace.json");
    EXPECT_EQ(reader.mTexts.count(data + "res/levels/shared/terrace.json"), 1u);
}

// An entry that does nothing but include a file still adds an object, bare and unnamed, after the
// two from the file. Code that counts objects or uses their positions has to allow for it.
TEST_F(ObjectsReaderTest, EntryWithOnlyAnObjectsFile) {
    dir.write("extra.json", R"({"objects": [{"name": "x"}, {"name": "y"}]})");
    load(R"([{"object": "extra.json"}])");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[2]->mName, "");
    EXPECT_FALSE(objects[2]->mModel);
    EXPECT_FALSE(objects[2]->mPhysicsObject);
}

TEST_F(ObjectsReaderTest, ObjectsFileFailures) {
    // This file exists, yet its bare name must fail: object paths are not searched for in the
    // levels folder.
    dir.write("res/levels/only-in-levels.json", R"({"objects": []})");
    dir.write("broken.json", R"({"objects": [)");
    dir.write("noarray.json", R"({"objects": {}})");
    dir.write("array.json", R"([{"objects": []}])");
    struct Case {
        const char* name;
        std::string error;
    };
    // A folder and a file that cannot be read give the same error as a missing one. A file that is
    // read but has the wrong shape gets an error naming what is wrong: no objects array, or a root
    // that is not an object.
    const Case cases[] = {
        {"only-in-levels.json",
         "Error: Level loader: Could not open objects file: only-in-levels.json\n"},
        {"missing.json", "Error: Level loader: Could not open objects file: missing.json\n"},
        {"res/levels", "Error: Level loader: Could not open objects file: res/levels\n"},
        // Files that fail to read are files that cannot be opened, not a reason to stop.
        {"/proc/self/mem", "Error: Level loader: Could not open objects file: /proc/self/mem\n"},
        {"/proc/self/pagemap",
         "Error: Level loader: Could not open objects file: /proc/self/pagemap\n"},
        {"noarray.json", "Error: Level loader: No objects array found in: noarray.json\n"},
        {"array.json", "Error: Level loader: Root is not a JSON object in: array.json\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        objects.clear();
        // The name shows that a failed include costs only the file's objects; the entry's other
        // keys are still applied.
        load(std::string(R"([{"object": ")") + c.name + R"(", "name": "kept"}])");
        ASSERT_EQ(objects.size(), 1u) << c.name;
        EXPECT_EQ(objects[0]->mName, "kept");
        EXPECT_EQ(console.err(), c.error);
    }
    ConsoleCapture console;
    load(R"([{"object": "broken.json"}])");
    // Finding the text at position 0 makes this a test of how the output starts, leaving the
    // parser's further wording open. The file ends after its 13 characters, so the parser stops at
    // column 14.
    EXPECT_EQ(console.err().rfind("Error: Level loader: Failed to load objects file: broken.json\n"
                                  "Error: * Line 1, Column 14\n",
                                  0),
              0u)
        << console.err();
}

TEST_F(ObjectsReaderTest, IncludeCyclesAreRefused) {
    ConsoleCapture console;
    dir.write("self.json", R"({"objects": [{"name": "s"}, {"object": "self.json"}]})");
    dir.write("a.json", R"({"objects": [{"object": "b.json"}, {"name": "a"}]})");
    // The spelling "./a.json" differs from "a.json" on purpose: comparing the plain texts would
    // miss the cycle. The error still shows the path as the entry wrote it.
    dir.write("b.json", R"({"objects": [{"object": "./a.json"}, {"name": "b"}]})");
    load(R"([{"object": "self.json"}, {"object": "a.json"}, {"object": "b.json"}])");
    EXPECT_EQ(console.err(), "Error: Level loader: Objects file is already being read: self.json\n"
                             "Error: Level loader: Objects file is already being read: ./a.json\n"
                             "Error: Level loader: Objects file is already being read: b.json\n");
    // self: s, the refused entry's own object, the entry; a: (b: refused, b) a, entry; b: ...
    std::vector<std::string> names;
    for (const auto& object : objects) {
        names.push_back(object->mName);
    }
    // The list falls into 3, 5 and 5 names, one group per outer entry. For a.json, b.json is read
    // first and gives "" for its refused entry and then "b"; after that come "" for the entry
    // naming b.json, "a", and "" for the outer entry. Reading b.json last mirrors this. It is
    // allowed although both files were read before, because only files still being read are
    // refused.
    EXPECT_EQ(names,
              (std::vector<std::string>{"s", "", "", "", "b", "", "a", "", "", "a", "", "b", ""}));
}

TEST_F(ObjectsReaderTest, TheFileBeingReadCannotIncludeItself) {
    ConsoleCapture console;
    dir.write("res/levels/level.json", R"({"objects": []})");
    // The reader did not open this file itself, so it has to be told. Without the call, the entry
    // would open the level as an ordinary objects file and no error would appear.
    reader.beginFile("res/levels/level.json");
    load(R"([{"object": "res/levels/level.json"}])");
    reader.endFile();
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_EQ(console.err(),
              "Error: Level loader: Objects file is already being read: res/levels/level.json\n");
}

} // namespace

namespace {

// The keys of objects that react to the marble, each alone, and values of the wrong kind or out
// of reach, which leave the object plain.
TEST_F(ObjectsReaderTest, KeysOfObjectsThatReact) {
    using PowerUp = ObjectRole::PowerUp;
    struct Case {
        const char* keys;
        ObjectRole expected;
    };
    // Starts from an untouched role and changes only the named fields, so the comparison also
    // catches a key that alters a field it should leave alone.
    const auto role = [](auto change) {
        ObjectRole r;
        change(r);
        return r;
    };
    // Limits differ by key: a respawn of -1 is ignored while 1e9 is cut to 3600, and a trapdoor
    // accepts 0 but not -2. A teleport of two numbers gets 0 as its third.
    const std::vector<Case> cases = {
        {R"("checkpoint": true)", role([](ObjectRole& r) { r.checkpoint = true; })},
        {R"("checkpoint": 1)", ObjectRole()},
        {R"("powerup": "super-jump", "respawn": 4)", role([](ObjectRole& r) {
             r.powerUp = PowerUp::SuperJump;
             r.respawn = 4.0f;
         })},
        {R"("powerup": "super-speed")",
         role([](ObjectRole& r) { r.powerUp = PowerUp::SuperSpeed; })},
        {R"("powerup": "glide", "respawn": -1)",
         role([](ObjectRole& r) { r.powerUp = PowerUp::Glide; })},
        {R"("powerup": "time-stop", "respawn": 1e9)", role([](ObjectRole& r) {
             r.powerUp = PowerUp::TimeStop;
             r.respawn = 3600.0f;
         })},
        {R"("powerup": "fly")", ObjectRole()},
        {R"("trapdoor": 0)", role([](ObjectRole& r) { r.trapdoor = 0.0f; })},
        {R"("trapdoor": 1.5)", role([](ObjectRole& r) { r.trapdoor = 1.5f; })},
        {R"("trapdoor": -2)", ObjectRole()},
        {R"("trapdoor": "2")", ObjectRole()},
        {R"("teleport": [1, 2])", role([](ObjectRole& r) {
             r.teleports = true;
             r.teleport = glm::vec3(1, 2, 0);
         })},
        {R"("teleport": 5)", ObjectRole()},
        {R"("trigger": "door")", role([](ObjectRole& r) { r.trigger = "door"; })},
        {R"("triggered-by": "door")", role([](ObjectRole& r) {
             r.triggeredBy = "door";
             // An object that names a trigger starts out waiting; an empty name sets neither
             // field.
             r.waiting = true;
         })},
        {R"("triggered-by": "")", ObjectRole()},
    };
    for (const Case& c : cases) {
        // The checks below do not say which case they belong to, so the keys are attached to each
        // failure.
        SCOPED_TRACE(c.keys);
        objects.clear();
        ConsoleCapture console;
        load(std::string("[{") + c.keys + "}]");
        ASSERT_EQ(objects.size(), 1u);
        const ObjectRole& r = objects[0]->mRole;
        // Comparing field by field makes a failure name the field that differs.
        const ObjectRole& e = c.expected;
        EXPECT_EQ(r.checkpoint, e.checkpoint);
        EXPECT_EQ(r.powerUp, e.powerUp);
        EXPECT_EQ(r.respawn, e.respawn);
        EXPECT_EQ(r.trapdoor, e.trapdoor);
        EXPECT_EQ(r.teleports, e.teleports);
        EXPECT_EQ(r.teleport, e.teleport);
        EXPECT_EQ(r.trigger, e.trigger);
        EXPECT_EQ(r.triggeredBy, e.triggeredBy);
        EXPECT_EQ(r.waiting, e.waiting);
        // Only an unknown power-up name is reported; the other values that are refused or cut
        // leave the console empty.
        EXPECT_EQ(console.err(), std::string(c.keys) == R"("powerup": "fly")"
                                     ? "Error: Level loader: Unknown power-up \"fly\" in: "
                                       "level.json\n"
                                     : "");
    }
}

// The marble rolls through a power-up as through a jewel, and is stopped by a checkpoint.
TEST_F(ObjectsReaderTest, PowerUpsHaveNoContactResponse) {
    // Both entries have the same model and collision, so their roles alone can account for a
    // difference between the bodies.
    load(R"([{"model": ")" + model() + R"(", "powerup": "glide", "collision": "box"},
             {"model": ")" +
         model() + R"(", "checkpoint": true, "collision": "box"}])");
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_TRUE(objects[0]->mPhysicsObject && objects[1]->mPhysicsObject);
    // Bullet still detects contacts with such a body but does not push anything away from it, so a
    // touch can be noticed without stopping the marble.
    EXPECT_FALSE(objects[0]->mPhysicsObject->getBody()->hasContactResponse());
    EXPECT_TRUE(objects[1]->mPhysicsObject->getBody()->hasContactResponse());
}

} // namespace
