#include "support/GlContext.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>

sf::Window& GlContext::window() {
    // Never destroyed: closing the last context at exit unloads the OpenGL driver, whose own
    // allocations then show up as leaks under the sanitizer.
    static sf::Window* const window = [] {
        sf::ContextSettings settings(24, 0, 0, 4, 0);
        auto* w = new sf::Window(sf::VideoMode(64, 64, 32), "pebblerun tests", sf::Style::Default,
                                 settings);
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
