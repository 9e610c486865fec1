#pragma once

#include <SFML/System/Vector2.hpp>
#include <vector>

// What the player asked of an open menu in one update step: made by `Input::menuActions` when the
// menu takes its step (after the step's events and command keys), read by the menu at once.
// Pointer positions are window pixels from the top-left.
struct MenuActions {
    int move = 0;   // -1 one row up, 1 one row down
    int page = 0;   // -1 the tier above, 1 the tier below
    int change = 0; // -1 the selected value down (Left), 1 up (Right)
    bool accept = false;
    bool back = false;
    int level = -1; // a level key's level (0 to 9), or -1
    // The left clicks of the step, the wheel's movement, and where the pointer last moved to if
    // the player moved it (a window moved or mapped under a resting pointer, or the game's own
    // warp of it, is no move). The clicks belong to the input and stay valid until its next step.
    const std::vector<sf::Vector2i>* clicks = nullptr;
    float wheel = 0.0f;
    bool pointerMoved = false;
    sf::Vector2i pointer;
};
