#pragma once

#include "game/PlayActions.h"
#include "input/Bindings.h"
#include "input/CommandKeys.h"
#include "input/Editor.h"
#include "input/InputDevice.h"
#include "input/KeyLatch.h"
#include "input/MenuActions.h"

#include <SFML/Window/Keyboard.hpp>
#include <memory>
#include <string>
#include <vector>

class Camera;
class Display;
class GameControl;
class Level;
class Player;

// Turns window events, keyboard, mouse and joystick state into actions on the game: steering
// and jumping the marble, turning and zooming the camera, pausing, closing, mouse capture and
// the command keys. One process-wide object; the main loop calls `handle` once per fixed update
// step. Every command key and joystick button acts once per press: it stays latched until it is
// released. Main thread only.
class Input {
  public:
    static Input& instance();

    // One update step of `dt` seconds for `game`, whose display must exist: the window's events,
    // the command keys and, outside the menus and unpaused, what the devices ask of play. The
    // game then hands the input to the screen on top, which takes its actions from it.
    void handle(GameControl& game, float dt);
    // What the devices asked of play in the step `handle` read last: null when it read none
    // (paused, a menu open or opened, the window without focus). Valid until the next `handle`.
    const PlayActions* playActions() const { return mPlayActionsRead ? &mPlayActions : nullptr; }

    // Replaces the platform the input is read from (tests script one). An empty pointer puts
    // SFML's back.
    void setDevice(std::shared_ptr<InputDevice> device);
    InputDevice& device() { return mLatch.device(); }

    // Drops the references to `game` and its parts, latches included. Called when that game
    // goes away, so nothing of it outlives it here.
    void forget(const GameControl& game);

    // The latches of `mLatch`, for the input's own keys and buttons.
    bool keyPressedOnce(sf::Keyboard::Key key) { return mLatch.keyPressedOnce(key); }
    bool buttonsPressedOnce(const std::vector<int>& buttons) {
        return mLatch.buttonsPressedOnce(buttons);
    }
    bool buttonsHeld(const std::vector<int>& buttons) const { return mLatch.buttonsHeld(buttons); }
    // Sum over the connected joysticks of axis `axisNumber` (position / 100) where its magnitude
    // exceeds `deadZone`; not clamped, so two pads reach 2. An unknown axis gives 0.
    float axis(int axisNumber, float deadZone) const;
    // Signed square that gives analogue input fine control near the centre.
    static float shape(float value) { return value < 0.0f ? -value * value : value * value; }

    // Moves the pointer to `position` (window pixels from the top-left) for the game's own
    // purposes: the motion this makes is no player's, so it selects nothing in a menu.
    void warpPointer(sf::Vector2i position);
    // Takes the pointer's place on the desktop as where it rests: a menu's pointer hovers only
    // once it has moved from there. Called as a menu opens.
    void restPointer();

    // The window now measures `width` x `height`: the settings, the display's targets, the
    // overlay's and the camera's projections follow. The Resized event's path, also taken by the
    // options screen as it sizes the window.
    void windowResized(Display& display, int width, int height);

    // Captures the pointer for mouse look (moved to the window's centre first, so the next look
    // reads no movement) or frees it, showing it; for LControl and the menus.
    void captureMouse(Display& display, bool captured);

    // The open menu's actions of this step, read from the keys, pads and pointer when the menu
    // takes its step; each key and button acts once per press, as in play. `pauseMenu`: P closes
    // the menu too. Called by the menu once per step while it is open and the window has focus.
    MenuActions menuActions(bool pauseMenu);
    // Called by the game as a menu opens over play (the pause menu, the finish screen): latches
    // the menu keys, the pad's menu buttons and its stick held at that moment, so a key held to
    // roll into the goal is no choice on the finish screen. They act again once released and
    // pressed anew.
    void latchHeldMenuInput();

    // Takes the rebound keys of `Config::controls` into `mBindings` (see
    // `Bindings::applyControls`); the game calls it as it starts and after every reload.
    void applyControls();

    // The per-step controls; only while the game runs (not paused) and the window has focus.
    void handleKeyboard();
    void handleMouseLook();
    void handleJoystick();

    // Once-per-press state of every key and button, shared with the command keys and the editor.
    KeyLatch mLatch;
    // Which keys do what, for play, the menus and the command keys.
    Bindings mBindings;
    // While a menu is open: the left clicks of this step (window pixels from the top-left), the
    // wheel's movement and where the pointer last moved to in this step, if it moved, for the
    // menu to read; none of them reaches the camera or the editor then.
    std::vector<sf::Vector2i> mMenuClicks;
    float mMenuWheel = 0.0f;
    bool mMenuPointerMoved = false;
    sf::Vector2i mMenuPointer;
    // Where the pointer rests on the desktop (see `restPointer`). A motion event that leaves it
    // there came from the window (mapped, centred or moved under it) or from a warp, not from the
    // player.
    sf::Vector2i mPointerRest;
    // A stick pushed to move a menu's selection must come back to the centre before it moves it
    // again.
    bool mMenuStickLatched = false;
    bool mMenuStickSideLatched = false; // the same for a push sideways
    float mDeltaTime = 0.0f;
    // What the devices asked of play in the step being handled, for the play screen to take.
    PlayActions mPlayActions;
    bool mPlayActionsRead = false;
    GameControl* mGame = nullptr;
    std::shared_ptr<Display> mDisplay;
    std::shared_ptr<Player> mPlayer;
    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<Level> mLevel;
    CommandKeys mCommandKeys;
    Editor mEditor;

  private:
    Input();

    // Takes the display, marble, camera and level from the game again; a level switch replaces
    // the marble and the level.
    void refresh();
    void handleEvents();
    // Return: next song; Insert and Delete: effect volume up and down; Home and End: music
    // volume up and down; M: mute on and off.
    void handleAudioKeys();
};
