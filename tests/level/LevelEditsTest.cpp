// The editor's additions, removals, duplicates and flag changes: made in the running level,
// undone and redone in place, and written into the files they belong to.

#include "config/SetPaths.h"
#include "game/Level.h"
#include "game/Player.h"
#include "input/Editor.h"
#include "input/EditorPalette.h"
#include "input/KeyLatch.h"
#include "input/ScriptedInputDevice.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Relative to the working folder the fixture sets up. The same strings name the file on disk,
// appear as the "object" reference inside the level text and show up in the expected console
// messages, so changing one means changing the others.
const std::string kLevelPath = "res/levels/edits.json";
const std::string kPartsPath = "res/levels/parts.json";

// Comments, uneven line breaks and entries on one or several lines are there on purpose: the saved
// file is compared with the expected text character by character, so what a save does to the
// layout around an edit shows at once.
const std::string kLevel = R"(// Edits test level.
{
    "objects": [
        {"object": "res/levels/parts.json"}, // shared parts first
        {"name": "pad", "model": "cube.obj", "position": [0, -0.5, 8], "collision": "box"},
        {
            "name": "lift",
            "model": "cube.obj",
            "position": [4, 1, 0], // rides up
            "posanimation": [{"position": [0, 0, 0], "duration": 1},
                             {"position": [0, 2, 0], "duration": 1}],
            "collision": "box"
        },
        /* the last one */
        {"name": "gem", "model": "cube.obj", "position": [-4, 1, 0], "collectible": true,
         "collision": "box"}
    ]
}
)";

// The post carries its own trailing comment, to show what goes with a removed entry. The fence has
// no "position", so a move has to add that key rather than rewrite it.
const std::string kParts = R"({
    // Parts several levels share.
    "objects": [
        {
            "name": "post",
            "model": "cube.obj",
            "position": [-3, 0, -6] // left of the path
        },
        {"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25], "collision": "box"}
    ]
}
)";

// What the rules and the drawing see of one object.
struct ObjectState {
    // Identity only: operator== leaves it out, because a reloaded level holds new objects.
    // LevelState::sameObjects() is what compares it. The pointer owns nothing and is not followed
    // here.
    const GameObject* object;
    std::string name;
    // Compared by address. A state from before a reload equals one from after it only when the
    // loader hands out the same Model again, so the models must not be cleared between the two
    // snapshots.
    const Model* model;
    glm::vec3 position, rotation, scale;
    ObjectFlags flags;
    std::string collision;
    // True when the body has a broadphase handle, which Bullet gives it on being added to a world
    // and takes away on removal. It tells a body that merely exists from one that can be hit.
    bool bodyInWorld;
    bool passThrough;
    // Floats are compared exactly, without a tolerance: undo has to restore the very values, and a
    // position written to a file has to read back as the same number.
    bool operator==(const ObjectState& o) const {
        return name == o.name && model == o.model && position == o.position &&
               rotation == o.rotation && scale == o.scale && flags == o.flags &&
               collision == o.collision && bodyInWorld == o.bodyInWorld &&
               passThrough == o.passThrough;
    }
};

// Lets GoogleTest print a readable state when a comparison fails, in place of the raw bytes of the
// struct. The model appears as its address, which is enough to see whether two states share it.
std::ostream& operator<<(std::ostream& out, const ObjectState& s) {
    return out << "{" << s.name << " " << s.model << " (" << s.position.x << ", " << s.position.y
               << ", " << s.position.z << ") " << s.flags.label() << " " << s.collision
               << (s.bodyInWorld ? " in world" : "") << (s.passThrough ? " pass" : "") << "}";
}

// The level's objects but the marble, in order, with the jewel count.
struct LevelState {
    std::vector<ObjectState> objects;
    int jewels = 0;
    // Checks identity and order, not content: it holds when both lists have the very same
    // GameObjects at the same places, whatever their values are now. A copy with equal values
    // fails here though operator== accepts it.
    bool sameObjects(const LevelState& other) const {
        if (objects.size() != other.objects.size()) {
            return false;
        }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].object != other.objects[i].object) {
                return false;
            }
        }
        return true;
    }
    // Order counts, since the vectors are compared place by place: an object that comes back at
    // another index makes the states differ even if nothing else changed.
    bool operator==(const LevelState& o) const {
        return objects == o.objects && jewels == o.jewels;
    }
};

std::ostream& operator<<(std::ostream& out, const LevelState& s) {
    out << s.jewels << " jewels:";
    for (const ObjectState& object : s.objects) {
        out << " " << object;
    }
    return out;
}

// Takes a snapshot by value, so later edits of the level leave it as it was. The marble is skipped
// because load() gives each level a new Player, which is no entry of the files under test.
LevelState stateOf(Level& level) {
    LevelState state;
    state.jewels = level.mJewels;
    for (const auto& object : level.mObjects) {
        if (object == level.mPlayer) {
            continue;
        }
        // Objects without collision have no physics object; their state then reads as neither in
        // the world nor passed through.
        const btRigidBody* body =
            object->mPhysicsObject ? object->mPhysicsObject->getBody() : nullptr;
        // The values fill ObjectState in the order of its declaration, so a field added or moved
        // there has to be added or moved here too.
        state.objects.push_back(
            {object.get(), object->mName, object->mModel.get(), object->getLocalPosition(),
             object->getLocalRotation(), object->getLocalScale(), ObjectFlags::of(*object),
             object->mCollision, body && body->getBroadphaseHandle() != nullptr,
             body && (body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)});
    }
    return state;
}

// The edits are made by the cases' functions, so the fixture's parts are public.
class LevelEditsTest : public GlTest {
  public:
    // The order matters: the GL context comes first, then the files, then the emptied model
    // loader, and only then the first load, which reads those files. The camera gets its target
    // before the loader is made, as the loader is handed that target.
    void SetUp() override {
        GlTest::SetUp();
        // A box 2 wide, 1 high and 2 deep around its origin, used for every model name below. The
        // pad at y -0.5 therefore has its top at y 0, and a box resting on it has its centre at y
        // 0.5.
        const std::string cube = fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1});
        for (const char* name : {"marble.obj", "platform_square.obj", "cube.obj", "jewel.obj",
                                 "goal.obj", "checkpoint_4x4.obj", "powerup_time.obj"}) {
            dir.write(std::string("res/models/") + name, cube);
        }
        // Models loaded by an earlier test under the same relative names must not stand in for the
        // files just written.
        ModelLoader::clear();
        dir.write("res/levels/levels.json", R"(["edits.json"])");
        dir.write(kLevelPath, kLevel);
        dir.write(kPartsPath, kParts);
        camera->setTarget(std::make_shared<Player>());
        loader = std::make_shared<LevelLoader>(camera, camera->getTarget());
        level = load();
        // The editor's camera: free, at (0, 0, 20) looking along -z.
        camera->setTarget(nullptr);
        camera->setProjection(160, 120);
        camera->mPosition = glm::vec3(0.0f, 0.0f, 20.0f);
        camera->mYaw = 0.0f;
        camera->mPitch = 0.0f;
        keys.setDevice(device);
    }
    void TearDown() override { ModelLoader::clear(); }

    // Reads the files as they are on disk at this moment and returns a new level; the member
    // `level` stays as it is unless the caller assigns the result. The capture keeps the loader's
    // messages out of the test output.
    std::shared_ptr<Level> load() {
        ConsoleCapture quiet;
        return loader->loadLevel(0, std::make_shared<Player>());
    }
    // Gives the first match in list order, so with several objects of one name the later ones are
    // out of its reach. Without a match the test is marked failed and an empty object is returned,
    // so that callers can still dereference the result.
    std::shared_ptr<GameObject> named(const std::string& name) {
        for (const auto& object : level->mObjects) {
            if (object->mName == name) {
                return object;
            }
        }
        ADD_FAILURE() << "no object " << name;
        return std::make_shared<GameObject>();
    }
    void select(const std::string& name) { camera->select(named(name)); }
    // The palette's entry of that label.
    void choose(const std::string& label) {
        // The palette wraps round, so size() steps from wherever it stands visit each entry once.
        // An unknown label ends back at the starting entry with a failure.
        for (std::size_t i = 0; i < editor.mPalette.size(); ++i) {
            if (editor.mPalette.current().label == label) {
                return;
            }
            editor.mPalette.step(1);
        }
        ADD_FAILURE() << "no palette entry " << label;
    }
    // Adds the palette's `label` where the pointer's ray meets nothing: 5 m before the camera.
    void addInTheAir(const std::string& label) {
        choose(label);
        // Pixel (0, 0) is a corner of the 160 x 120 view. From the camera at (0, 0, 20) the object
        // lands at (0, 0, 15), which is the position the expected texts hold. An ASSERT here ends
        // this helper only, not the test that calls it.
        ASSERT_TRUE(editor.add(*camera, *level, sf::Vector2i(0, 0)));
    }
    // A hold of Numpad6 for `steps` update steps, then its release.
    void holdRight(int steps) {
        // The closing nudge, after the release, runs with the key up so that the editor sees the
        // hold end. That makes the whole hold one step of the history; without it a following hold
        // could not be told from this one.
        device->press(sf::Keyboard::Numpad6);
        for (int i = 0; i < steps; ++i) {
            editor.nudge(keys, *camera, 1.0f / 60.0f);
        }
        device->release(sf::Keyboard::Numpad6);
        keys.clearReleased(false);
        editor.nudge(keys, *camera, 1.0f / 60.0f);
    }
    // False covers two outcomes: there was nothing to write, or the save was refused. Cases that
    // care which one it was check the console as well.
    bool save() { return editor.mSaver.save(*level); }
    // The level as its files give it now, next to the one edited.
    void expectReloadedAsEdited(const std::string& label) {
        // The edited state is taken first, with nothing selected, then the files are loaded into a
        // separate level. The sizes are asserted before the contents, so a lost or doubled entry
        // is reported as such along with the loaded list.
        camera->deselect();
        const LevelState edited = stateOf(*level);
        const std::shared_ptr<Level> reloaded = load();
        LevelState loaded = stateOf(*reloaded);
        ASSERT_EQ(loaded.objects.size(), edited.objects.size()) << label << "\n" << loaded;
        EXPECT_EQ(loaded, edited) << label;
    }

    // Declared first and so destroyed last: the folder outlives the loader, the level and the
    // editor that work in it.
    TempWorkdir dir;
    std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    std::shared_ptr<LevelLoader> loader;
    std::shared_ptr<Level> level;
    Editor editor;
    KeyLatch keys;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
};

struct SaveCase {
    const char* label;
    std::function<void(LevelEditsTest&)> edit;
    // Texts the files must hold afterwards; empty: unchanged.
    std::string level;
    std::string parts;
};

// Each case starts from the original files and a fresh level, makes its edit, saves without an
// error message, and is judged twice: by the exact text of the files where one is given, and by
// loading them again.
TEST_F(LevelEditsTest, EditsOfEveryKindAreWrittenWhereTheyBelongAndLoadBackAsEdited) {
    const SaveCase cases[] = {
        {"a jewel added in the air goes at the end of the level file",
         [](LevelEditsTest& t) { t.addInTheAir("jewel"); },
         R"(// Edits test level.
{
    "objects": [
        {"object": "res/levels/parts.json"}, // shared parts first
        {"name": "pad", "model": "cube.obj", "position": [0, -0.5, 8], "collision": "box"},
        {
            "name": "lift",
            "model": "cube.obj",
            "position": [4, 1, 0], // rides up
            "posanimation": [{"position": [0, 0, 0], "duration": 1},
                             {"position": [0, 2, 0], "duration": 1}],
            "collision": "box"
        },
        /* the last one */
        {"name": "gem", "model": "cube.obj", "position": [-4, 1, 0], "collectible": true,
         "collision": "box"},
        {"model": "jewel.obj", "collectible": true, "position": [0, 0, 15], "collision": "box"}
    ]
}
)",
         ""},
        {"a model added where the pointer meets the pad rests on it, with the shape of a box",
         [](LevelEditsTest& t) {
             // Down at the pad's top, 4 below and 5.4 ahead.
             t.camera->mPosition = glm::vec3(0.0f, 4.0f, 14.0f);
             // The pitch is positive for looking down, here about 36.5 degrees. The ray from (0,
             // 4, 14) drops 4 over 5.4 ahead and meets y 0 at z 8.6, inside the pad, which reaches
             // from z 7 to 9.
             t.camera->mPitch = std::atan2(4.0f, 5.4f);
             t.choose("cube.obj");
             // The middle of the 160 x 120 view, so the ray runs straight along the camera's
             // direction.
             ASSERT_TRUE(t.editor.add(*t.camera, *t.level, sf::Vector2i(80, 60)));
             EXPECT_NEAR(t.camera->getSelection()->getLocalPosition().y, 0.5f, 1e-4f);
         },
         "", ""},
        {"a removed entry of the objects file goes from it with its comment",
         [](LevelEditsTest& t) {
             // The trailing "left of the path" belongs to the entry and has to vanish with it,
             // while the comment at the top of the file stays.
             t.select("post");
             ASSERT_TRUE(t.editor.remove(*t.camera, *t.level));
         },
         "",
         R"({
    // Parts several levels share.
    "objects": [
        {"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25], "collision": "box"}
    ]
}
)"},
        {"the level file's last entry goes with the comma before it",
         [](LevelEditsTest& t) {
             // The last entry has no comma after it, so the one behind the lift has to go instead,
             // or the array would end in a stray comma. The comment between the two entries stays.
             t.select("gem");
             ASSERT_TRUE(t.editor.remove(*t.camera, *t.level));
         },
         R"(// Edits test level.
{
    "objects": [
        {"object": "res/levels/parts.json"}, // shared parts first
        {"name": "pad", "model": "cube.obj", "position": [0, -0.5, 8], "collision": "box"},
        {
            "name": "lift",
            "model": "cube.obj",
            "position": [4, 1, 0], // rides up
            "posanimation": [{"position": [0, 0, 0], "duration": 1},
                             {"position": [0, 2, 0], "duration": 1}],
            "collision": "box"
        }
        /* the last one */
    ]
}
)",
         ""},
        {"a duplicate of an objects file's entry goes into the level file beside it",
         [](LevelEditsTest& t) {
             t.select("fence");
             ASSERT_TRUE(t.editor.duplicate(*t.camera, *t.level));
         },
         "", ""},
        {"a duplicate of an object seen through has the object's own alpha",
         [](LevelEditsTest& t) {
             // The frame lowered the pad's alpha, as it stands between the eye and the marble.
             const std::shared_ptr<GameObject> pad = t.named("pad");
             // The pad's own alpha of 1 is stored before it is lowered to 0.4. The duplicate has
             // to take the stored value; copying what is on the object would leave a see-through
             // copy behind for good.
             t.level->mSavedAlphaNodes.at(t.level->mSavedAlpha, pad) = pad->mAlpha;
             pad->mAlpha = 0.4f;
             t.select("pad");
             ASSERT_TRUE(t.editor.duplicate(*t.camera, *t.level));
             EXPECT_EQ(t.camera->getSelection()->mAlpha, 1.0f);
             // No frame runs in this case to raise the alpha again, so it is put back by hand.
             pad->mAlpha = 1.0f;
         },
         "", ""},
        {"a duplicate of an animated object keeps its animation",
         [](LevelEditsTest& t) {
             t.select("lift");
             ASSERT_TRUE(t.editor.duplicate(*t.camera, *t.level));
             EXPECT_TRUE(t.camera->getSelection()->mPositionAnimation);
         },
         "", ""},
        {"flags are written where the entry has them and added where it lacks them",
         [](LevelEditsTest& t) {
             t.select("gem"); // jewel -> goal
             ASSERT_TRUE(t.editor.cycleFlags(*t.camera, *t.level));
             t.select("post"); // plain -> jewel -> goal -> checkpoint
             for (int i = 0; i < 3; ++i) {
                 ASSERT_TRUE(t.editor.cycleFlags(*t.camera, *t.level));
             }
         },
         "", ""},
        {"a power-up on an objects file's entry",
         [](LevelEditsTest& t) {
             t.select("fence");
             // From plain, four presses go jewel, goal, checkpoint, super-jump. The flags passed
             // through on the way leave no trace in the file: the entry gains "powerup" alone.
             for (int i = 0; i < 4; ++i) {
                 ASSERT_TRUE(t.editor.cycleFlags(*t.camera, *t.level));
             }
             EXPECT_EQ(t.named("fence")->mRole.powerUp, ObjectRole::PowerUp::SuperJump);
         },
         "",
         R"({
    // Parts several levels share.
    "objects": [
        {
            "name": "post",
            "model": "cube.obj",
            "position": [-3, 0, -6] // left of the path
        },
        {"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25], "collision": "box", "powerup": "super-jump"}
    ]
}
)"},
        {"everything at once, the parts file's first entry removed",
         [](LevelEditsTest& t) {
             t.addInTheAir("goal");
             t.holdRight(6);
             t.select("post");
             ASSERT_TRUE(t.editor.remove(*t.camera, *t.level));
             t.select("fence");
             ASSERT_TRUE(t.editor.duplicate(*t.camera, *t.level));
             // duplicate() leaves the copy selected, so this changes the flags of the copy and not
             // of the fence it came from.
             ASSERT_TRUE(t.editor.cycleFlags(*t.camera, *t.level));
             t.select("fence");
             // With the post gone, the fence is no longer at the index it was loaded from. The
             // save has to remove one entry of the parts file and still write the new position
             // into the right other one.
             t.holdRight(3);
             t.addInTheAir("time-stop");
         },
         "", ""},
    };
    for (const SaveCase& c : cases) {
        dir.write(kLevelPath, kLevel);
        dir.write(kPartsPath, kParts);
        level = load();
        // The recorded steps belong to the level that was just replaced, so they must not be
        // undone on the new one.
        editor.mHistory.clear();
        // A case may have moved the camera, and addInTheAir() counts on this place and pitch for
        // its position.
        camera->mPosition = glm::vec3(0.0f, 0.0f, 20.0f);
        camera->mPitch = 0.0f;
        {
            // This capture ends with its block, before the next one begins, so the error check
            // below sees the output of the save alone.
            ConsoleCapture quiet;
            c.edit(*this);
        }
        ConsoleCapture console;
        EXPECT_TRUE(save()) << c.label;
        EXPECT_EQ(console.err(), "") << c.label;
        // An empty text skips the comparison with that file; the case then rests on the reload
        // check below.
        if (!c.level.empty()) {
            EXPECT_EQ(dir.read(kLevelPath), c.level) << c.label;
        }
        if (!c.parts.empty()) {
            EXPECT_EQ(dir.read(kPartsPath), c.parts) << c.label;
        }
        expectReloadedAsEdited(c.label);
    }
}

TEST_F(LevelEditsTest, LaterSavesFindTheEntriesThatMovedAndTheOnesAdded) {
    ConsoleCapture console;
    select("post");
    ASSERT_TRUE(editor.remove(*camera, *level));
    addInTheAir("jewel");
    ASSERT_TRUE(save());
    // The last such message is cut out, as removing and adding print messages of their own before
    // it. If no save message was printed, rfind() gives npos and substr() throws, which also fails
    // the test.
    EXPECT_EQ(console.out().substr(console.out().rfind("Message: Editor: Saved")),
              "Message: Editor: Saved 1 object to res/levels/parts.json, 1 object to "
              "res/levels/edits.json (the previous versions are kept as .bak)\n");
    // The fence is the parts file's first entry now, the jewel the level file's last.
    select("fence");
    // With the grid on, a single press moves by a whole 0.5. The fence has no position in its file
    // and stands at 0, so the save must add exactly [0.5, 0, 0].
    editor.mGrid = true;
    holdRight(1);
    editor.mGrid = false;
    // The added jewel's entry has no name to select it by, so it is taken by its place, second
    // from the end of the list.
    camera->select(level->mObjects[level->mObjects.size() - 2]);
    // From jewel to goal: "collectible" stands in the entry and is rewritten to false, while "win"
    // is missing and is added at its end.
    ASSERT_TRUE(editor.cycleFlags(*camera, *level));
    console.clear();
    ASSERT_TRUE(save());
    EXPECT_EQ(console.err(), "");
    EXPECT_NE(
        dir.read(kPartsPath)
            .find(
                R"({"name": "fence", "model": "cube.obj", "scale": [4, 1, 0.25], "collision": "box", "position": [0.5, 0, 0]})"),
        std::string::npos)
        << dir.read(kPartsPath);
    EXPECT_NE(
        dir.read(kLevelPath)
            .find(
                R"({"model": "jewel.obj", "collectible": false, "position": [0, 0, 15], "collision": "box", "win": true})"),
        std::string::npos)
        << dir.read(kLevelPath);
    expectReloadedAsEdited("second save");

    // Undoing a saved removal brings the object back as an added one.
    level = load();
    select("fence");
    ASSERT_TRUE(editor.remove(*camera, *level));
    // Once this save has run, the fence's entry is gone from the file. The undo below therefore
    // cannot just cancel the removal; the next save has to write the object out anew.
    ASSERT_TRUE(save());
    ASSERT_TRUE(editor.undo(*camera, *level));
    ASSERT_TRUE(save());
    expectReloadedAsEdited("a saved removal undone");
}

TEST_F(LevelEditsTest, AFileChangedOnDiskRefusesTheWholeSave) {
    addInTheAir("jewel");
    select("post");
    ASSERT_TRUE(editor.remove(*camera, *level));
    // Only the level file is changed behind the editor's back, while the parts file has a removal
    // waiting. Its unchanged text and the absence of a .bak show that the files are checked before
    // the first one is written.
    dir.write(kLevelPath, kLevel + "// someone else's line\n");
    ConsoleCapture console;
    EXPECT_FALSE(save());
    EXPECT_EQ(console.err(),
              "Error: Editor: The file was changed since the level was loaded: "
              "res/levels/edits.json; nothing saved (load the level again to edit the new "
              "version)\n");
    EXPECT_EQ(dir.read(kLevelPath), kLevel + "// someone else's line\n");
    EXPECT_EQ(dir.read(kPartsPath), kParts);
    EXPECT_FALSE(dir.exists(kPartsPath + ".bak"));
    // Nothing of the edit is lost: the level still holds it.
    EXPECT_EQ(level->mAdded.size(), 1u);
}

TEST_F(LevelEditsTest, AnAdditionUndoneBeforeSavingLeavesNothingToSave) {
    addInTheAir("jewel");
    ConsoleCapture console;
    ASSERT_TRUE(editor.undo(*camera, *level));
    EXPECT_FALSE(save());
    // The capture began after the addition, so the output holds just the undo's message and the
    // save's, and can be compared as a whole.
    EXPECT_EQ(console.out(), "Message: Editor: Undone: addition of the object\n"
                             "Message: Editor: Nothing to save; no object was moved, turned or "
                             "scaled\n");
    EXPECT_EQ(dir.read(kLevelPath), kLevel);

    // Also when the marble collected the added jewel meanwhile, as a run takes jewels out.
    addInTheAir("jewel");
    const std::shared_ptr<GameObject> jewel = camera->getSelection();
    camera->deselect();
    // Takes the jewel out of the object list but not out of mAdded, so the undo meets an addition
    // whose object is no longer in the level. It still has to clear mAdded, or the save would
    // write the jewel.
    level->mObjects.erase(std::find(level->mObjects.begin(), level->mObjects.end(), jewel));
    ASSERT_TRUE(editor.undo(*camera, *level));
    EXPECT_TRUE(level->mAdded.empty());
    console.clear();
    EXPECT_FALSE(save());
}

using Step = std::function<void(LevelEditsTest&)>;

struct Sequence {
    const char* label;
    std::vector<Step> steps;
};

Step addAir(const char* label) {
    return [label](LevelEditsTest& t) { t.addInTheAir(label); };
}
// Takes the editor action as a member pointer, so one helper serves removing, duplicating and
// cycling flags. The object is looked up by name when the step runs, not when the sequence is
// built, as each sequence loads its own level.
Step on(const char* name, bool (Editor::*action)(Camera&, Level&)) {
    return [name, action](LevelEditsTest& t) {
        t.select(name);
        ASSERT_TRUE((t.editor.*action)(*t.camera, *t.level)) << name;
    };
}
// Acts on what the step before left selected: after an addition or a duplicate that is the new
// object, which may have no name of its own.
Step onSelection(bool (Editor::*action)(Camera&, Level&)) {
    return [action](LevelEditsTest& t) { ASSERT_TRUE((t.editor.*action)(*t.camera, *t.level)); };
}
Step nudge(const char* name, int steps) {
    return [name, steps](LevelEditsTest& t) {
        t.select(name);
        t.holdRight(steps);
    };
}

TEST_F(LevelEditsTest, UndoAndRedoReturnExactlyToEveryEarlierState) {
    std::vector<Step> many;
    // 60 rounds of two changes make 120 steps, all of which have to be undoable, so a history that
    // drops its oldest entries at a hundred fails here.
    for (int i = 0; i < 60; ++i) {
        many.push_back(nudge(i % 2 ? "pad" : "lift", 1));
        many.push_back(on("gem", &Editor::cycleFlags));
    }
    const Sequence sequences[] = {
        {"add, move it, flag it, remove it",
         {addAir("jewel"), onSelection(&Editor::cycleFlags), nudge("pad", 4),
          on("gem", &Editor::remove)}},
        {"duplicates of duplicates across selections",
         {on("fence", &Editor::duplicate), onSelection(&Editor::duplicate), nudge("post", 2),
          on("lift", &Editor::duplicate), onSelection(&Editor::remove),
          on("fence", &Editor::cycleFlags)}},
        {"a jewel made plain and removed, a plain object made a jewel",
         {on("gem", &Editor::cycleFlags), on("pad", &Editor::cycleFlags),
          on("gem", &Editor::remove), on("pad", &Editor::duplicate)}},
        {"a held nudge is one step, with the grid each press is one",
         {nudge("post", 10), [](LevelEditsTest& t) { t.editor.toggleGrid(); }, nudge("post", 1),
          nudge("post", 1), [](LevelEditsTest& t) { t.editor.toggleGrid(); }}},
        {"more than a hundred changes", many},
    };
    for (const Sequence& sequence : sequences) {
        // The files need no rewriting between sequences, as no save in this test is expected to
        // write anything.
        level = load();
        editor.mHistory.clear();
        editor.mGrid = false;
        ConsoleCapture quiet;
        // states[0] is the level as loaded and states[n] the level after n recorded changes, so n
        // undos from the end lead back to the matching index.
        std::vector<LevelState> states{stateOf(*level)};
        for (const Step& step : sequence.steps) {
            const std::size_t before = editor.mHistory.done();
            step(*this);
            // Switching the grid changes nothing to undo.
            if (editor.mHistory.done() != before) {
                states.push_back(stateOf(*level));
            }
        }
        // Catches a step recorded more than once. In the grid sequence the hold of ten updates and
        // the two single presses make three changes, and the two switches of the grid none, so
        // four states go with a count of 3.
        ASSERT_EQ(editor.mHistory.done(), states.size() - 1) << sequence.label;
        // The index is lowered in the condition, which keeps the unsigned counter from running
        // below zero. With five states the body sees 3, 2, 1, 0: one undo for each change.
        for (std::size_t i = states.size() - 1; i-- > 0;) {
            ASSERT_TRUE(editor.undo(*camera, *level)) << sequence.label;
            camera->deselect();
            EXPECT_EQ(stateOf(*level), states[i]) << sequence.label << ", undone to " << i;
            // An undone removal has to bring back the same GameObject and not an equal copy, since
            // earlier steps of the history refer to that object.
            EXPECT_TRUE(stateOf(*level).sameObjects(states[i])) << sequence.label;
        }
        EXPECT_FALSE(editor.undo(*camera, *level)) << sequence.label;
        for (std::size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(editor.redo(*camera, *level)) << sequence.label;
            camera->deselect();
            EXPECT_EQ(stateOf(*level), states[i]) << sequence.label << ", redone to " << i;
        }
        EXPECT_FALSE(editor.redo(*camera, *level)) << sequence.label;
        // Undone all the way, the files are as they were: nothing to save.
        while (editor.undo(*camera, *level)) {
        }
        EXPECT_FALSE(save()) << sequence.label;
    }
}

class EditorPaletteShapes : public GlTest {};

// Only the positions decide. Eight corners make a box, also with an extra point on the surface at
// (0, 2, 0), but not with one inside at (0, 1, 0). The wedge lacks two corners. The ball's six
// points are all 1 from its centre.
TEST_F(EditorPaletteShapes, BoxesBallsAndTheRestGetTheShapesAuthorsGiveThem) {
    struct Case {
        const char* label;
        std::vector<glm::vec3> points;
        const char* collision;
    };
    const Case cases[] = {
        {"a box",
         {{-1, 0, -1},
          {1, 0, -1},
          {-1, 2, -1},
          {1, 2, -1},
          {-1, 0, 1},
          {1, 0, 1},
          {-1, 2, 1},
          {1, 2, 1}},
         "box"},
        {"a box with a face split",
         {{-1, 0, -1},
          {1, 0, -1},
          {-1, 2, -1},
          {1, 2, -1},
          {-1, 0, 1},
          {1, 0, 1},
          {-1, 2, 1},
          {1, 2, 1},
          {0, 2, 0}},
         "box"},
        {"a wedge",
         {{-1, 0, -1}, {1, 0, -1}, {-1, 2, -1}, {1, 2, -1}, {-1, 0, 1}, {1, 0, 1}},
         "convex"},
        {"a ball", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, "sphere"},
        {"a point inside",
         {{-1, 0, -1},
          {1, 0, -1},
          {-1, 2, -1},
          {1, 2, -1},
          {-1, 0, 1},
          {1, 0, 1},
          {-1, 2, 1},
          {1, 2, 1},
          {0, 1, 0}},
         "convex"},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        for (const glm::vec3& point : c.points) {
            Vertex vertex{};
            vertex.position = point;
            vertices.push_back(vertex);
            indices.push_back(static_cast<std::uint32_t>(indices.size()));
        }
        // Fills up the last triangle by repeating point 0: eight points give nine indices, while
        // six and nine need no filling. The triangles have no meaning as a surface; they just
        // bring every point into the mesh.
        while (indices.size() % 3 != 0) {
            indices.push_back(0);
        }
        const Model model(
            {std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
        EXPECT_EQ(EditorPalette::collisionFor(model), c.collision) << c.label;
    }
}

// The palette: the ready-made entries first, then the models by name, a set's own among them once.
TEST(EditorPaletteEntries, AreTheReadyMadeOnesThenTheModelsOfTheGameAndOfTheSet) {
    TempWorkdir dir;
    for (const char* name : {"res/models/ramp.obj", "res/models/marble.obj", "res/models/a.OFF",
                             "res/models/notes.txt", "sets/cliffs/models/ramp.obj",
                             "sets/cliffs/models/boulder.stl"}) {
        // Empty files are enough, since the palette goes by file names here and loads no model.
        dir.write(name, "");
    }
    const std::vector<std::string> readyMade = {"jewel",       "goal",  "checkpoint", "super-jump",
                                                "super-speed", "glide", "time-stop"};
    const auto labels = [] {
        EditorPalette palette;
        std::vector<std::string> all;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            // step(0) returns the current entry without moving, so the first pass reads entry 0
            // and each later one moves on by one. The loop ends on the last entry, from where one
            // more step must wrap to the first.
            all.push_back(palette.step(i == 0 ? 0 : 1).label);
        }
        EXPECT_EQ(palette.step(1).label, "jewel") << "round again";
        EXPECT_EQ(palette.step(-1).label, all.back());
        return all;
    };
    std::vector<std::string> game = readyMade;
    // The marble and the text file are left out, and the upper-case extension counts as a model's.
    game.insert(game.end(), {"a.OFF", "ramp.obj"});
    EXPECT_EQ(labels(), game);

    // From here on new palettes also list the set's models. Its ramp shares a name with the game's
    // and appears once, and the boulder is sorted in among the others.
    SetPaths::use("cliffs", (dir.path() / "sets/cliffs").string());
    std::vector<std::string> set = readyMade;
    set.insert(set.end(), {"a.OFF", "boulder.stl", "ramp.obj"});
    EXPECT_EQ(labels(), set);
    // The set paths are global to the process, so they are put back for the tests that run after
    // this one.
    SetPaths::use("", "");
}

} // namespace
