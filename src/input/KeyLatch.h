#pragma once

#include "input/InputDevice.h"

#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Makes keys and joystick buttons act once per press: a press is taken once, then the key or
// button stays latched until it is released. A key tapped between two update steps still counts
// through its press event. Shared by everything that reads command keys (the input mapping, the
// command keys, the editor, the menus); reads the device it is given. Main thread only.
class KeyLatch {
  public:
    // The device the latches read; must be set before any other call.
    void setDevice(std::shared_ptr<InputDevice> device) { mDevice = std::move(device); }
    InputDevice& device() const { return *mDevice; }

    // Start of an update step, before its events: presses seen as events count for one step.
    void beginStep() { mKeyPresses.clear(); }
    // A key's press event of this step; repeats of a held, latched key are no new presses.
    void notePress(sf::Keyboard::Key key);
    // Frees the latches of keys (and, when `joysticks`, buttons) that are no longer held.
    void clearReleased(bool joysticks);
    // Forgets every latch and pending press.
    void clear();

    // True once per press: the key is held, or its press event came in this step, and it is not
    // latched; it then latches.
    bool keyPressedOnce(sf::Keyboard::Key key);
    // True when a button of `buttons` was newly pressed on some connected joystick; every joystick
    // on which it was newly pressed latches it.
    bool buttonsPressedOnce(const std::vector<int>& buttons);
    // Latches `key` if it is held, dropping its press of this step: it counts again only once
    // released and pressed anew.
    void latchIfHeld(sf::Keyboard::Key key);
    // The same for `buttons` on every connected joystick that holds them.
    void latchButtonsIfHeld(const std::vector<int>& buttons);
    // True while a button of `buttons` is held on some connected joystick.
    bool buttonsHeld(const std::vector<int>& buttons) const;

    std::map<sf::Keyboard::Key, bool> mKeyLatch;
    // Keys whose press event arrived in this step while they were not latched; a press taken by
    // `keyPressedOnce` leaves the set.
    std::set<sf::Keyboard::Key> mKeyPresses;
    std::map<unsigned, std::map<unsigned, bool>> mButtonLatch;

  private:
    // Calls `visit(joystick)` for every connected joystick that holds `button` (none for a number
    // the device cannot answer for), until a call returns true; true when one did.
    template <typename Visit> bool forEachHolding(int button, Visit visit) const {
        if (button < 0 || button >= static_cast<int>(sf::Joystick::ButtonCount)) {
            return false;
        }
        for (unsigned joystick = 0;
             joystick < sf::Joystick::Count && mDevice->isJoystickConnected(joystick); ++joystick) {
            if (mDevice->isJoystickButtonPressed(joystick, static_cast<unsigned>(button)) &&
                visit(joystick)) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<InputDevice> mDevice;
};
