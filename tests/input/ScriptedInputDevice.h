#pragma once

#include "input/InputDevice.h"

#include <array>
#include <deque>
#include <set>
#include <vector>

// An input device the test drives: held keys, joysticks with held buttons and stick positions,
// queued window events and a pointer that records where it was warped, in a window the test may
// move under it.
class ScriptedInputDevice : public InputDevice {
  public:
    struct Pad {
        bool connected = false;
        std::set<unsigned> buttons;
        std::array<float, sf::Joystick::AxisCount> axes{}; // -100 to 100
    };

    bool pollEvent(sf::Event& event) override {
        if (events.empty()) {
            return false;
        }
        event = events.front();
        events.pop_front();
        return true;
    }
    bool isKeyPressed(sf::Keyboard::Key key) const override { return keys.count(key) > 0; }
    bool isJoystickConnected(unsigned joystick) const override {
        return joystick < pads.size() && pads[joystick].connected;
    }
    bool isJoystickButtonPressed(unsigned joystick, unsigned button) const override {
        return isJoystickConnected(joystick) && pads[joystick].buttons.count(button) > 0;
    }
    float getJoystickAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const override {
        return isJoystickConnected(joystick) ? pads[joystick].axes[axis] : 0.0f;
    }
    sf::Vector2i getMousePosition() const override { return mouse; }
    sf::Vector2i getDesktopMousePosition() const override { return mouse + windowPosition; }
    void setMousePosition(sf::Vector2i position) override {
        mouse = position;
        warps.push_back(position);
    }
    void setMouseCursorVisible(bool visible) override { cursorVisible = visible; }

    void press(sf::Keyboard::Key key) { keys.insert(key); }
    void release(sf::Keyboard::Key key) { keys.erase(key); }
    void push(sf::Event event) { events.push_back(event); }

    std::set<sf::Keyboard::Key> keys;
    std::array<Pad, sf::Joystick::Count> pads;
    std::deque<sf::Event> events;
    sf::Vector2i mouse;          // from the window's top-left
    sf::Vector2i windowPosition; // the window's top-left on the desktop
    std::vector<sf::Vector2i> warps;
    bool cursorVisible = false;
};
