#include "support/GlContext.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>

sf::Window& GlContext::window() {
    static std::unique_ptr<sf::Window> window = [] {
        sf::ContextSettings settings(24, 0, 0, 4, 0);
        auto w = std::make_unique<sf::Window>(sf::VideoMode(64, 64, 32), "pebblerun tests",
                                              sf::Style::Default, settings);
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
