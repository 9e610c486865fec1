#include "support/GlContext.h"

#include "render/GlDriver.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>

sf::Window& GlContext::window() {
    // Never destroyed: one window serves the whole binary to its end. The driver behind it is
    // kept loaded until the leak check at exit, whatever other windows the tests close.
    static sf::Window* const window = [] {
        sf::ContextSettings settings(24, 0, 0, 4, 0);
        auto* w = new sf::Window(sf::VideoMode(64, 64, 32), "pebblerun tests", sf::Style::Default,
                                 settings);
        GlDriver::keepLoaded();
        glewExperimental = GL_TRUE;
        glewInit();
        while (glGetError() != GL_NO_ERROR) {
        }
        return w;
    }();
    return *window;
}

void GlTest::SetUp() {
    GlContext::window().setActive(true);
    while (glGetError() != GL_NO_ERROR) {
    }
}
