#include "input/Input.h"

#include "game/Level.h"
#include "level/JsonRead.h"
#include "level/LevelLoader.h"
#include "render/TextRenderer.h"
#include "support/ConsoleCapture.h"
#include "support/RecordingAudioDevice.h"

#include "InputFixture.h"

#include <SFML/Window/Window.hpp>
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(InputTest, AHeldKeyActsOncePerPress) {
    ConsoleCapture console;
    device->press(Key::P);
    step(5);
    EXPECT_TRUE(game().mPaused);
    device->release(Key::P);
    step();
    device->press(Key::P);
    step(3);
    EXPECT_FALSE(game().mPaused);
    EXPECT_EQ(console.out(), "Paused\nUnpaused\n");

    // P and Pause pressed together: P is taken and Pause is not looked at, so Pause is still a
    // new press in the next step.
    device->release(Key::P);
    step();
    device->press(Key::P);
    device->press(Key::Pause);
    step();
    EXPECT_TRUE(game().mPaused);
    step();
    EXPECT_FALSE(game().mPaused);
    step(2);
    EXPECT_EQ(console.out(), "Paused\nUnpaused\nPaused\nUnpaused\n");
}

sf::Event keyEvent(sf::Event::EventType type, Key key) {
    sf::Event e = event(type);
    e.key.code = key;
    return e;
}

TEST_F(InputTest, AKeyTappedBetweenTwoStepsStillActsOnce) {
    // Down and up again before the step reads the keyboard: only the window's events saw it.
    ConsoleCapture console;
    for (Key key : {Key::F2, Key::P, Key::F2, Key::P}) {
        device->push(keyEvent(sf::Event::KeyPressed, key));
        device->push(keyEvent(sf::Event::KeyReleased, key));
        step(3);
    }
    EXPECT_EQ(console.out(), "Performance output on\nPaused\nPerformance output off\nUnpaused\n");

    device->push(keyEvent(sf::Event::KeyPressed, Key::Escape));
    device->push(keyEvent(sf::Event::KeyReleased, Key::Escape));
    step();
    EXPECT_TRUE(display().mQuit);
}

TEST_F(InputTest, APressSeenBothHeldAndAsEventActsOnce) {
    ConsoleCapture console;
    // Held, with the key repeat's events arriving step after step.
    device->press(Key::P);
    for (int i = 0; i < 3; ++i) {
        device->push(keyEvent(sf::Event::KeyPressed, Key::P));
        step();
    }
    // Taken from the held state; its event only arrives after the key went up.
    device->release(Key::P);
    device->push(keyEvent(sf::Event::KeyPressed, Key::P));
    device->push(keyEvent(sf::Event::KeyReleased, Key::P));
    step(2);
    EXPECT_EQ(console.out(), "Paused\n");

    // A tap the paused game does not look at is not kept for later.
    device->push(keyEvent(sf::Event::KeyPressed, Key::Num1));
    device->push(keyEvent(sf::Event::KeyReleased, Key::Num1));
    step();
    device->push(keyEvent(sf::Event::KeyPressed, Key::P));
    step();
    device->release(Key::P);
    step();
    EXPECT_EQ(console.out(), "Paused\nUnpaused\n");
    EXPECT_EQ(game().mLevel, nullptr);
}

TEST_F(InputTest, CommandKeysActOncePerPressAlsoWhilePaused) {
    game().mPaused = true;
    ConsoleCapture console;
    device->press(Key::R);
    device->press(Key::F9);
    device->press(Key::F2);
    step(3);
    device->release(Key::F9);
    step();
    device->press(Key::F9);
    step();
    EXPECT_EQ(console.out(), "Reloading shaders\nPerformance output on\nTransparency off\n"
                             "Transparency on\n");
    EXPECT_TRUE(Config::system.transparency);
    game().togglePerformanceOutput();
}

TEST_F(InputTest, F1ShowsAndHidesTheHelpWithItsStatusLines) {
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mHelpVisible = false;
    overlay.mTexts.clear();
    game().mPaused = true; // the command keys work while paused
    ConsoleCapture console;
    device->press(Key::F1);
    step(2);
    device->release(Key::F1);
    EXPECT_TRUE(overlay.mHelpVisible);
    EXPECT_EQ(console.out(), kHelpText);
    // One source for the console and the overlay: the overlay's lines read top down.
    std::string shown;
    for (auto line = overlay.helpLines().rbegin(); line != overlay.helpLines().rend(); ++line) {
        shown += line->text + "\n";
    }
    EXPECT_EQ(console.out(), shown);

    // A status key while help is shown also sets the debug line.
    console.clear();
    device->press(Key::F8);
    step();
    device->release(Key::F8);
    EXPECT_FALSE(camera->mCulling);
    EXPECT_EQ(console.out(), "View frustum culling off\n");
    EXPECT_EQ(overlay.mTexts.at("debug").text, "View frustum culling off");

    // F1 again: help gone, and the debug line with it.
    device->press(Key::F1);
    step();
    device->release(Key::F1);
    EXPECT_FALSE(overlay.mHelpVisible);
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);

    // Help hidden: status lines go to the console only.
    console.clear();
    device->press(Key::F8);
    step();
    EXPECT_TRUE(camera->mCulling);
    EXPECT_EQ(console.out(), "View frustum culling on\n");
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);
}

TEST_F(InputTest, EscapeAndTheExitButtonQuit) {
    device->press(Key::Escape);
    step();
    EXPECT_TRUE(display().mQuit);

    display().mQuit = false;
    device->release(Key::Escape);
    connect(0);
    device->pads[0].buttons = {2};
    step();
    EXPECT_TRUE(display().mQuit);

    display().mQuit = false;
    Config::joystick.enabled = false;
    input().mLatch.mButtonLatch.clear();
    step();
    EXPECT_FALSE(display().mQuit) << "a disabled joystick is not read";
}

TEST_F(InputTest, LeftControlCapturesAndReleasesThePointer) {
    device->mouse = sf::Vector2i(5, 7);
    device->press(Key::LControl);
    step(2);
    EXPECT_FALSE(display().mMouseCaptured);
    EXPECT_TRUE(device->cursorVisible);
    EXPECT_TRUE(device->warps.empty()) << "releasing leaves the pointer where it is";
    device->release(Key::LControl);
    step();
    device->press(Key::LControl);
    step();
    EXPECT_TRUE(display().mMouseCaptured);
    EXPECT_FALSE(device->cursorVisible);
    ASSERT_FALSE(device->warps.empty());
    EXPECT_EQ(device->warps.front(), sf::Vector2i(80, 60));
}

TEST_F(InputTest, ResumingWarpsACapturedPointerToTheCentre) {
    device->press(Key::P);
    step();
    device->release(Key::P);
    step();
    device->warps.clear();
    device->mouse = sf::Vector2i(3, 3);
    device->press(Key::P);
    step();
    EXPECT_FALSE(game().mPaused);
    ASSERT_FALSE(device->warps.empty());
    EXPECT_EQ(device->warps.front(), sf::Vector2i(80, 60));
}

TEST_F(InputTest, WindowEventsSetTheDisplayFlagsAndTheWindowSize) {
    // The event reports a resize the window has had; the targets follow the window.
    display().getWindow()->setSize(sf::Vector2u(301, 199));
    sf::Event resized = event(sf::Event::Resized);
    resized.size.width = 301;
    resized.size.height = 199;
    device->push(resized);
    device->push(event(sf::Event::Closed));
    step();
    EXPECT_EQ(Config::system.width, 301);
    EXPECT_EQ(Config::system.height, 199);
    const sf::Vector2u size = display().getWindow()->getSize();
    EXPECT_EQ(display().mCenter, sf::Vector2i(int(size.x / 2), int(size.y / 2)));
    EXPECT_EQ(display().targetSize(), sf::Vector2i(301, 199)) << "targets rebuilt at the new size";
    EXPECT_FLOAT_EQ(camera->mAspect, 301.0f / 199.0f) << "the projection follows the window";
    EXPECT_EQ(TextRenderer::instance().mProjection,
              glm::ortho(0.0f, 301.0f, 0.0f, 199.0f, -1.0f, 1.0f))
        << "and so does the overlay's";
    EXPECT_TRUE(display().mQuit);
    EXPECT_TRUE(device->events.empty()) << "every pending event is taken in one step";

    device->push(event(sf::Event::LostFocus));
    step();
    EXPECT_FALSE(display().mHasFocus);
    device->push(event(sf::Event::GainedFocus));
    step();
    EXPECT_TRUE(display().mHasFocus);
}

TEST_F(InputTest, WithoutFocusNoKeyOrButtonIsRead) {
    device->push(event(sf::Event::LostFocus));
    device->press(Key::P);
    device->press(Key::Escape);
    connect(0);
    device->pads[0].buttons = {3};
    step(3);
    EXPECT_FALSE(game().mPaused);
    EXPECT_FALSE(display().mQuit);
    EXPECT_TRUE(input().mLatch.mKeyLatch.empty());

    // Keys still held when the focus comes back act then.
    ConsoleCapture console;
    device->push(event(sf::Event::GainedFocus));
    step();
    EXPECT_TRUE(game().mPaused);
    EXPECT_TRUE(display().mQuit);
    EXPECT_EQ(console.out(), "Paused\n");
}

TEST_F(InputTest, ButtonsLatchPerJoystick) {
    connect(0);
    connect(1);
    const std::vector<int> buttons{3};
    device->pads[0].buttons = {3};
    device->pads[1].buttons = {3};
    EXPECT_TRUE(input().buttonsPressedOnce(buttons));
    EXPECT_TRUE(input().mLatch.mButtonLatch[0][3]);
    EXPECT_TRUE(input().mLatch.mButtonLatch[1][3]) << "every pad that pressed it latches";
    EXPECT_FALSE(input().buttonsPressedOnce(buttons));

    // Pad 1 lets go and presses again while pad 0 still holds: a new press.
    device->pads[1].buttons.clear();
    step();
    device->pads[1].buttons = {3};
    EXPECT_TRUE(input().buttonsPressedOnce(buttons));
    EXPECT_FALSE(input().buttonsPressedOnce(buttons));
}

TEST_F(InputTest, ButtonListsAreTakenInOrderAndBadNumbersAreNeverPressed) {
    connect(0);
    device->pads[0].buttons = {1, 5};
    EXPECT_TRUE(input().buttonsPressedOnce({-1, 99, 1, 5}));
    EXPECT_TRUE(input().mLatch.mButtonLatch[0][1]);
    EXPECT_FALSE(input().mLatch.mButtonLatch[0][5]) << "the first button that fired ends the walk";
    EXPECT_TRUE(input().buttonsPressedOnce({1, 5}));
    EXPECT_FALSE(input().buttonsPressedOnce({1, 5}));
    EXPECT_TRUE(input().buttonsHeld({1, 5}));
    EXPECT_FALSE(input().buttonsHeld({-3, 40}));
}

TEST_F(InputTest, JoysticksAreWalkedFromZeroWhileConnected) {
    // A pad in slot 1 without one in slot 0 is not reached.
    connect(1);
    device->pads[1].buttons = {0};
    device->pads[1].axes[sf::Joystick::X] = 100.0f;
    EXPECT_FALSE(input().buttonsHeld({0}));
    EXPECT_FALSE(input().buttonsPressedOnce({0}));
    EXPECT_EQ(input().axis(0, 0.1f), 0.0f);
}

TEST_F(InputTest, AxesSumOverPadsWithADeadZoneEach) {
    EXPECT_EQ(input().axis(0, 0.1f), 0.0f) << "no joystick, no movement";
    connect(0);
    connect(1);
    device->pads[0].axes[sf::Joystick::X] = 100.0f;
    device->pads[1].axes[sf::Joystick::X] = 100.0f;
    EXPECT_FLOAT_EQ(input().axis(0, 0.1f), 2.0f);
    EXPECT_FLOAT_EQ(Input::shape(input().axis(0, 0.1f)), 4.0f);

    struct Case {
        float pad0, pad1, deadZone, sum;
    };
    const Case cases[] = {
        {5.0f, 50.0f, 0.1f, 0.5f},    // pad 0 inside its dead zone adds nothing
        {10.0f, -30.0f, 0.1f, -0.3f}, // exactly at the dead zone is inside
        {-100.0f, -100.0f, 0.0f, -2.0f},
        {5.0f, 5.0f, 0.0f, 0.1f}, // no dead zone: small values count
    };
    for (const Case& c : cases) {
        device->pads[0].axes[sf::Joystick::Y] = c.pad0;
        device->pads[1].axes[sf::Joystick::Y] = c.pad1;
        EXPECT_NEAR(input().axis(1, c.deadZone), c.sum, 1e-6f) << c.pad0 << " " << c.pad1;
    }
    EXPECT_FLOAT_EQ(Input::shape(-0.5f), -0.25f);
    EXPECT_EQ(input().axis(-1, 0.0f), 0.0f);
    EXPECT_EQ(input().axis(8, 0.0f), 0.0f);
}

TEST_F(InputTest, MovementKeysCombineIntoForwardAndSideAmounts) {
    struct Case {
        std::vector<Key> keys;
        float side, forward;
    };
    const Case cases[] = {
        {{Key::W, Key::Up}, 0, 1},    {{Key::W, Key::Down}, 0, 0},
        {{Key::S, Key::Down}, 0, -1}, {{Key::Up, Key::S}, 0, 0},
        {{Key::A, Key::Left}, -1, 0}, {{Key::A, Key::D}, 0, 0},
        {{Key::Right}, 1, 0},         {{Key::Left, Key::Right}, 0, 0},
        {{Key::W, Key::D}, 1, 1}, // a diagonal is no faster than a straight push
    };
    const float acceleration = Config::player.acceleration;
    for (const Case& c : cases) {
        device->keys = std::set<Key>(c.keys.begin(), c.keys.end());
        step();
        // The marble faces -z with yaw 0; right is +x.
        glm::vec3 push(c.side, 0.0f, -c.forward);
        if (glm::length(push) > 1.0f) {
            push = glm::normalize(push);
        }
        std::string keys;
        for (Key key : c.keys) {
            keys += std::to_string(key) + " ";
        }
        expectNear(takeForce(), push * acceleration, keys);
    }
}

TEST_F(InputTest, AHeldJumpJumpsOnceAndPushesWhileHeld) {
    marble->mContacts[ground] = {glm::vec3(0.0f)}; // touching something
    device->press(Key::Space);
    step();
    EXPECT_EQ(jumps(), 1);
    EXPECT_GT(marble->mJumpTime, 0.0f);
    EXPECT_TRUE(marble->mJumpForceApplied) << "holding pushes in the same step";

    // The cooldown runs out while Space stays down: still one jump.
    marble->mJumpTime = 0.0f;
    step(3);
    EXPECT_EQ(jumps(), 1);

    // RControl is a second jump key; a new press during the cooldown is refused and consumed.
    device->release(Key::Space);
    marble->mJumpTime = 0.3f;
    device->press(Key::RControl);
    step();
    EXPECT_EQ(jumps(), 1);
    marble->mJumpTime = 0.0f;
    step();
    EXPECT_EQ(jumps(), 1);
    device->release(Key::RControl);
    step();
    device->press(Key::Space);
    step();
    EXPECT_EQ(jumps(), 2);
}

// Keys reach the game through the bindings' table: a rebound action answers its new keys only,
// in play and among the command keys.
TEST_F(InputTest, ReboundActionsAnswerTheirNewKeysOnly) {
    struct Restore {
        ~Restore() { Input::instance().mBindings = Bindings(); }
    } restore;
    input().mBindings.bind(InputAction::Jump, {Key::J});
    input().mBindings.bind(InputAction::Transparency, {Key::K});
    marble->mContacts[ground] = {glm::vec3(0.0f)};
    const bool transparency = Config::system.transparency;

    struct Case {
        Key key;
        int jumps;             // jumps heard after the press
        bool jumpForce;        // the held key pushes in the same step
        bool transparencyFlip; // F9's action
    };
    const Case cases[] = {
        {Key::Space, 0, false, false},
        {Key::F9, 0, false, false},
        {Key::K, 0, false, true},
        {Key::J, 1, true, false},
    };
    for (const Case& c : cases) {
        const int before = jumps();
        const bool shown = Config::system.transparency;
        marble->mJumpTime = 0.0f;
        marble->mJumpForceApplied = false;
        device->press(c.key);
        step();
        EXPECT_EQ(jumps() - before, c.jumps) << c.key;
        EXPECT_EQ(marble->mJumpForceApplied, c.jumpForce) << c.key;
        EXPECT_EQ(Config::system.transparency != shown, c.transparencyFlip) << c.key;
        device->release(c.key);
        step();
    }
    Config::system.transparency = transparency;
}

// The player's settings file rebinds play through `controls.*`: a rebound jump answers its new
// key only; a name no key has, and a key another action already has, are refused with a line
// naming the setting and the file, and that action keeps the game's own keys. Two actions may
// swap their keys.
TEST_F(InputTest, KeysFromThePlayersSettingsRebindPlayAndADuplicateIsRefused) {
    struct Restore {
        ~Restore() {
            Config::reset();
            Input::instance().applyControls();
        }
    } restore;
    dir.write("config.json", R"({"paths": {}, "system": {}, "joystick": {}, "player": {},
                                 "audio": {}, "sounds": [], "music": []})");
    dir.write("config.player.json", R"({"controls": {"jump": "J", "power-up": "M",
                                        "turn-left": "Nothing", "forward": "S", "back": "W"}})");
    ConsoleCapture console;
    Config::load(nullptr);
    input().applyControls();
    EXPECT_EQ(console.err(),
              "Error: Config: Invalid value for controls.turn-left in: config.player.json\n"
              "Error: Config: controls.power-up gives M, which is already the key of mute; using "
              "V in: config.player.json\n");
    const Bindings& keys = input().mBindings;
    EXPECT_EQ(keys.keysText(InputAction::Jump), "J");
    EXPECT_EQ(keys.keysText(InputAction::UsePowerUp), "V");
    EXPECT_EQ(keys.keysText(InputAction::TurnLeft), "Q");
    EXPECT_EQ(keys.keysText(InputAction::Forward), "S") << "swapped with back";
    EXPECT_EQ(keys.keysText(InputAction::Back), "W");
    EXPECT_EQ(keys.keysText(InputAction::FlyUp), "J") << "the free camera rises on the jump key";

    marble->mContacts[ground] = {glm::vec3(0.0f)};
    for (const Key key : {Key::Space, Key::RControl, Key::J}) {
        const int before = jumps();
        marble->mJumpTime = 0.0f;
        device->press(key);
        step();
        device->release(key);
        step();
        EXPECT_EQ(jumps() - before, key == Key::J ? 1 : 0) << Bindings::keyName(key);
    }
}

TEST_F(InputTest, PausedTheGameKeepsOnlyWindowAndCommandControls) {
    game().mPaused = true;
    device->press(Key::W);
    device->press(Key::F);
    device->press(Key::Space);
    marble->mContacts[ground] = {glm::vec3(0.0f)};
    device->mouse = sf::Vector2i(100, 70);
    sf::Event wheel = event(sf::Event::MouseWheelScrolled);
    wheel.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    wheel.mouseWheelScroll.delta = 1.0f;
    device->push(wheel);
    const float pitch = camera->mPitch;
    step(2);
    expectNear(takeForce(), glm::vec3(0.0f));
    EXPECT_TRUE(marble->mNotMoved);
    EXPECT_EQ(jumps(), 0);
    EXPECT_EQ(camera->getTarget(), marble) << "F is not read while paused";
    EXPECT_EQ(camera->mDistance, 4.0f) << "the wheel is ignored while paused";
    EXPECT_EQ(marble->mYaw, 0.0f);
    EXPECT_EQ(camera->mPitch, pitch);
    EXPECT_TRUE(device->warps.empty());
    EXPECT_FALSE(input().mLatch.mKeyLatch[Key::F]);

    // Resumed: the keys still held act now.
    game().mPaused = false;
    step();
    EXPECT_EQ(camera->getTarget(), nullptr);
}

TEST_F(InputTest, FreeCameraFliesWithTheMovementKeys) {
    device->press(Key::F);
    step();
    ASSERT_EQ(camera->getTarget(), nullptr);
    camera->mPosition = glm::vec3(0.0f);
    camera->mYaw = 0.0f;
    camera->mPitch = 0.0f;
    device->release(Key::F);
    device->press(Key::W);
    step();
    expectNear(camera->mPosition, glm::vec3(0.0f, 0.0f, -20.0f / 60.0f));
    expectNear(takeForce(), glm::vec3(0.0f), "the marble stays");

    camera->mPosition = glm::vec3(0.0f);
    device->keys = {Key::LShift, Key::Space, Key::X};
    step();
    EXPECT_EQ(camera->mSpeed, 80.0f);
    expectNear(camera->mPosition, glm::vec3(0.0f), "up and down cancel");
    device->keys = {Key::RControl};
    step();
    EXPECT_EQ(camera->mSpeed, 20.0f);
    expectNear(camera->mPosition, glm::vec3(0.0f, 20.0f / 60.0f, 0.0f));

    // The wheel changes nothing in free flight.
    sf::Event wheel = event(sf::Event::MouseWheelScrolled);
    wheel.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    wheel.mouseWheelScroll.delta = 2.0f;
    device->push(wheel);
    step();
    EXPECT_EQ(camera->mDistance, 4.0f);

    device->keys = {Key::F};
    step();
    EXPECT_EQ(camera->getTarget(), marble);
}

TEST_F(InputTest, ZoomFollowsTheWheelAndThePageKeys) {
    sf::Event wheel = event(sf::Event::MouseWheelScrolled);
    wheel.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    wheel.mouseWheelScroll.delta = 1.5f;
    device->push(wheel);
    step();
    EXPECT_FLOAT_EQ(camera->mDistance, 2.5f);
    device->press(Key::PageDown);
    step(30);
    EXPECT_NEAR(camera->mDistance, 3.5f, 1e-4f);
    device->press(Key::PageUp);
    step(30);
    EXPECT_NEAR(camera->mDistance, 3.5f, 1e-4f);
}

TEST_F(InputTest, TheCapturedMouseTurnsTheMarbleAndPitchesTheCamera) {
    const float pitch = camera->mPitch;
    device->mouse = sf::Vector2i(90, 64); // 10 right, 4 down of the centre
    step();
    EXPECT_FLOAT_EQ(marble->mYaw, -10.0f * Config::system.lookSensitivity);
    EXPECT_FLOAT_EQ(camera->mPitch, pitch + 4.0f * camera->mLookRate);
    EXPECT_EQ(device->mouse, sf::Vector2i(80, 60)) << "the pointer goes back to the centre";
    EXPECT_FLOAT_EQ(camera->mYaw, -marble->mYaw) << "the camera follows at once";

    // Far down: the pitch stops at its limit while following.
    device->mouse = sf::Vector2i(80, 60 + 100000);
    step();
    EXPECT_FLOAT_EQ(camera->mPitch, camera->mPitchMax);

    // Released (LControl): moving the mouse does nothing.
    device->press(Key::LControl);
    step();
    const float yaw = marble->mYaw;
    device->warps.clear();
    device->mouse = sf::Vector2i(0, 0);
    step();
    EXPECT_EQ(marble->mYaw, yaw);
    EXPECT_FLOAT_EQ(camera->mPitch, camera->mPitchMax);
    EXPECT_TRUE(device->warps.empty());
}

TEST_F(InputTest, TwoPadsAddUpAndAreShaped) {
    connect(0);
    connect(1);
    device->pads[0].axes[sf::Joystick::Z] = 100.0f; // look x
    device->pads[1].axes[sf::Joystick::Z] = 100.0f;
    const float dt = 1.0f / 60.0f;
    step();
    // 2 shaped to 4, times 1200 per second.
    EXPECT_NEAR(marble->mYaw, -dt * 4.0f * 1200.0f * Config::system.lookSensitivity, 1e-5f);

    // Move x: pad 0 inside the dead zone adds nothing, pad 1 at half gives 0.25 after shaping.
    device->pads[0].axes[sf::Joystick::Z] = 0.0f;
    device->pads[1].axes[sf::Joystick::Z] = 0.0f;
    device->pads[0].axes[sf::Joystick::X] = 5.0f;
    device->pads[1].axes[sf::Joystick::X] = 50.0f;
    marble->mYaw = 0.0f;
    takeForce();
    step();
    expectNear(takeForce(), glm::vec3(0.25f * Config::player.acceleration, 0.0f, 0.0f));

    // Stick forward (negative y) rolls forward.
    device->pads[0].axes[sf::Joystick::X] = 0.0f;
    device->pads[1].axes[sf::Joystick::X] = 0.0f;
    device->pads[0].axes[sf::Joystick::Y] = -100.0f;
    step();
    expectNear(takeForce(), glm::vec3(0.0f, 0.0f, -Config::player.acceleration));
}

TEST_F(InputTest, JoystickButtonsJumpAndSwitchTheCamera) {
    connect(0);
    marble->mContacts[ground] = {glm::vec3(0.0f)};
    device->pads[0].buttons = {4};
    step(3);
    EXPECT_EQ(jumps(), 1);
    EXPECT_TRUE(marble->mJumpForceApplied);

    device->pads[0].buttons = {8};
    step(2);
    EXPECT_EQ(camera->getTarget(), nullptr);

    // Free flight on the stick: up and down come from the two triggers, halved and doubled.
    camera->mPosition = glm::vec3(0.0f);
    camera->mYaw = 0.0f;
    camera->mPitch = 0.0f;
    device->pads[0].axes[sf::Joystick::V] = 100.0f; // camera up
    step();
    expectNear(camera->mPosition, glm::vec3(0.0f, -2.0f * 0.25f * 20.0f / 60.0f, 0.0f));
}

TEST_F(InputTest, ZoomTriggersHaveNoDeadZoneOfTheirOwn) {
    connect(0);
    // Zoom out fully: (1 - 0) * 0.5 shaped to 0.25, 8 units per second.
    device->pads[0].axes[sf::Joystick::V] = 100.0f;
    step();
    EXPECT_NEAR(camera->mDistance, 4.0f + 0.25f * 8.0f / 60.0f, 1e-5f);
    // A light touch: 0.3 * 0.5 = 0.15 shaped to 0.0225 is below the dead zone of the result.
    device->pads[0].axes[sf::Joystick::V] = 30.0f;
    const float distance = camera->mDistance;
    step();
    EXPECT_EQ(camera->mDistance, distance);
}

struct AudioKeyCase {
    const char* what;
    bool paused;
    std::vector<Key> keys;
    const char* printed;
};

TEST_F(InputTest, AudioKeysActOncePerPressWithTheirMessages) {
    // Every case starts on a playlist of three songs at its last one, at full volumes, unmuted.
    const std::vector<Key> tenDeletes(10, Key::Delete);
    const AudioKeyCase cases[] = {
        {"Insert at full volume", false, {Key::Insert}, "Sound volume: 1\n"},
        {"Delete ten times", false, tenDeletes,
         "Sound volume: 0.9\nSound volume: 0.8\nSound volume: 0.7\nSound volume: 0.6\n"
         "Sound volume: 0.5\nSound volume: 0.4\nSound volume: 0.3\nSound volume: 0.2\n"
         "Sound volume: 0.1\nSound volume: 0\n"},
        {"End, End, Home",
         false,
         {Key::End, Key::End, Key::Home},
         "Music volume: 0.9\nMusic volume: 0.8\nMusic volume: 0.9\n"},
        {"Return from the last song",
         false,
         {Key::Return, Key::Return},
         "Song index: 0\nSong index: 1\n"},
        {"M, then Insert",
         false,
         {Key::M, Key::Insert},
         "Audio muted.\nAudio unmuted.\nSound volume: 1\n"},
        {"M, Return, M", false, {Key::M, Key::Return, Key::M}, "Audio muted.\nAudio unmuted.\n"},
        {"paused", true, {Key::M, Key::Return, Key::Delete}, ""},
    };
    for (const char* song : {"a.ogg", "b.ogg", "c.ogg"}) {
        dir.write(std::string("res/music/") + song, "x");
    }
    Audio& audio = Audio::instance();
    for (const AudioKeyCase& c : cases) {
        audio.setDevice(std::make_shared<RecordingAudioDevice>());
        for (const char* song : {"a.ogg", "b.ogg", "c.ogg"}) {
            audio.addMusic(song, 1.0f);
        }
        audio.mSongIndex = 2;
        audio.mSoundVolume = 1.0f;
        audio.mMusicVolume = 1.0f;
        audio.mMuted = false;
        game().mPaused = c.paused;
        ConsoleCapture console;
        for (Key key : c.keys) {
            device->press(key);
            step(2); // held: still one action
            device->release(key);
            step();
        }
        EXPECT_EQ(console.out(), c.printed) << c.what;
        EXPECT_EQ(console.err(), "") << c.what;
    }
    audio.setDevice(nullptr);
}

// F11 and Alt+Return switch the window to full screen and back, with `system.fullscreen-keys`;
// Alt+Return then does not also skip the song. Off, F11 does nothing and Alt+Return is Return.
TEST_F(InputTest, F11AndAltReturnSwitchFullScreenOnlyWithTheSetting) {
    for (const char* song : {"a.ogg", "b.ogg"}) {
        dir.write(std::string("res/music/") + song, "x");
    }
    Audio& audio = Audio::instance();
    audio.setDevice(std::make_shared<RecordingAudioDevice>());
    audio.addMusic("a.ogg", 1.0f);
    audio.addMusic("b.ogg", 1.0f);
    audio.mSongIndex = 1;
    sf::Window& window = *display().getWindow();
    const sf::Vector2u windowed = window.getSize();
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const auto tap = [&](std::initializer_list<Key> keys) {
        for (Key key : keys) {
            device->press(key);
        }
        step();
        for (Key key : keys) {
            device->release(key);
        }
        step();
    };
    struct Case {
        bool keys;
        const char* printed;
        bool fullscreenAfterF11;
    };
    for (const Case& c : {Case{false, "Song index: 0\n", false},
                          Case{true, "Full screen on\nFull screen off\n", true}}) {
        SCOPED_TRACE(c.keys ? "fullscreen-keys on" : "fullscreen-keys off");
        Config::system.fullscreenKeys = c.keys;
        Config::system.fullscreen = false;
        ConsoleCapture console;
        tap({Key::F11});
        EXPECT_EQ(Config::system.fullscreen, c.fullscreenAfterF11);
        const sf::Vector2u full = window.getSize();
        if (c.fullscreenAfterF11) {
            EXPECT_EQ(full, sf::Vector2u(desktop.width, desktop.height)) << "covers the screen";
        } else {
            EXPECT_EQ(full, windowed);
        }
        tap({Key::LAlt, Key::Return});
        EXPECT_FALSE(Config::system.fullscreen);
        EXPECT_EQ(window.getSize(), windowed) << "back at the window's own size";
        EXPECT_EQ(console.out(), c.printed);
        EXPECT_EQ(console.err(), "");
    }
    Config::system.fullscreenKeys = false;
    audio.setDevice(nullptr);
}

} // namespace

TEST_F(InputTest, QAndETurnTheHeadingAtTheSetRateBeforeThePush) {
    struct Case {
        std::vector<Key> keys;
        float turn; // +1 left, -1 right
    };
    const Case cases[] = {
        {{Key::Q}, 1}, {{Key::E}, -1}, {{Key::Q, Key::E}, 0}, {{Key::W}, 0}, {{Key::Q, Key::W}, 1}};
    Config::system.turnRate = 90.0f;
    const float dt = 1.0f / 60.0f;
    const float perStep = 90.0f * 0.017453292f * dt;
    for (const Case& c : cases) {
        marble->mYaw = 0.0f;
        marble->beginInputLog();
        takeForce();
        device->keys = std::set<Key>(c.keys.begin(), c.keys.end());
        std::string keys;
        for (Key key : c.keys) {
            keys += std::to_string(key) + " ";
        }
        step(2);
        takeForce();
        step();
        EXPECT_NEAR(marble->mYaw, 3.0f * c.turn * perStep, 1e-6f) << keys;
        camera->update();
        EXPECT_FLOAT_EQ(camera->mYaw, -marble->mYaw) << "the camera turns with it: " << keys;
        // A push of the same step goes along the new heading; the heading is logged before it,
        // so a recording replays it.
        if (device->keys.count(Key::W) != 0) {
            expectNear(takeForce(), marble->getFront() * Config::player.acceleration, keys);
        }
        std::vector<InputEvent> events;
        marble->takeInputEvents(events);
        if (c.turn != 0.0f) {
            ASSERT_FALSE(events.empty()) << keys;
            EXPECT_EQ(events.front().kind, InputEvent::Kind::Yaw) << keys;
            const auto last = std::find_if(events.rbegin(), events.rend(), [](const InputEvent& e) {
                return e.kind == InputEvent::Kind::Yaw;
            });
            EXPECT_EQ(last->a, marble->mYaw) << keys;
        }
    }
    device->keys.clear();

    // The free camera is flown, not turned, by the marble's keys: Q and E leave the heading.
    camera->setTarget(nullptr);
    marble->mYaw = 0.0f;
    device->press(Key::Q);
    step(3);
    EXPECT_EQ(marble->mYaw, 0.0f);
    // Paused, nothing turns.
    camera->setTarget(marble);
    game().mPaused = true;
    step(3);
    EXPECT_EQ(marble->mYaw, 0.0f);
    Config::system.turnRate = SystemSettings{}.turnRate;
}

// A player with the keyboard alone: W to roll, Q and E to turn towards the next point of the
// level's route, nothing else. Gentle Bend's two bends must be taken without leaving the road.
TEST_F(InputTest, KeyboardAloneSteersGentleBendToTheGoal) {
    const PathSettings savedPaths = Config::paths;
    Config::paths.resource = "";
    Config::paths.models = (sourceDir() / "res/models/").string();
    Config::paths.textures = (sourceDir() / "res/textures/").string();
    Config::paths.levels = (sourceDir() / "res/levels/").string();
    Config::paths.records = (dir.path() / "records.json").string();
    Json::Value file;
    std::string errors;
    ASSERT_EQ(JsonRead::parseFile(Config::paths.levels + "gentle_bend.json", file, errors),
              JsonRead::FileStatus::Ok)
        << errors;
    std::vector<glm::vec2> route;
    for (const Json::Value& point : file["route"]) {
        route.emplace_back(point["to"][0].asFloat(), point["to"][2].asFloat());
    }
    ASSERT_GE(route.size(), 3u);

    ConsoleCapture console;
    auto player = std::make_shared<Player>();
    camera->setTarget(player);
    LevelLoader loader(camera, player);
    std::shared_ptr<Level> level = loader.loadLevelFile("gentle_bend.json", player);
    ASSERT_TRUE(level);
    game().mPlayer = player;
    game().mLevel = level;

    const float dt = 1.0f / 60.0f;
    std::size_t next = 1;
    float lowest = player->getPosition().y;
    int steps = 0;
    for (; steps < 60 * 60 && !level->mFinished; ++steps) {
        const glm::vec3 p = player->getPosition();
        lowest = std::min(lowest, p.y);
        ASSERT_GT(p.y, 0.0f) << "left the road at (" << p.x << ", " << p.z << ") heading for "
                             << "route point " << next;
        while (next + 1 < route.size() && glm::distance(glm::vec2(p.x, p.z), route[next]) < 2.0f) {
            ++next;
        }
        const glm::vec2 to = route[next] - glm::vec2(p.x, p.z);
        const float wanted = std::atan2(-to.x, -to.y);
        float error = wanted - player->mYaw;
        error = std::atan2(std::sin(error), std::cos(error));
        const btVector3 v = player->getPhysicsObject()->getBody()->getLinearVelocity();
        const float speed = std::sqrt(v.x() * v.x() + v.z() * v.z());
        device->keys.clear();
        if (error > 0.03f) {
            device->press(Key::Q);
        } else if (error < -0.03f) {
            device->press(Key::E);
        }
        // Off the heading or fast, let go: the marble slows by itself.
        if (std::fabs(error) < 0.3f && speed < 7.0f) {
            device->press(Key::W);
        }
        step();
        level->update(dt, nullptr);
        camera->update();
    }
    device->keys.clear();
    game().mLevel.reset();
    Config::paths = savedPaths;
    EXPECT_TRUE(level->mFinished) << "after " << steps << " steps";
    EXPECT_GT(lowest, 0.3f) << "the marble dropped off the road on the way";
}
