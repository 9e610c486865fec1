#pragma once

#include <gtest/gtest.h>
#include <memory>

namespace sf {
class Window;
}

// A real OpenGL context: a small SFML window under the test's X server, with GLEW loaded.
// One window serves the whole test binary; it is created by the first test that needs it.
class GlContext {
  public:
    static sf::Window& window();
};

// Base for tests that call OpenGL: makes sure the context exists and is current.
class GlTest : public ::testing::Test {
  protected:
    void SetUp() override;
};
