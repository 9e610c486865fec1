#pragma once

// What the fuzz targets share: a scratch working folder, a silenced console, a small OpenGL
// window for the targets that build meshes, and the split of one input into several files.

#include "config/Config.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "render/GlDriver.h"
#include "support/FixtureFiles.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

// Swallows the console: the game logs on nearly every input.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
};

// Works in a fresh folder (removed at exit) with the console silenced. The folder is in memory
// where there is such a place: records are synced to disk on every write.
inline void enterScratchFolderQuietly() {
    fixturefiles::enterScratchFolder(access("/dev/shm", W_OK) == 0
                                         ? "/dev/shm/pebblerun-fuzz-XXXXXX"
                                         : "/tmp/pebblerun-fuzz-XXXXXX");
    static NullBuffer null;
    std::cout.rdbuf(&null);
    std::cerr.rdbuf(&null);
}

// A small window whose context stays current for the whole run. The driver behind it stays
// loaded until exit, as in the game: the window is destroyed before the leak check, and an
// unloaded driver's blocks (one on some processors) would be reported with no module to match.
inline void openWindow() {
    static std::unique_ptr<sf::Window> window =
        std::make_unique<sf::Window>(sf::VideoMode(64, 64, 32), "pebblerun fuzz",
                                     sf::Style::Default, sf::ContextSettings(24, 0, 0, 4, 0));
    glewExperimental = GL_TRUE;
    glewInit();
    GlDriver::keepLoaded();
}

// Up to `count` parts of an input, split at lines holding "%%" alone.
inline std::vector<std::string> split(const std::uint8_t* data, std::size_t size,
                                      std::size_t count) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts(1);
    std::size_t start = 0;
    while (parts.size() < count) {
        const std::size_t at = input.find("\n%%\n", start);
        if (at == std::string::npos) {
            break;
        }
        parts.back() = input.substr(start, at - start);
        start = at + 4;
        parts.emplace_back();
    }
    parts.back() = input.substr(start);
    return parts;
}

// Keeps the log's memory of reported texts from growing over millions of inputs.
inline void forgetLoggedTexts() {
    Log::instance().mErrors.clear();
    Log::instance().mMessages.clear();
}

// The game's side of a level request: a cube model under the names the seeds use, a window, a
// camera following a marble and the loader.
class LevelRig {
  public:
    LevelRig() {
        const std::string cube = fixturefiles::boxObj(glm::vec3(-0.5f), glm::vec3(0.5f));
        for (const char* name : {"cube.obj", "marble.obj", "platform_square.obj"}) {
            fixturefiles::writeFile(std::filesystem::path("res/models") / name, cube);
        }
        openWindow();
        Config::reset();
        mCamera = std::make_shared<Camera>();
        auto player = std::make_shared<Player>();
        mCamera->setTarget(player);
        mLoader = std::make_shared<LevelLoader>(mCamera, player);
    }

    // Loads level 0 with the built-in settings and a new marble, as the game would; a request
    // always yields a level. Afterwards the loader lets go of the level's objects, so every input
    // starts from nothing.
    void loadLevel() {
        Config::reset();
        auto player = std::make_shared<Player>();
        mCamera->setTarget(player);
        if (!mLoader->loadLevel(0, player)) {
            std::abort();
        }
        mLoader->mObjects.clear();
        mLoader->mNamedObjects.clear();
        mLoader->mNamedAnimations.clear();
        forgetLoggedTexts();
    }

  private:
    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<LevelLoader> mLoader;
};

// Writes `content` to `path`, or removes the file when `present` is false.
inline void replaceFile(const std::string& path, const std::string& content, bool present) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (present) {
        fixturefiles::writeFile(path, content);
    }
}

} // namespace fuzzsupport
