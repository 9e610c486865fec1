/*
 * Passes the input queries on to SFML, except for held keys, which follow the events that
 * pollEvent has handed out. isKeyPressed therefore lags behind the keyboard until the pending
 * events are polled.
 */
#include "input/SfmlInputDevice.h"

#include <SFML/Window.hpp>

void SfmlInputDevice::setWindow(std::shared_ptr<sf::Window> window) {
    // Setting the same window again must not drop the held keys, since the interface asks callers
    // to set it before every use.
    if (window != mWindow) {
        mKeys.clear(); // the releases of keys held over the old window never come
    }
    mWindow = std::move(window);
}

bool SfmlInputDevice::pollEvent(sf::Event& event) {
    // Polling also refreshes SFML's joystick state.
    if (!mWindow || !mWindow->pollEvent(event)) {
        return false;
    }
    mKeys.note(event);
    return true;
}

bool SfmlInputDevice::isKeyPressed(sf::Keyboard::Key key) const {
    return mKeys.isHeld(key);
}

bool SfmlInputDevice::isJoystickConnected(unsigned joystick) const {
    return sf::Joystick::isConnected(joystick);
}

bool SfmlInputDevice::isJoystickButtonPressed(unsigned joystick, unsigned button) const {
    return sf::Joystick::isButtonPressed(joystick, button);
}

float SfmlInputDevice::getJoystickAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const {
    return sf::Joystick::getAxisPosition(joystick, axis);
}

sf::Vector2i SfmlInputDevice::getMousePosition() const {
    // Without a window the result is in desktop coordinates, not window pixels.
    return mWindow ? sf::Mouse::getPosition(*mWindow) : sf::Mouse::getPosition();
}

sf::Vector2i SfmlInputDevice::getDesktopMousePosition() const {
    return sf::Mouse::getPosition();
}

void SfmlInputDevice::setMousePosition(sf::Vector2i position) {
    if (mWindow) {
        sf::Mouse::setPosition(position, *mWindow);
    }
}

void SfmlInputDevice::setMouseCursorVisible(bool visible) {
    if (mWindow) {
        mWindow->setMouseCursorVisible(visible);
    }
}
