#include "input/Input.h"
#include "config/Config.h"
#include "core/Game.h"
#include "input/ScriptedInputDevice.h"
#include "render/Display.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

namespace {

using Key = sf::Keyboard::Key;

sf::Event event(sf::Event::EventType type) {
    sf::Event e{};
    e.type = type;
    return e;
}

// A game with a real window whose input is read from a scripted device, stepped by hand.
class InputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TempWorkdir settings;
        Config::system.width = 160;
        Config::system.height = 120;
        Config::system.vsync = false;
        sGame = new Game;
        sGame->mDisplay = std::make_shared<Display>();
    }
    static void TearDownTestSuite() {
        delete sGame;
        sGame = nullptr;
    }

    void SetUp() override {
        input().setDevice(device);
        input().mKeyLatch.clear();
        input().mButtonLatch.clear();
        game().mPaused = false;
        Display& display = *game().mDisplay;
        display.mQuit = false;
        display.mMouseCaptured = true;
        display.mHasFocus = true;
        display.mCenter = sf::Vector2i(80, 60);
    }
    void TearDown() override { input().setDevice(nullptr); }

    static Game& game() { return *sGame; }
    static Input& input() { return Input::instance(); }
    Display& display() { return *game().mDisplay; }
    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            input().handle(game(), 1.0f / 60.0f);
        }
    }
    void connect(unsigned pad) { device->pads[pad].connected = true; }

    static Game* sGame;
    TempWorkdir dir;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
};

Game* InputTest::sGame = nullptr;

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
    input().mButtonLatch.clear();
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
    sf::Event resized = event(sf::Event::Resized);
    resized.size.width = 301;
    resized.size.height = 199;
    device->push(resized);
    device->push(event(sf::Event::Closed));
    step();
    EXPECT_EQ(Config::system.width, 301);
    EXPECT_EQ(Config::system.height, 199);
    EXPECT_EQ(display().mCenter, sf::Vector2i(150, 99));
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
    EXPECT_TRUE(input().mKeyLatch.empty());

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
    EXPECT_TRUE(input().mButtonLatch[0][3]);
    EXPECT_TRUE(input().mButtonLatch[1][3]) << "every pad that pressed it latches";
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
    EXPECT_TRUE(input().mButtonLatch[0][1]);
    EXPECT_FALSE(input().mButtonLatch[0][5]) << "the first button that fired ends the walk";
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

} // namespace
