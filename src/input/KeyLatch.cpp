/*
 * Turns the device's held-or-not state into one answer per press. The query methods set latches,
 * clearReleased drops them once the device reports the release, and notePress adds presses too
 * short to be seen as held. Within a step, notePress has to come before the queries that should
 * see its presses.
 */
#include "input/KeyLatch.h"

#include <SFML/Window/Joystick.hpp>

void KeyLatch::notePress(sf::Keyboard::Key key) {
    if (key != sf::Keyboard::Unknown && !mKeyLatch[key]) {
        mKeyPresses.insert(key);
    }
}

void KeyLatch::clearReleased(bool joysticks) {
    for (auto& [key, latched] : mKeyLatch) {
        if (latched && !mDevice->isKeyPressed(key)) {
            latched = false;
        }
    }
    if (!joysticks) {
        return;
    }
    for (auto& [joystick, buttons] : mButtonLatch) {
        for (auto& [button, latched] : buttons) {
            if (latched && !mDevice->isJoystickButtonPressed(joystick, button)) {
                latched = false;
            }
        }
    }
}

void KeyLatch::clear() {
    mKeyLatch.clear();
    mKeyPresses.clear();
    mButtonLatch.clear();
}

bool KeyLatch::keyPressedOnce(sf::Keyboard::Key key) {
    // The pending press is taken even when the key turns out to be latched, so a second call in
    // the same step cannot find it again.
    const bool pressedAsEvent = mKeyPresses.erase(key) > 0;
    if (!pressedAsEvent && !mDevice->isKeyPressed(key)) {
        return false;
    }
    bool& latched = mKeyLatch[key];
    if (latched) {
        return false;
    }
    latched = true;
    return true;
}

bool KeyLatch::buttonsPressedOnce(const std::vector<int>& buttons) {
    for (const int button : buttons) {
        bool pressed = false;
        forEachHolding(button, [&](unsigned joystick) {
            bool& latched = mButtonLatch[joystick][static_cast<unsigned>(button)];
            if (!latched) {
                latched = true;
                pressed = true;
            }
            // Returning false keeps the visit going, so a button pressed on two joysticks at once
            // latches on both and counts as one press.
            return false;
        });
        if (pressed) {
            return true;
        }
    }
    return false;
}

void KeyLatch::latchIfHeld(sf::Keyboard::Key key) {
    if (key != sf::Keyboard::Unknown && mDevice->isKeyPressed(key)) {
        mKeyLatch[key] = true;
        // A press left pending would count again if the latch were freed within the same step.
        mKeyPresses.erase(key);
    }
}

void KeyLatch::latchButtonsIfHeld(const std::vector<int>& buttons) {
    for (const int button : buttons) {
        forEachHolding(button, [&](unsigned joystick) {
            mButtonLatch[joystick][static_cast<unsigned>(button)] = true;
            return false;
        });
    }
}

bool KeyLatch::buttonsHeld(const std::vector<int>& buttons) const {
    for (const int button : buttons) {
        if (forEachHolding(button, [](unsigned) { return true; })) {
            return true;
        }
    }
    return false;
}
