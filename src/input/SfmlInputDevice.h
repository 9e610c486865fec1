#pragma once

#include "input/HeldKeys.h"
#include "input/InputDevice.h"

// The platform itself: events and pointer of the display's window, joystick state through SFML,
// and the keys held as the window's key events tell. Without a window there are no events, no
// key is held and the pointer stays where it is.
class SfmlInputDevice : public InputDevice {
  public:
    void setWindow(std::shared_ptr<sf::Window> window) override;
    bool pollEvent(sf::Event& event) override;
    bool isKeyPressed(sf::Keyboard::Key key) const override;
    bool isJoystickConnected(unsigned joystick) const override;
    bool isJoystickButtonPressed(unsigned joystick, unsigned button) const override;
    float getJoystickAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const override;
    sf::Vector2i getMousePosition() const override;
    sf::Vector2i getDesktopMousePosition() const override;
    void setMousePosition(sf::Vector2i position) override;
    void setMouseCursorVisible(bool visible) override;

  private:
    std::shared_ptr<sf::Window> mWindow;
    HeldKeys mKeys;
};
