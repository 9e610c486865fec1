#include "render/Display.h"

#include "config/Config.h"
#include "core/Log.h"

#include <SFML/Window.hpp>
#include <cstdlib>
#include <iostream>

namespace {

// Brings one setting into [1, limit], naming the setting, its value and the limit.
void clampSetting(int& value, const char* name, int limit) {
    if (value > limit) {
        Log::message("Display: " + std::string(name) + " " + std::to_string(value) +
                     " is above the driver's maximum of " + std::to_string(limit) + ", using " +
                     std::to_string(limit));
        value = limit;
    } else if (value < 1) {
        Log::message("Display: " + std::string(name) + " " + std::to_string(value) +
                     " is below 1, using 1");
        value = 1;
    }
}

} // namespace

Display::Display() {
    SystemSettings& system = Config::system;
    if (system.width < 1 || system.height < 1) {
        // The window system cannot open such a window; fall back rather than fail.
        const SystemSettings defaults;
        Log::error("Display: Invalid window size " + std::to_string(system.width) + " x " +
                   std::to_string(system.height) + ", using " + std::to_string(defaults.width) +
                   " x " + std::to_string(defaults.height));
        system.width = defaults.width;
        system.height = defaults.height;
    }
    const sf::VideoMode mode(static_cast<unsigned>(system.width),
                             static_cast<unsigned>(system.height), 32);
    const sf::ContextSettings context(24, 0, 0, 4, 0); // depth, stencil, antialiasing, version
    mWindow = std::make_shared<sf::Window>(
        mode, system.title, system.fullscreen ? sf::Style::Fullscreen : sf::Style::Default,
        context);
    mWindow->setVerticalSyncEnabled(system.vsync);
    mWindow->setMouseCursorVisible(false);

    glewExperimental = GL_TRUE;
    const GLenum loaded = glewInit();
    if (loaded != GLEW_OK) {
        loaderFailed(reinterpret_cast<const char*>(glewGetErrorString(loaded)), std::cin);
    }
    // The loader may leave an error of its own probing behind; it is not the game's.
    while (glGetError() != GL_NO_ERROR) {
    }
    applyDriverLimits();

    // The offscreen targets are set up here.

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    const sf::Vector2u size = mWindow->getSize();
    mCenter = sf::Vector2i(static_cast<int>(size.x / 2), static_cast<int>(size.y / 2));
}

Display::~Display() {
    if (mWindow) {
        mWindow->close();
        mWindow.reset();
    }
}

void Display::applyDriverLimits() {
    glGetIntegerv(GL_MAX_SAMPLES, &mMaxSamples);
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &mMaxAnisotropy);
    // A driver that reports nothing (no multisampling, no anisotropic filtering) still allows 1.
    mMaxSamples = mMaxSamples < 1 ? 1 : mMaxSamples;
    mMaxAnisotropy = mMaxAnisotropy < 1 ? 1 : mMaxAnisotropy;
    SystemSettings& system = Config::system;
    clampSetting(system.msaaSamples, "system.msaa-samples", mMaxSamples);
    clampSetting(system.msaaSamplesMax, "system.msaa-samples-max", mMaxSamples);
    clampSetting(system.anisotropy, "system.anisotropy", mMaxAnisotropy);
    clampSetting(system.anisotropyMax, "system.anisotropy-max", mMaxAnisotropy);
}

void Display::bindDefault() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Display::loaderFailed(const std::string& reason, std::istream& console) {
    std::cerr << "Could not initialize GLEW: " << reason << std::endl;
    console.get();
    std::exit(1);
}
