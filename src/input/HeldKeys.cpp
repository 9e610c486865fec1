/*
 * Folds press and release events into one bit per key, with the same range check guarding both
 * writing and reading.
 */
#include "input/HeldKeys.h"

namespace {

// Keys the window system has no name for arrive as Unknown (-1).
bool known(sf::Keyboard::Key key) {
    return key >= 0 && key < sf::Keyboard::KeyCount;
}

} // namespace

void HeldKeys::note(const sf::Event& event) {
    switch (event.type) {
    case sf::Event::KeyPressed:
    case sf::Event::KeyReleased:
        if (known(event.key.code)) {
            // Auto-repeated presses set a bit that is already set, so they change nothing.
            mDown.set(static_cast<std::size_t>(event.key.code),
                      event.type == sf::Event::KeyPressed);
        }
        break;
    case sf::Event::LostFocus:
        mDown.reset();
        break;
    default:
        break;
    }
}

bool HeldKeys::isHeld(sf::Keyboard::Key key) const {
    // Unknown (-1) would become a huge index, for which test() throws; checked first, it reads as
    // not held.
    return known(key) && mDown.test(static_cast<std::size_t>(key));
}
