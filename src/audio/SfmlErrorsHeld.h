#pragma once

#include <SFML/System/Err.hpp>

// Holds back SFML's own error stream for its lifetime. The audio player reports its failures
// in the game's words (or, for a file it cannot load, not at all), so SFML's lines would only
// repeat them in another form.
class SfmlErrorsHeld {
  public:
    SfmlErrorsHeld() : mBuffer(sf::err().rdbuf(nullptr)) {}
    ~SfmlErrorsHeld() {
        sf::err().rdbuf(mBuffer);
        sf::err().clear();
    }
    SfmlErrorsHeld(const SfmlErrorsHeld&) = delete;
    SfmlErrorsHeld& operator=(const SfmlErrorsHeld&) = delete;

  private:
    std::streambuf* mBuffer;
};
