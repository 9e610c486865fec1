#include "input/Input.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "game/GameControl.h"
#include "game/Player.h"
#include "gl/Texture.h"
#include "input/SfmlInputDevice.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"

#include <SFML/Window.hpp>
#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace

Input& Input::instance() {
    static Input input;
    return input;
}

Input::Input() {
    mMenuClicks.reserve(8);
    mLatch.setDevice(std::make_shared<SfmlInputDevice>());
}

void Input::setDevice(std::shared_ptr<InputDevice> device) {
    mLatch.setDevice(device ? std::move(device) : std::make_shared<SfmlInputDevice>());
}

void Input::forget(const GameControl& game) {
    if (mGame != &game) {
        return;
    }
    mGame = nullptr;
    mDisplay.reset();
    mPlayer.reset();
    mCamera.reset();
    mLevel.reset();
    mLatch.clear();
    mMenuStickLatched = false;
    mMenuStickSideLatched = false;
    mPlayActionsRead = false;
    mLatch.device().setWindow(nullptr);
}

void Input::refresh() {
    mDisplay = mGame->getDisplay();
    // A replay in the window steers its marble itself; the devices only reach the camera.
    mPlayer = mGame->isReplaying() ? nullptr : mGame->getPlayer();
    mCamera = mGame->getCamera();
    mLevel = mGame->currentLevel();
}

void Input::applyControls() {
    mBindings.applyControls(Config::controls);
}

void Input::handle(GameControl& game, float dt) {
    mDeltaTime = dt;
    mPlayActionsRead = false;
    mGame = &game;
    refresh();
    if (!mDisplay) {
        return;
    }
    mLatch.device().setWindow(mDisplay->getWindow());
    // The process-wide objects the keys reach exist before the input, so they outlive it.
    TextRenderer::instance();
    Texture::instance();

    // Presses seen as events count for this step only. The events come before the release of
    // latches: a press already acted on from the held state, whose event arrives a step late
    // after the key went up, must not act a second time.
    mLatch.beginStep();
    mMenuClicks.clear();
    mMenuWheel = 0.0f;
    mMenuPointerMoved = false;
    handleEvents();
    mLatch.clearReleased(Config::joystick.enabled);
    if (!mDisplay->mHasFocus) {
        return;
    }
    // A key being chosen is the menu's alone: it neither toggles nor changes anything.
    const bool menuTakesKeys = game.menuOpen() && game.menuTakesEveryKey();
    // In play and in every menu. Alt+Return takes its Return: the press neither skips the song
    // nor accepts a menu's row.
    if (!menuTakesKeys && Config::system.fullscreenKeys &&
        (mBindings.pressedOnce(mLatch, InputAction::FullScreen) ||
         (mBindings.held(mLatch.device(), InputAction::FullScreenModifier) &&
          mBindings.pressedOnce(mLatch, InputAction::FullScreenChord)))) {
        mDisplay->toggleFullscreen();
    }
    // An open menu reads its own keys after this step's events (see FrontEnd); only the
    // function keys go on working under it, but for a key being chosen.
    if (game.menuOpen()) {
        if (!menuTakesKeys) {
            mCommandKeys.handle(mLatch, mBindings, game);
        }
        return;
    }

    const bool pause =
        mBindings.pressedOnce(mLatch, InputAction::Pause) ||
        (Config::joystick.enabled && buttonsPressedOnce(Config::joystick.buttonsPause));
    const bool menus = game.hasMenus();
    if (pause && !menus) {
        game.togglePause();
        if (!game.isPaused() && mDisplay->mMouseCaptured) {
            warpPointer(mDisplay->mCenter);
        }
    }

    if (mBindings.pressedOnce(mLatch, InputAction::CapturePointer)) {
        captureMouse(*mDisplay, !mDisplay->mMouseCaptured);
    }

    const bool exit =
        mBindings.pressedOnce(mLatch, InputAction::Quit) ||
        (Config::joystick.enabled && buttonsPressedOnce(Config::joystick.buttonsExit));
    if (menus && (pause || exit)) {
        // With the menus, pausing and Escape open the pause menu instead of quitting; the
        // menu reads its keys from the next step on.
        game.openPauseMenu();
        return;
    }
    if (exit) {
        mDisplay->mQuit = true;
    }

    mCommandKeys.handle(mLatch, mBindings, game);

    if (!game.isPaused()) {
        mPlayActions = PlayActions();
        mPlayActions.seconds = dt;
        handleKeyboard();
        handleMouseLook();
        if (Config::joystick.enabled) {
            handleJoystick();
        }
        mPlayActionsRead = true;
    }
}

void Input::handleEvents() {
    sf::Event event;
    while (mLatch.device().pollEvent(event)) {
        switch (event.type) {
        case sf::Event::Closed:
            mDisplay->mQuit = true;
            break;
        case sf::Event::Resized: {
            // The window's own news of a size the game already took (the options screen's
            // change, full screen) rebuilds nothing a second time.
            const sf::Vector2i size(static_cast<int>(event.size.width),
                                    static_cast<int>(event.size.height));
            if (size != mDisplay->windowSize() || size.x != Config::system.width ||
                size.y != Config::system.height) {
                windowResized(*mDisplay, size.x, size.y);
            }
            break;
        }
        case sf::Event::KeyPressed:
            // A key tapped between two steps is up again before its state is read; its press
            // event still acts once. Repeats of a held, latched key are no new presses.
            mLatch.notePress(event.key.code);
            break;
        case sf::Event::LostFocus:
            mDisplay->mHasFocus = false;
            break;
        case sf::Event::GainedFocus:
            mDisplay->mHasFocus = true;
            break;
        default:
            break;
        }
        if (mGame->menuOpen()) {
            if (event.type == sf::Event::MouseButtonPressed &&
                event.mouseButton.button == sf::Mouse::Left && mMenuClicks.size() < 8) {
                mMenuClicks.emplace_back(event.mouseButton.x, event.mouseButton.y);
            } else if (event.type == sf::Event::MouseWheelScrolled &&
                       event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel) {
                mMenuWheel += event.mouseWheelScroll.delta;
            } else if (event.type == sf::Event::MouseMoved) {
                mMenuPointerMoved = true;
                mMenuPointer = sf::Vector2i(event.mouseMove.x, event.mouseMove.y);
            }
            continue;
        }
        if (mGame->isPaused()) {
            continue; // the wheel and clicks only act on a running game
        }
        if (event.type == sf::Event::MouseWheelScrolled &&
            event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel) {
            if (mCamera && mCamera->getTarget()) {
                mCamera->mDistance -= event.mouseWheelScroll.delta;
            }
        } else if (event.type == sf::Event::MouseButtonPressed && mCamera &&
                   (event.mouseButton.button == sf::Mouse::Left ||
                    event.mouseButton.button == sf::Mouse::Right)) {
            // While following, the right button also uses the power-up; it deselects as before.
            if (event.mouseButton.button == sf::Mouse::Right && mCamera->getTarget() && mPlayer) {
                mPlayer->usePowerUp();
            }
            Editor::click(*mCamera, mLevel.get(), event.mouseButton.button == sf::Mouse::Left,
                          event.mouseButton.x, event.mouseButton.y, mDisplay->mMouseCaptured);
        }
    }
}

void Input::windowResized(Display& display, int width, int height) {
    Config::system.width = width;
    Config::system.height = height;
    // The offscreen targets follow the window; the rebuild also moves its centre.
    display.recreateFramebuffers();
    TextRenderer::instance().updateProjection();
    if (mCamera) {
        mCamera->setProjection(Config::system.width, Config::system.height);
    }
}

void Input::warpPointer(sf::Vector2i position) {
    InputDevice& device = mLatch.device();
    device.setMousePosition(position);
    mPointerRest = device.getDesktopMousePosition();
}

void Input::restPointer() {
    mPointerRest = mLatch.device().getDesktopMousePosition();
}

void Input::captureMouse(Display& display, bool captured) {
    InputDevice& device = mLatch.device();
    device.setWindow(display.getWindow());
    if (captured) {
        warpPointer(display.mCenter);
    }
    display.mMouseCaptured = captured;
    device.setMouseCursorVisible(!captured);
}

void Input::handleKeyboard() {
    if (mCommandKeys.handlePlayKeys(mLatch, mBindings, *mGame)) {
        refresh(); // steer the new marble, not the released one
    }
    if (mCamera &&
        mEditor.handleKeys(mLatch, mBindings, *mCamera, mLevel, mLatch.device().getMousePosition(),
                           mDisplay->mMouseCaptured, mDeltaTime)) {
        mGame->levelSaved();
    }
    handleAudioKeys();

    const InputDevice& device = mLatch.device();
    float forward = 0.0f;
    float side = 0.0f;
    if (mBindings.held(device, InputAction::Forward)) {
        forward = 1.0f;
    }
    if (mBindings.held(device, InputAction::Back)) {
        forward -= 1.0f;
    }
    if (mBindings.held(device, InputAction::Left)) {
        side = -1.0f;
    }
    if (mBindings.held(device, InputAction::Right)) {
        side += 1.0f;
    }

    if (mBindings.pressedOnce(mLatch, InputAction::FreeCamera) && mCamera) {
        // The marble on screen, also a replayed one that the devices do not steer.
        Editor::toggleMode(*mCamera, mGame->getPlayer());
    }
    if (!mCamera) {
        return;
    }

    PlayActions::Keys& keys = mPlayActions.keys;
    keys.read = true;
    keys.side = side;
    keys.forward = forward;
    if (mCamera->getTarget()) {
        keys.follow = true;
        // The replayed marble does not take the steering keys; its watcher's Right and Left
        // set how fast it plays.
        if (mGame->isReplaying()) {
            if (mBindings.pressedOnce(mLatch, InputAction::ReplayFaster)) {
                mGame->setReplaySpeed(mGame->replaySpeed() * 2);
            }
            if (mBindings.pressedOnce(mLatch, InputAction::ReplayNormal)) {
                mGame->setReplaySpeed(1);
            }
        }
        if (mPlayer) {
            keys.marble = true;
            // The heading turns before the push, so the push of this step goes the new way.
            float turn = 0.0f;
            if (mBindings.held(device, InputAction::TurnLeft)) {
                turn = 1.0f;
            }
            if (mBindings.held(device, InputAction::TurnRight)) {
                turn -= 1.0f;
            }
            if (turn != 0.0f) {
                keys.turn = turn * Config::system.turnRate * kRadiansPerDegree * mDeltaTime;
            }
            keys.jump = mBindings.pressedOnce(mLatch, InputAction::Jump);
            // Both held call it twice; the marble applies the force once per update anyway.
            keys.jumpHeld = mBindings.heldCount(device, InputAction::Jump);
            keys.usePowerUp = mBindings.pressedOnce(mLatch, InputAction::UsePowerUp);
        }
        if (mBindings.held(device, InputAction::ZoomOut)) {
            keys.zoomOut = 2.0f * mDeltaTime;
        }
        if (mBindings.held(device, InputAction::ZoomIn)) {
            keys.zoomIn = 2.0f * mDeltaTime;
        }
        return;
    }

    keys.fast = mBindings.held(device, InputAction::FlyFast);
    float up = 0.0f;
    if (mBindings.held(device, InputAction::FlyUp)) {
        up = 1.0f;
    }
    if (mBindings.held(device, InputAction::FlyDown)) {
        up -= 1.0f;
    }
    keys.up = up;
}

void Input::handleAudioKeys() {
    Audio& audio = Audio::instance();
    if (mBindings.pressedOnce(mLatch, InputAction::NextSong)) {
        audio.nextSong();
    }
    if (mBindings.pressedOnce(mLatch, InputAction::SoundUp)) {
        audio.setSoundVolume(Audio::stepped(audio.mSoundVolume, 0.1f));
    }
    if (mBindings.pressedOnce(mLatch, InputAction::SoundDown)) {
        audio.setSoundVolume(Audio::stepped(audio.mSoundVolume, -0.1f));
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MusicUp)) {
        audio.setMusicVolume(Audio::stepped(audio.mMusicVolume, 0.1f));
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MusicDown)) {
        audio.setMusicVolume(Audio::stepped(audio.mMusicVolume, -0.1f));
    }
    if (mBindings.pressedOnce(mLatch, InputAction::Mute)) {
        audio.toggleMute();
    }
}

void Input::handleMouseLook() {
    if (!mDisplay->mMouseCaptured) {
        return;
    }
    const sf::Vector2i delta = mLatch.device().getMousePosition() - mDisplay->mCenter;
    const float dx = static_cast<float>(delta.x);
    const float dy = static_cast<float>(delta.y);
    PlayActions::Look& look = mPlayActions.mouse;
    if (delta.x != 0 && mPlayer) {
        look.turnsMarble = true;
        look.yaw = dx * Config::system.lookSensitivity;
    }
    if ((delta.x != 0 || delta.y != 0) && mCamera) {
        look.read = true;
        look.x = dx;
        look.y = Config::system.invertLook ? -dy : dy;
    }
    mLatch.device().setMousePosition(mDisplay->mCenter);
}

void Input::handleJoystick() {
    const JoystickSettings& joystick = Config::joystick;
    const float deadZone = joystick.deadZone;
    if (buttonsPressedOnce(joystick.buttonsEditor) && mCamera) {
        Editor::toggleMode(*mCamera, mGame->getPlayer());
    }
    if (buttonsPressedOnce(joystick.buttonsRestart)) {
        mGame->restartLevel();
        refresh(); // steer the new marble, not the released one
        // What the keys and the mouse asked of the released marble goes with it.
        mPlayActions.keys.marble = false;
        mPlayActions.mouse.turnsMarble = false;
    }
    if (!mCamera) {
        return;
    }

    PlayActions::Pad& pad = mPlayActions.pad;
    pad.read = true;
    if (mCamera->getTarget()) {
        pad.follow = true;
        // A replayed marble is steered by its recording; the zoom is the watcher's.
        if (mPlayer) {
            pad.marble = true;
            pad.side = shape(axis(joystick.axisMovePlayerX, deadZone));
            pad.forward = shape(-axis(joystick.axisMovePlayerZ, deadZone));
            pad.jump = buttonsPressedOnce(joystick.buttonsJump);
            pad.jumpHeld = buttonsHeld(joystick.buttonsJump);
            pad.usePowerUp = buttonsPressedOnce(joystick.buttonsPowerUp);
        }
        // The zoom triggers are read without a dead zone.
        const float zoom =
            (axis(joystick.axisZoomOut, 0.0f) - axis(joystick.axisZoomIn, 0.0f)) * 0.5f;
        const float z = shape(zoom);
        if (std::fabs(z) > deadZone) {
            pad.zooms = true;
            pad.zoom = z * 8.0f * mDeltaTime;
        }
    } else {
        const float x = axis(joystick.axisMoveCameraX, deadZone);
        const float y =
            (axis(joystick.axisMoveCameraUp, 0.0f) - axis(joystick.axisMoveCameraDown, 0.0f)) *
            0.5f;
        const float z = -axis(joystick.axisMoveCameraZ, deadZone);
        pad.side = shape(x);
        pad.up = -2.0f * shape(y);
        pad.forward = shape(z);
    }

    const float lookX = shape(axis(joystick.axisLookX, deadZone)) * 1200.0f;
    const float lookY = shape(axis(joystick.axisLookY, deadZone)) * 600.0f;
    if (lookX == 0.0f && lookY == 0.0f) {
        return;
    }
    PlayActions::Look& look = mPlayActions.padLook;
    look.read = true;
    if (lookX != 0.0f && mPlayer) {
        look.turnsMarble = true;
        look.yaw = mDeltaTime * lookX * Config::system.lookSensitivity;
    }
    look.x = mDeltaTime * lookX;
    look.y = mDeltaTime * (Config::system.invertLook ? -lookY : lookY);
}

namespace {

// The actions a menu reads from keys, which a key held over from play must not trigger.
constexpr InputAction kMenuKeyActions[] = {
    InputAction::MenuUp,       InputAction::MenuDown, InputAction::MenuPageUp,
    InputAction::MenuPageDown, InputAction::MenuLeft, InputAction::MenuRight,
    InputAction::MenuAccept,   InputAction::MenuBack, InputAction::MenuResume};

} // namespace

void Input::latchHeldMenuInput() {
    for (const InputAction action : kMenuKeyActions) {
        for (const sf::Keyboard::Key key : mBindings.keysOf(action)) {
            mLatch.latchIfHeld(key);
        }
    }
    if (Config::joystick.enabled) {
        const JoystickSettings& pad = Config::joystick;
        mLatch.latchButtonsIfHeld(pad.buttonsJump);
        mLatch.latchButtonsIfHeld(pad.buttonsPause);
        mLatch.latchButtonsIfHeld(pad.buttonsExit);
        // A stick held over must come back to the centre first.
        if (std::fabs(axis(pad.axisMovePlayerZ, pad.deadZone)) > 0.3f) {
            mMenuStickLatched = true;
        }
        if (std::fabs(axis(pad.axisMovePlayerX, pad.deadZone)) > 0.3f) {
            mMenuStickSideLatched = true;
        }
    }
}

MenuActions Input::menuActions(bool pauseMenu) {
    MenuActions actions;
    if (mBindings.pressedOnce(mLatch, InputAction::MenuUp)) {
        actions.move = -1;
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MenuDown)) {
        actions.move = 1;
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MenuPageUp)) {
        actions.page = -1;
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MenuPageDown)) {
        actions.page = 1;
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MenuLeft)) {
        actions.change = -1;
    }
    if (mBindings.pressedOnce(mLatch, InputAction::MenuRight)) {
        actions.change = 1;
    }
    actions.accept = mBindings.pressedOnce(mLatch, InputAction::MenuAccept);
    actions.back = mBindings.pressedOnce(mLatch, InputAction::MenuBack) ||
                   (pauseMenu && mBindings.pressedOnce(mLatch, InputAction::MenuResume));
    if (Config::joystick.enabled) {
        const JoystickSettings& pad = Config::joystick;
        actions.accept = buttonsPressedOnce(pad.buttonsJump) || actions.accept;
        actions.back = buttonsPressedOnce(pad.buttonsPause) ||
                       buttonsPressedOnce(pad.buttonsExit) || actions.back;
        // The stick or the pad moves one row per push; it must come back to the centre first.
        const float stick =
            axis(pad.axisMovePlayerZ, pad.deadZone) - axis(sf::Joystick::PovY, pad.deadZone);
        if (std::fabs(stick) < 0.3f) {
            mMenuStickLatched = false;
        } else if (!mMenuStickLatched && std::fabs(stick) > 0.5f) {
            mMenuStickLatched = true;
            actions.move = stick > 0.0f ? 1 : -1;
        }
        // Sideways, as Left and Right: the options screen's values.
        const float side =
            axis(pad.axisMovePlayerX, pad.deadZone) + axis(sf::Joystick::PovX, pad.deadZone);
        if (std::fabs(side) < 0.3f) {
            mMenuStickSideLatched = false;
        } else if (!mMenuStickSideLatched && std::fabs(side) > 0.5f) {
            mMenuStickSideLatched = true;
            actions.change = side > 0.0f ? 1 : -1;
        }
    }
    // The first level key pressed; the others wait for a later step.
    for (unsigned level = 0; level < 10; ++level) {
        if (mBindings.pressedOnce(mLatch, Bindings::levelKey(level))) {
            actions.level = static_cast<int>(level);
            break;
        }
    }
    actions.clicks = &mMenuClicks;
    actions.wheel = mMenuWheel;
    // Only a pointer the player moved hovers: the window's news of a motion that left the pointer
    // where it rests on the desktop (the window mapped or moved under it, or the game's warp to
    // its centre arriving late) is no choice.
    if (mMenuPointerMoved) {
        const sf::Vector2i desktop = mLatch.device().getDesktopMousePosition();
        actions.pointerMoved = desktop != mPointerRest;
        mPointerRest = desktop;
    }
    actions.pointer = mMenuPointer;
    return actions;
}

float Input::axis(int axisNumber, float deadZone) const {
    if (axisNumber < 0 || axisNumber >= static_cast<int>(sf::Joystick::AxisCount)) {
        return 0.0f;
    }
    const auto stick = static_cast<sf::Joystick::Axis>(axisNumber);
    float sum = 0.0f;
    for (unsigned joystick = 0;
         joystick < sf::Joystick::Count && mLatch.device().isJoystickConnected(joystick);
         ++joystick) {
        const float value = mLatch.device().getJoystickAxisPosition(joystick, stick) / 100.0f;
        if (std::fabs(value) > deadZone) {
            sum += value;
        }
    }
    return sum;
}
