#pragma once

#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Joystick.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <memory>

namespace sf {
class Window;
}

// Where the input mapping reads the platform: pending window events, held keys, connected
// joysticks with their buttons and axes, and the mouse pointer of one window. The game uses
// SFML's (SfmlInputDevice); tests hold keys, move sticks and queue events on a scripted one.
// Main thread only.
class InputDevice {
  public:
    virtual ~InputDevice() = default;

    // The window whose events and pointer are meant. Set before every use; may be empty.
    virtual void setWindow(std::shared_ptr<sf::Window> window) { (void)window; }

    // Takes the next pending window event; false when there is none.
    virtual bool pollEvent(sf::Event& event) = 0;

    virtual bool isKeyPressed(sf::Keyboard::Key key) const = 0;

    // Joysticks are numbered from 0; buttons and axes as SFML counts them.
    virtual bool isJoystickConnected(unsigned joystick) const = 0;
    virtual bool isJoystickButtonPressed(unsigned joystick, unsigned button) const = 0;
    // Stick position from -100 to 100.
    virtual float getJoystickAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const = 0;

    // Pointer position in pixels from the window's top-left corner.
    virtual sf::Vector2i getMousePosition() const = 0;
    // Pointer position on the desktop: unlike the window's, it stays put when the window is
    // mapped, moved or resized under a resting pointer.
    virtual sf::Vector2i getDesktopMousePosition() const = 0;
    virtual void setMousePosition(sf::Vector2i position) = 0;
    virtual void setMouseCursorVisible(bool visible) = 0;
};
