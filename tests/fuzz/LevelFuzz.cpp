// Fuzz target over the level loader's JSON input. One input holds up to three documents split by
// lines of "%%": the level index, the level file "a.json" and the objects file "objects.json" in
// the working directory (the seeds include it from the level). Every input is loaded like a level
// request of the game, with a small cube model under the names the seeds use.

#include "config/Config.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "support/FixtureFiles.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Swallows the console: the loader logs on nearly every input.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
};

using fixturefiles::writeFile;

NullBuffer gNull;
std::unique_ptr<sf::Window> gWindow;
std::shared_ptr<Camera> gCamera;
std::shared_ptr<LevelLoader> gLoader;

const std::string kCube = fixturefiles::boxObj(glm::vec3(-0.5f), glm::vec3(0.5f));

std::vector<std::string> split(const std::string& input) {
    std::vector<std::string> parts(1);
    std::size_t start = 0;
    while (parts.size() < 3) {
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixturefiles::enterScratchFolder("/tmp/pebblerun-fuzz-XXXXXX");
    for (const char* name : {"cube.obj", "marble.obj", "platform_square.obj"}) {
        writeFile(fs::path("res/models") / name, kCube);
    }
    gWindow = std::make_unique<sf::Window>(sf::VideoMode(64, 64, 32), "pebblerun fuzz",
                                           sf::Style::Default, sf::ContextSettings(24, 0, 0, 4, 0));
    glewExperimental = GL_TRUE;
    glewInit();
    std::cout.rdbuf(&gNull);
    std::cerr.rdbuf(&gNull);
    Config::reset();
    gCamera = std::make_shared<Camera>();
    auto player = std::make_shared<Player>();
    gCamera->setTarget(player);
    gLoader = std::make_shared<LevelLoader>(gCamera, player);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts =
        split(std::string(reinterpret_cast<const char*>(data), size));
    const char* files[] = {"res/levels/levels.json", "res/levels/a.json", "objects.json"};
    for (std::size_t i = 0; i < 3; ++i) {
        std::error_code ignored;
        fs::remove(files[i], ignored);
        if (i < parts.size()) {
            writeFile(files[i], parts[i]);
        }
    }
    Config::reset();
    auto player = std::make_shared<Player>();
    gCamera->setTarget(player);
    std::shared_ptr<Level> level = gLoader->loadLevel(0, player);
    if (!level) {
        std::abort();
    }
    // The loader's tables keep the level's objects until the next request; let go of them so
    // every input starts from nothing, and keep the log's memory of texts from growing.
    gLoader->mObjects.clear();
    gLoader->mNamedObjects.clear();
    gLoader->mNamedAnimations.clear();
    Log::instance().mErrors.clear();
    Log::instance().mMessages.clear();
    return 0;
}
