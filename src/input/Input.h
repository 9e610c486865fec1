#pragma once

#include "input/CommandKeys.h"
#include "input/Editor.h"
#include "input/InputDevice.h"

#include <SFML/Window/Keyboard.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;
class Display;
class Game;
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

    // One update step of `dt` seconds for `game`, whose display must exist.
    void handle(Game& game, float dt);

    // Replaces the platform the input is read from (tests script one). An empty pointer puts
    // SFML's back.
    void setDevice(std::shared_ptr<InputDevice> device);
    InputDevice& device() { return *mDevice; }

    // Drops the references to `game` and its parts, latches included. Called when that game
    // goes away, so nothing of it outlives it here.
    void forget(const Game& game);

    // True once per press: the key is held, or its press event came in this step, and it is not
    // latched; it then latches.
    bool keyPressedOnce(sf::Keyboard::Key key);
    // True when a button of `buttons` was newly pressed on some connected joystick; every joystick
    // on which it was newly pressed latches it.
    bool buttonsPressedOnce(const std::vector<int>& buttons);
    // True while a button of `buttons` is held on some connected joystick.
    bool buttonsHeld(const std::vector<int>& buttons) const;
    // Sum over the connected joysticks of axis `axisNumber` (position / 100) where its magnitude
    // exceeds `deadZone`; not clamped, so two pads reach 2. An unknown axis gives 0.
    float axis(int axisNumber, float deadZone) const;
    // Signed square that gives analogue input fine control near the centre.
    static float shape(float value) { return value < 0.0f ? -value * value : value * value; }

    // The per-step controls; only while the game runs (not paused) and the window has focus.
    void handleKeyboard();
    void handleMouseLook();
    void handleJoystick();

    std::map<sf::Keyboard::Key, bool> mKeyLatch;
    // Keys whose press event arrived in this step while they were not latched; a press taken by
    // `keyPressedOnce` leaves the set, and the set is emptied at the start of every step.
    std::set<sf::Keyboard::Key> mKeyPresses;
    std::map<unsigned, std::map<unsigned, bool>> mButtonLatch;
    float mDeltaTime = 0.0f;
    Game* mGame = nullptr;
    std::shared_ptr<Display> mDisplay;
    std::shared_ptr<Player> mPlayer;
    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<Level> mLevel;
    std::string mHelp;
    CommandKeys mCommandKeys;
    Editor mEditor;

  private:
    Input();

    // Takes the display, marble, camera and level from the game again; a level switch replaces
    // the marble and the level.
    void refresh();
    void clearReleasedLatches();
    void handleEvents();
    // Return: next song; Insert and Delete: effect volume up and down; Home and End: music
    // volume up and down; M: mute on and off.
    void handleAudioKeys();
    void captureMouse(bool captured);

    std::shared_ptr<InputDevice> mDevice;
};
