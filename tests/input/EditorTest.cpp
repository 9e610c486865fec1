/*
 * Tests the level editor from the input device down to the edited objects, the console, the
 * overlay and the saved file. A click or key is queued on the device and a step of the game
 * carries it out; the camera's selection then decides which object the next keys change.
 * EditorTest builds a level of two boxes in memory, so picking, moving and highlighting have exact
 * expected values, while EditorFileTest loads a level from disk to check adding, saving and
 * reloading. The last test uses the palette by itself and switches between sets of models. Most
 * editing needs a free camera and a running game, and several tests check that nothing happens
 * otherwise.
 */
#include "input/Editor.h"

#include "audio/AllocationCount.h"
#include "config/SetPaths.h"
#include "game/Level.h"
#include "level/LevelLoader.h"
#include "render/TextRenderer.h"
#include "scene/DirectionalLight.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include "InputFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The type is set first and then the matching member, since the event keeps its details in a
// union. The coordinates are pixels from the window's top left corner.
sf::Event click(sf::Mouse::Button button, int x, int y) {
    sf::Event e = event(sf::Event::MouseButtonPressed);
    e.mouseButton = {button, x, y};
    return e;
}

// A free camera at (0, 0, 10) looking along -z at two boxes two units wide: "red" at the
// origin with its own diffuse colour, "blue" five units to the right. The pointer is free.
class EditorTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // Clicks select only while the camera follows nothing and the pointer is free, so both are
        // arranged here for the tests that follow.
        camera->setTarget(nullptr);
        // This size makes (80, 60) the centre of the picture, where the ray runs straight along -z
        // into "red".
        camera->setProjection(160, 120);
        camera->mPosition = glm::vec3(0.0f, 0.0f, 10.0f);
        camera->mYaw = 0.0f;
        camera->mPitch = 0.0f;
        display().mMouseCaptured = false;

        // The world is initialised before the boxes are added to it.
        levelWorld->init();
        red->mName = "red";
        red->mAmbient = glm::vec3(0.2f);
        red->mDiffuse = glm::vec3(0.5f, 0.1f, 0.1f);
        red->mDiffuseSet = true;
        blue->mName = "blue";
        blue->setPosition(glm::vec3(5.0f, 0.0f, 0.0f));
        for (const auto& object : {red, blue}) {
            // Corners at -1 and 1 put the front faces at z = 1, nine units from the camera, and
            // let "blue" cover x from 4 to 6. The expected hit points come from these numbers.
            object->setModel(testmodels::box(glm::vec3(-1.0f), glm::vec3(1.0f)));
            levelWorld->addBox(object);
        }
        game().mLevel = std::make_shared<Level>(
            "Editor", "editor.json", camera, marble,
            std::vector<std::shared_ptr<GameObject>>{red, blue, marble}, levelWorld,
            std::make_shared<DirectionalLight>(Config::system.lightValues,
                                               Config::system.lightDirection));
        game().mLevel->setListener(&game().presenter()); // as the loader does for play
    }
    // The level shares the camera and the marble with the base fixture, so it is let go before
    // that fixture is taken down.
    void TearDown() override {
        game().mLevel.reset();
        InputTest::TearDown();
    }

    // The click is only queued by push; the step handles it, so the selection can be checked as
    // soon as this returns.
    void clickAt(sf::Mouse::Button button, int x, int y) {
        device->push(click(button, x, y));
        step();
    }

    // GoogleTest makes a new fixture object for each test, so the world and both boxes start fresh
    // and no highlight carries over.
    std::shared_ptr<PhysicsWorld> levelWorld = std::make_shared<PhysicsWorld>();
    std::shared_ptr<GameObject> red = std::make_shared<GameObject>();
    std::shared_ptr<GameObject> blue = std::make_shared<GameObject>();
};

TEST_F(EditorTest, ClicksPickHighlightAndReleaseObjects) {
    ConsoleCapture console;
    clickAt(sf::Mouse::Left, 80, 60);
    EXPECT_EQ(console.out(), "red hit at(0.00, 0.00, 1.00)\n");
    EXPECT_EQ(camera->getSelection(), red);
    EXPECT_EQ(red->mAmbient, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(red->mAmbientSet);
    EXPECT_EQ(red->mDiffuse, glm::vec3(0.5f, 0.1f, 0.1f)) << "only the ambient term is green";
    TextRenderer& overlay = TextRenderer::instance();
    ASSERT_EQ(overlay.mTexts.count("hit"), 1u);
    EXPECT_EQ(overlay.mTexts.find("hit")->second.text, "Hit at: (0.00, 0.00, 1.00)");
    // Puts a selection line on the overlay by hand, so that the next click has something to
    // remove.
    overlay.setSelection(*red); // as the level's update does every step

    // The second object takes over the highlight; the first gets its own look back, its
    // ambient override off again.
    console.clear();
    // 48 pixels right of the centre is 0.6 of the half width, which at the front face, nine units
    // away, comes to x = 5.04. That lies on "blue", which ends at x = 6.
    clickAt(sf::Mouse::Left, 128, 60);
    EXPECT_EQ(console.out(), "blue hit at(5.04, 0.00, 1.00)\n");
    EXPECT_EQ(overlay.mTexts.find("hit")->second.text, "Hit at: (5.04, 0.00, 1.00)");
    EXPECT_EQ(overlay.mTexts.count("selection"), 0u) << "until the next update step";
    EXPECT_EQ(camera->getSelection(), blue);
    EXPECT_EQ(red->mAmbient, glm::vec3(0.2f));
    // "red" had no ambient override before it was picked, so restoring the colour alone would not
    // be enough; the flag must go back too.
    EXPECT_FALSE(red->mAmbientSet);
    EXPECT_TRUE(red->mDiffuseSet);
    EXPECT_EQ(blue->mAmbient, glm::vec3(0.0f, 1.0f, 0.0f));

    // Clicking the selection again keeps it selected and green, and its saved look its own.
    console.clear();
    clickAt(sf::Mouse::Left, 128, 60);
    EXPECT_EQ(console.out(), "blue hit at(5.04, 0.00, 1.00)\n");
    // White is the ambient colour "blue" had before it was picked. Saving again on the second
    // click would have stored the green highlight and made it permanent on release.
    EXPECT_EQ(camera->mSavedMaterial.ambient, glm::vec3(1.0f));
    EXPECT_FALSE(camera->mSavedMaterialFlags[0]);

    // A miss changes and prints nothing.
    console.clear();
    // By the scale of the earlier hit, 5.04 units for 48 pixels, the corner lies 8.4 units left
    // and 6.3 up at z = 1, well clear of both boxes.
    clickAt(sf::Mouse::Left, 0, 0);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(camera->getSelection(), blue);

    // The right button releases; with nothing selected it does nothing.
    clickAt(sf::Mouse::Right, 80, 60);
    EXPECT_EQ(camera->getSelection(), nullptr);
    EXPECT_EQ(overlay.mTexts.count("hit"), 0u) << "the HUD's editor lines go with the selection";
    EXPECT_EQ(overlay.mTexts.count("selection"), 0u);
    EXPECT_EQ(blue->mAmbient, glm::vec3(1.0f));
    EXPECT_FALSE(blue->mAmbientSet);
    // A second release with nothing selected must neither fail nor touch a material again.
    clickAt(sf::Mouse::Right, 80, 60);
    EXPECT_EQ(camera->getSelection(), nullptr);
    EXPECT_EQ(console.out(), "");
}

// The overlay's selection line follows the selection in every update step of the level.
TEST_F(EditorTest, TheSelectionLineFollowsTheSelectionEveryStep) {
    clickAt(sf::Mouse::Left, 80, 60);
    ASSERT_EQ(camera->getSelection(), red);
    TextRenderer& overlay = TextRenderer::instance();
    // Removes any line that is already there, so the one found in the loop must come from the
    // level's update.
    overlay.clearSelection();
    for (const glm::vec3 position : {glm::vec3(0.0f), glm::vec3(1.0f, -2.5f, 0.25f)}) {
        red->setPosition(position);
        // The level is updated directly rather than through a step of the game, so nothing else
        // can have written the line.
        game().mLevel->update(1.0f / 60.0f, nullptr);
        ASSERT_EQ(overlay.mTexts.count("selection"), 1u);
        EXPECT_EQ(overlay.mTexts.find("selection")->second.text,
                  position.x == 0.0f ? "red: (0.00, 0.00, 0.00)" : "red: (1.00, -2.50, 0.25)");
    }
    // The line goes at once, without waiting for another update.
    camera->deselect();
    EXPECT_EQ(overlay.mTexts.count("selection"), 0u);
}

TEST_F(EditorTest, ABodyWithoutObjectIsReportedButNotSelected) {
    clickAt(sf::Mouse::Left, 80, 60);
    ASSERT_EQ(camera->getSelection(), red);
    // The shape is declared before the body because the body only points to it and must be
    // destroyed first.
    btBoxShape shape(btVector3(1, 1, 1));
    btRigidBody body(0.0f, nullptr, &shape);
    // Centred at z = 5 with a half size of 1, the body has its front face at z = 6. The ray from z
    // = 10 therefore meets it before it reaches "red" at z = 1.
    body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 5)));
    levelWorld->getWorld()->addRigidBody(&body);
    ConsoleCapture console;
    clickAt(sf::Mouse::Left, 80, 60);
    // The world keeps only a pointer to this local body, so the body is taken out before it goes
    // out of scope.
    levelWorld->getWorld()->removeRigidBody(&body);
    // With no object behind the body there is no name to print, so the line begins with the space
    // that would follow one.
    EXPECT_EQ(console.out(), " hit at(0.00, 0.00, 6.00)\n");
    EXPECT_EQ(camera->getSelection(), nullptr);
    EXPECT_FALSE(red->mAmbientSet) << "the earlier selection was released";
}

TEST_F(EditorTest, ClicksDoNothingWhileFollowingCapturedOrPaused) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"following", [&] { camera->setTarget(marble); }},
        {"pointer captured", [&] { display().mMouseCaptured = true; }},
        {"paused", [&] { game().mPaused = true; }},
    };
    for (const Case& c : cases) {
        // The state of the previous case is undone first, because the click below must be able to
        // select "red" again.
        camera->setTarget(nullptr);
        display().mMouseCaptured = false;
        game().mPaused = false;
        clickAt(sf::Mouse::Left, 80, 60);
        ASSERT_EQ(camera->getSelection(), red);
        c.arrange();
        ConsoleCapture console;
        // Aimed at "blue", so a click that wrongly got through would show as a new selection and a
        // printed line.
        clickAt(sf::Mouse::Left, 128, 60);
        EXPECT_EQ(console.out(), "") << c.label;
        // Labels are compared as strings, since comparing two character pointers would compare
        // addresses. The following case is left out here, as the test after this one covers what
        // following does to the selection.
        if (c.label != std::string("following")) {
            EXPECT_EQ(camera->getSelection(), red) << c.label;
            // Paused, not even the right button releases.
            clickAt(sf::Mouse::Right, 0, 0);
            // With the pointer captured, the right button still releases and leaves no selection;
            // paused, "red" stays selected.
            EXPECT_EQ(camera->getSelection(), c.label == std::string("paused") ? red : nullptr)
                << c.label;
        }
        game().mPaused = false;
        camera->deselect();
    }
}

TEST_F(EditorTest, FollowingAgainGivesTheSelectionItsLookBack) {
    clickAt(sf::Mouse::Left, 80, 60);
    ASSERT_EQ(camera->getSelection(), red);
    // The key takes the whole way through the input, where the case above set the camera's target
    // directly.
    device->press(Key::F);
    step();
    EXPECT_EQ(camera->getTarget(), marble);
    EXPECT_EQ(camera->getSelection(), nullptr);
    EXPECT_EQ(red->mAmbient, glm::vec3(0.2f));
    EXPECT_FALSE(red->mAmbientSet);
    EXPECT_TRUE(red->mDiffuseSet);
}

// Holds the keys down together for a number of steps and gives the end state. Rotations are in
// radians here, although the printed line shows degrees.
struct NudgeCase {
    std::vector<Key> keys;
    int steps;
    std::string lastLine; // empty: nothing printed, nothing changed
    glm::vec3 position;
    glm::vec3 rotation;
    glm::vec3 scale;
};

TEST_F(EditorTest, TheNumberPadMovesTurnsAndScalesTheSelection) {
    const glm::vec3 still(0.0f);
    const glm::vec3 one(1.0f);
    // Movement runs at 10 units a second, so one step of 1/60 second gives 0.166667 and 60 steps
    // give 10.
    const float move = 10.0f / 60.0f;
    // Turning and scaling share the rate of 0.5 a second. One step turns by 0.008333 radians,
    // printed as 0.477465 degrees, and scales by the same 0.008333, so six steps take 1 to 1.05.
    const float turn = 0.5f / 60.0f;
    // Numpad4 and 6 work along x, 1 and 7 along y, 8 and 2 along z, and 3 and 9 along the three
    // axes at once. Holding Numpad0 turns and holding Numpad5 scales instead of moving. Opposite
    // keys cancel out, and a step that changes nothing prints nothing, as the rows with an empty
    // line expect.
    const NudgeCase cases[] = {
        {{Key::Numpad6},
         1,
         "red: Position: vec3(0.166667, 0.000000, 0.000000)",
         {move, 0, 0},
         still,
         one},
        {{Key::Numpad4},
         60,
         "red: Position: vec3(-10.000000, 0.000000, 0.000000)",
         {-10.0f, 0, 0},
         still,
         one},
        {{Key::Numpad8},
         1,
         "red: Position: vec3(0.000000, 0.000000, -0.166667)",
         {0, 0, -move},
         still,
         one},
        {{Key::Numpad2, Key::Numpad7},
         1,
         "red: Position: vec3(0.000000, 0.166667, 0.166667)",
         {0, move, move},
         still,
         one},
        {{Key::Numpad1},
         1,
         "red: Position: vec3(0.000000, -0.166667, 0.000000)",
         {0, -move, 0},
         still,
         one},
        {{Key::Numpad3},
         1,
         "red: Position: vec3(-0.166667, -0.166667, -0.166667)",
         glm::vec3(-move),
         still,
         one},
        {{Key::Numpad4, Key::Numpad6}, 5, "", still, still, one},
        {{Key::Numpad9, Key::Numpad3}, 5, "", still, still, one},
        {{Key::Numpad7, Key::Numpad1, Key::Numpad8, Key::Numpad2, Key::Numpad0},
         5,
         "",
         still,
         still,
         one},
        {{Key::Numpad0}, 5, "", still, still, one},
        {{Key::Numpad5}, 5, "", still, still, one},
        {{Key::Numpad0, Key::Numpad9},
         1,
         "red: Rotation: vec3(0.477465, 0.477465, 0.477465)",
         still,
         glm::vec3(turn),
         one},
        {{Key::Numpad0, Key::Numpad6},
         1,
         "red: Rotation: vec3(0.477465, 0.000000, 0.000000)",
         still,
         {turn, 0, 0},
         one},
        {{Key::Numpad5, Key::Numpad9},
         6,
         "red: Scale: vec3(1.050000, 1.050000, 1.050000)",
         still,
         still,
         glm::vec3(1.05f)},
        {{Key::Numpad5, Key::Numpad4},
         1,
         "red: Scale: vec3(0.991667, 1.000000, 1.000000)",
         still,
         still,
         {1.0f - turn, 1, 1}},
        {{Key::Numpad5, Key::Numpad3},
         1,
         "red: Scale: vec3(0.991667, 0.991667, 0.991667)",
         still,
         still,
         glm::vec3(1.0f - turn)},
        // Numpad0 and Numpad5 together turn.
        {{Key::Numpad0, Key::Numpad5, Key::Numpad2},
         1,
         "red: Rotation: vec3(0.000000, 0.000000, 0.477465)",
         still,
         {0, 0, turn},
         one},
    };
    for (const NudgeCase& c : cases) {
        // Must come before the click: the case before may have moved "red" as far as x = -10,
        // where the ray through the centre would miss it.
        red->setPosition(glm::vec3(0.0f));
        red->setRotation(glm::vec3(0.0f));
        red->setScale(glm::vec3(1.0f));
        {
            // Takes the line the click prints, so that the capture below counts only the lines of
            // the number pad.
            ConsoleCapture quiet;
            clickAt(sf::Mouse::Left, 80, 60);
        }
        ASSERT_EQ(camera->getSelection(), red);
        std::string label;
        for (const Key key : c.keys) {
            device->press(key);
            label += std::to_string(key) + " ";
        }
        ConsoleCapture console;
        // The keys stay down throughout, and unlike the command keys they act again in each step.
        step(c.steps);
        for (const Key key : c.keys) {
            device->release(key);
        }
        const std::string out = console.out();
        if (c.lastLine.empty()) {
            EXPECT_EQ(out, "") << label;
        } else {
            // One line per step, the last one with the final value.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.steps) << label;
            // Cuts out the last line. The text ends in a line break, so the search starts one
            // character before it and finds the break that ends the line before. With a single
            // line nothing is found, and npos + 1 wraps to 0, which takes the whole text.
            EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.lastLine + "\n") << label;
        }
        // Compared with a tolerance, because adding 1/60 steps up to 60 times gathers rounding
        // errors.
        EXPECT_NEAR(glm::length(red->getLocalPosition() - c.position), 0.0f, 1e-5f) << label;
        EXPECT_NEAR(glm::length(red->getLocalRotation() - c.rotation), 0.0f, 1e-6f) << label;
        EXPECT_NEAR(glm::length(red->getLocalScale() - c.scale), 0.0f, 1e-5f) << label;
        camera->deselect();
    }
}

// A turn is printed in degrees, as the level file gives it and F12 writes it.
TEST_F(EditorTest, TurnsArePrintedInDegrees) {
    // Awkward start angles show that the printed values are the object's full rotation and not
    // just the step added to it.
    red->setRotationDegrees(90.0f, 0.0f, -45.0f);
    {
        ConsoleCapture quiet;
        clickAt(sf::Mouse::Left, 80, 60);
    }
    ASSERT_EQ(camera->getSelection(), red);
    device->press(Key::Numpad0);
    device->press(Key::Numpad6);
    ConsoleCapture console;
    step();
    // 90 plus one step of 0.477465 would be 90.477465; the last digits differ because a float near
    // 90 can only move in steps of about 0.0000076.
    EXPECT_EQ(console.out(), "red: Rotation: vec3(90.477460, 0.000000, -45.000000)\n");
    device->release(Key::Numpad0);
    device->release(Key::Numpad6);
    camera->deselect();
}

TEST_F(EditorTest, TheNumberPadRestsWhilePausedOrWithoutSelection) {
    // Nothing is selected yet, so the held key has no object to move.
    device->press(Key::Numpad6);
    ConsoleCapture console;
    step();
    EXPECT_EQ(console.out(), "");
    // Released before the click, or the key would start to move "red" as soon as it was selected.
    device->release(Key::Numpad6);
    clickAt(sf::Mouse::Left, 80, 60);
    game().mPaused = true;
    device->press(Key::Numpad6);
    console.clear();
    step(3);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(red->getLocalPosition(), glm::vec3(0.0f));
    // The moved object's body goes along.
    game().mPaused = false;
    // Numpad6 is still down from the paused part, so this step moves "red", and its body must be
    // found at the new place.
    step();
    EXPECT_EQ(red->getPhysicsObject()->getOrigin(), red->getLocalPosition());
}

TEST_F(EditorTest, F12SavesOncePerPressAndNotWhilePaused) {
    ConsoleCapture console;
    // The key goes down just as the pause begins, so the step after it must not save anything.
    device->press(Key::F12);
    game().mPaused = true;
    step();
    EXPECT_EQ(console.err(), "");
    game().mPaused = false;
    // Still held when the game goes on, the key now acts, and only once over three steps.
    step(3);
    const std::string refused =
        "Error: Editor: The default level has no file to save to; nothing saved\n";
    // The level was built in memory and has no file behind it, so the refusal is the visible sign
    // that F12 was handled.
    EXPECT_EQ(console.err(), refused);
    device->release(Key::F12);
    // The step with the key up is what makes the next press a new one.
    step();
    device->press(Key::F12);
    step();
    EXPECT_EQ(console.err(), refused + refused);
}

// Unlike NudgeCase, the number of presses counts here and not the time a key is held. The rotation
// is given in degrees to match the grid's steps of 15.
struct GridCase {
    const char* label;
    std::vector<Key> held; // held throughout
    Key pressed;           // pressed and released, `presses` times
    int presses;
    glm::vec3 position, rotationDegrees, scale;
};

// With the grid each press moves to the next grid point, from wherever the selection stood.
TEST_F(EditorTest, WithTheGridEachPressStepsToTheNextGridPoint) {
    // The start is x = 0.3 and the grid is 0.5 wide, so two presses to the right reach 0.5 and
    // then 1.0, and one to the left reaches 0. Numpad9 also lifts y and z from 0 to 0.5. Turning
    // and scaling leave the position at 0.3, off the grid.
    const GridCase cases[] = {
        {"x from 0.3 to the next points", {}, Key::Numpad6, 2, {1.0f, 0, 0}, {}, glm::vec3(1)},
        {"back along x", {}, Key::Numpad4, 1, {0.0f, 0, 0}, {}, glm::vec3(1)},
        {"all three up", {}, Key::Numpad9, 1, {0.5f, 0.5f, 0.5f}, {}, glm::vec3(1)},
        {"turns of 15 degrees",
         {Key::Numpad0},
         Key::Numpad6,
         2,
         {0.3f, 0, 0},
         {30, 0, 0},
         glm::vec3(1)},
        {"scales of a quarter",
         {Key::Numpad5},
         Key::Numpad9,
         1,
         {0.3f, 0, 0},
         {},
         glm::vec3(1.25f)},
    };
    ConsoleCapture quiet;
    // Switched on once for the whole table and off again after it, since the grid setting belongs
    // to the editor and not to the selection.
    input().mEditor.toggleGrid();
    for (const GridCase& c : cases) {
        red->setPosition(glm::vec3(0.3f, 0.0f, 0.0f));
        red->setRotation(glm::vec3(0.0f));
        red->setScale(glm::vec3(1.0f));
        // "red" now covers x from -0.7 to 1.3, so the ray through the centre still meets it.
        clickAt(sf::Mouse::Left, 80, 60);
        ASSERT_EQ(camera->getSelection(), red) << c.label;
        for (const Key key : c.held) {
            device->press(key);
        }
        for (int i = 0; i < c.presses; ++i) {
            device->press(c.pressed);
            step(5); // held for several steps: one step of the grid all the same
            device->release(c.pressed);
            step();
        }
        for (const Key key : c.held) {
            device->release(key);
        }
        step();
        // Turns degrees into the stored rotation with the object's own setter, so the comparison
        // can be exact instead of depending on a second conversion.
        GameObject probe;
        probe.setRotationDegrees(c.rotationDegrees);
        EXPECT_EQ(red->getLocalPosition(), c.position) << c.label;
        EXPECT_EQ(red->getLocalRotation(), probe.getLocalRotation()) << c.label;
        EXPECT_EQ(red->getLocalScale(), c.scale) << c.label;
        camera->deselect();
    }
    input().mEditor.toggleGrid();
    // Looks for the last grid message, because the capture also holds the one from switching it on
    // and the lines of the cases.
    EXPECT_EQ(quiet.out().substr(quiet.out().rfind("Message: Editor: Grid")),
              "Message: Editor: Grid off\n");
}

// Once the editor's lines are up, its steps allocate nothing until something is edited.
TEST_F(EditorTest, StepsWithASelectionAndTheKeysOnScreenAllocateNothing) {
    // The list of editor keys is shown only with the menus on, and the test wants it on the screen
    // while it counts.
    Config::system.menus = true;
    {
        ConsoleCapture quiet;
        clickAt(sf::Mouse::Left, 80, 60);
    }
    ASSERT_EQ(camera->getSelection(), red);
    // Lets the selection line and the list of keys be created first, since building them may
    // allocate.
    step(2);
    ASSERT_EQ(TextRenderer::instance().mTexts.count("editorKeys"), 1u);
    const long before = allocationCount();
    step(10);
    // Ten steps with nothing edited must reuse the text that is there; a line built anew in each
    // step would show up here.
    EXPECT_EQ(allocationCount() - before, 0);
    Config::system.menus = false;
    // Following the marble again ends editing, so the next step takes the list of keys away.
    camera->setTarget(marble);
    step();
    EXPECT_EQ(TextRenderer::instance().mTexts.count("editorKeys"), 0u);
}

// The editor's keys on a level read from its file, end to end through the input device.
class EditorFileTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // One box, two units wide and deep and one high, serves for the four models, as these
        // tests depend on their presence and not on their shape.
        const std::string cube = fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1});
        for (const char* name : {"marble.obj", "cube.obj", "jewel.obj", "goal.obj"}) {
            dir.write(std::string("res/models/") + name, cube);
        }
        // Models cached under the same names by an earlier test would otherwise be used instead of
        // the files just written.
        ModelLoader::clear();
        dir.write("res/levels/levels.json", R"(["keys.json"])");
        dir.write("res/levels/keys.json", kLevel);
        load();
        display().mMouseCaptured = false;
        device->mouse = sf::Vector2i(0, 0); // up and to the left: the ray meets nothing
    }
    void TearDown() override {
        game().mLevel.reset();
        ModelLoader::clear();
        InputTest::TearDown();
    }
    // Reads the level from its file each time, so calling it again after F12 shows what was really
    // saved.
    void load() {
        ConsoleCapture quiet;
        ModelLoader::getModel("jewel.obj"); // its import's lines are not the editor's
        LevelLoader loader(camera, marble);
        game().mLevel = loader.loadLevel(0, marble);
    }
    // Ends with a step in which the key is up, so the same key can be tapped again straight away.
    void tap(Key key) {
        device->press(key);
        step();
        device->release(key);
        step();
    }
    std::size_t objects() const { return game().mLevel->mObjects.size(); }

    // Carries a comment at the top and one after the floor, so that the saved text shows whether
    // an edit keeps what the author of a level wrote.
    static inline const std::string kLevel = R"(// A level to edit.
{
    "objects": [
        {"model": "cube.obj", "position": [0, -0.5, -20], "collision": "box"} // the floor
    ]
}
)";
};

TEST_F(EditorFileTest, InTheFreeCameraNAddsJMakesAGoalAndF12SavesIt) {
    // While following, the editor's keys do nothing: V is the power-up's.
    const std::size_t before = objects();
    for (const Key key :
         {Key::N, Key::V, Key::K, Key::J, Key::Z, Key::Y, Key::H, Key::LBracket, Key::RBracket}) {
        tap(key);
    }
    EXPECT_EQ(objects(), before);
    EXPECT_EQ(TextRenderer::instance().mTexts.count("editorKeys"), 0u);

    tap(Key::F);
    ASSERT_EQ(camera->getTarget(), nullptr);
    // A fixed view makes the place of the new object predictable: five units ahead of a camera at
    // z = 10 is z = 5.
    camera->setProjection(160, 120);
    camera->mPosition = glm::vec3(0.0f, 0.0f, 10.0f);
    camera->mYaw = 0.0f;
    camera->mPitch = 0.0f;
    ConsoleCapture console;
    tap(Key::N);
    ASSERT_EQ(objects(), before + 1);
    // The added object becomes the selection, which is why J, pressed next, works on it without a
    // click.
    const std::shared_ptr<GameObject> added = camera->getSelection();
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->mCollectible);
    tap(Key::J);
    // The two roles exclude each other here: becoming a goal also takes away the jewel's being
    // collectible.
    EXPECT_FALSE(added->mCollectible);
    EXPECT_TRUE(added->mWin);
    tap(Key::F12);
    EXPECT_EQ(console.out(), "Message: Editor: Added jewel at (0.00, 0.00, 5.00)\n"
                             "Message: Editor: the object is a goal now\n"
                             "Message: Editor: Saved 1 object to res/levels/keys.json (the "
                             "previous versions are kept as .bak)\n");
    EXPECT_EQ(console.err(), "");
    // With the menus off the screen shows none of the editor's keys.
    EXPECT_EQ(TextRenderer::instance().mTexts.count("editorKeys"), 0u);

    load();
    ASSERT_EQ(objects(), before + 1);
    // The list has before + 1 entries, so this index is the last but one: the saved object comes
    // after the floor, and one more entry follows it.
    const std::shared_ptr<GameObject> goal = game().mLevel->mObjects[before - 1];
    EXPECT_TRUE(goal->mWin);
    EXPECT_FALSE(goal->mCollectible);
    EXPECT_EQ(goal->getLocalPosition(), glm::vec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(goal->mCollision, "box");
    ASSERT_TRUE(goal->getPhysicsObject());
    // The comma the new entry needs is set before the floor's comment, not after it, where it
    // would be part of the comment and leave the file invalid.
    EXPECT_EQ(dir.read("res/levels/keys.json"), R"(// A level to edit.
{
    "objects": [
        {"model": "cube.obj", "position": [0, -0.5, -20], "collision": "box"}, // the floor
        {"model": "jewel.obj", "win": true, "position": [0, 0, 5], "collision": "box"}
    ]
}
)");
    // Lets the camera follow the marble again, as it did when the test began.
    tap(Key::F);
}

TEST_F(EditorFileTest, WithTheMenusTheFreeCameraShowsTheEditorsKeys) {
    Config::system.menus = true;
    tap(Key::F);
    TextRenderer& overlay = TextRenderer::instance();
    ASSERT_EQ(overlay.mTexts.count("editorPalette"), 1u);
    EXPECT_EQ(overlay.mTexts.find("editorPalette")->second.text, "Palette: jewel   Grid off");
    EXPECT_EQ(overlay.mTexts.find("editorKeys")->second.text,
              "Editor: N add, [ ] palette, V duplicate, K remove, J flags");
    {
        ConsoleCapture console;
        // The palette is a ring: jewel is its last entry, so one step forward arrives at goal, the
        // first.
        tap(Key::RBracket);
        tap(Key::H);
        EXPECT_EQ(console.out(),
                  "Message: Editor: Palette: goal\n"
                  "Message: Editor: Grid on: 0.5 m, 15 degrees, 0.25 of scale a step\n");
    }
    EXPECT_EQ(overlay.mTexts.find("editorPalette")->second.text, "Palette: goal   Grid on");
    tap(Key::F);
    EXPECT_EQ(overlay.mTexts.count("editorPalette"), 0u);
    EXPECT_EQ(overlay.mTexts.count("editorKeys"), 0u);
    Config::system.menus = false;
    // The grid and the palette's place are the editor's own state and are not undone by leaving
    // the free camera, so both are put back by hand.
    input().mEditor.mGrid = false;
    input().mEditor.mPalette.step(-1);
}

// The palette lists the models of the set being played: choosing another set in the menus
// brings its models and drops the last set's, keeping the chosen entry when it stays.
TEST(EditorPaletteSets, ThePaletteFollowsTheSetBeingPlayed) {
    TempWorkdir dir;
    dir.write("res/models/platform.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("sets/mine/models/arch.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("sets/other/models/bridge.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    // Steps once round the ring, so the list begins after the current entry and ends with it, and
    // the choice is unchanged afterwards. Starting from jewel, the first label is goal and the
    // last is jewel.
    const auto labels = [](EditorPalette& palette) {
        std::string text;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            text += palette.step(1).label + " ";
        }
        return text;
    };
    EditorPalette palette;
    const std::string ready = "goal checkpoint super-jump super-speed glide time-stop ";
    EXPECT_EQ(labels(palette), ready + "platform.obj jewel ");
    // The set adds arch.obj to the models in res/models and does not replace them, so platform.obj
    // stays in the list.
    SetPaths::use("mine", (dir.path() / "sets/mine").string());
    EXPECT_EQ(palette.current().label, "jewel");
    EXPECT_EQ(labels(palette), ready + "arch.obj platform.obj jewel ");
    // One step back from jewel chooses a model that both sets offer, which the change of set below
    // must not lose.
    palette.step(-1);
    EXPECT_EQ(palette.current().label, "platform.obj");
    SetPaths::use("other", (dir.path() / "sets/other").string());
    EXPECT_EQ(palette.current().label, "platform.obj") << "the chosen model stays chosen";
    // The choice is now platform.obj, so the list starts at jewel and ends with platform.obj.
    // arch.obj went with its set and bridge.off came in its place.
    EXPECT_EQ(labels(palette), "jewel " + ready + "bridge.off platform.obj ");
    // Leaves the sets, so that only the models in res/models remain and later tests do not find
    // this one's folders in use.
    SetPaths::use("", "");
    EXPECT_EQ(palette.step(1).label, "jewel");
    EXPECT_EQ(labels(palette), ready + "platform.obj jewel ");
}

} // namespace
