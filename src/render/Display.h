#pragma once

#include <GL/glew.h>
#include <SFML/System/Vector2.hpp>
#include <iosfwd>
#include <memory>
#include <string>

namespace sf {
class Window;
}

// The program's one window and its OpenGL context. Construction opens the window from the
// settings, loads the OpenGL entry points and switches on the state the whole run relies on;
// the context stays current on the main thread until the display is destroyed.
class Display {
  public:
    // Opens the window. When the OpenGL loader fails the process ends (see `loaderFailed`).
    Display();
    virtual ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::shared_ptr<sf::Window> getWindow() const { return mWindow; }

    // Binds the window's framebuffer for a full-screen image: cleared colour, no depth test,
    // filled polygons.
    void bindDefault();

    // Reports a failed OpenGL loader on standard error, waits for a key on `console` and ends
    // the process with status 1. The game cannot run without the entry points.
    [[noreturn]] static void loaderFailed(const std::string& reason, std::istream& console);

    std::shared_ptr<sf::Window> mWindow;
    // Half the window's actual size in pixels; the mouse is warped here.
    sf::Vector2i mCenter;
    bool mMouseCaptured = true;
    bool mQuit = false;
    bool mHasFocus = true;

    // What the driver allows, read once the context exists. The matching settings are clamped to
    // these at construction.
    GLint mMaxSamples = 0;
    GLint mMaxAnisotropy = 0;

  private:
    // Clamps the multisampling and anisotropy settings to the driver's limits, saying so.
    void applyDriverLimits();
};
