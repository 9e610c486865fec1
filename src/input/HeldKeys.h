#pragma once

#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <bitset>

// Which keys are down, followed from a window's key events instead of asking the window system
// for every key read: each such question is a round trip to the display server, and the game
// reads dozens of keys in every update step. A key counts as down from its press event until its
// release event, or until the window loses the focus (which takes the releases with it). A key
// already held as the window gains the focus counts once it is pressed again.
class HeldKeys {
  public:
    // Takes one event of the window, in the order they arrive; other kinds are ignored.
    void note(const sf::Event& event);
    bool isHeld(sf::Keyboard::Key key) const;
    // Every key up, as after a change of window.
    void clear() { mDown.reset(); }

  private:
    std::bitset<sf::Keyboard::KeyCount> mDown;
};
