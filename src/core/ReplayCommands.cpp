#include "core/ReplayCommands.h"

#include "audio/Audio.h"
#include "audio/SilentAudioDevice.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Replay.h"
#include "game/ReplayCheck.h"
#include "game/RunScript.h"
#include "render/GlDriver.h"

#include <GL/glew.h>
#include <SFML/Window/Context.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The level models upload their meshes, so even a run that draws nothing needs an OpenGL
// context; an invisible one does. False (printed) when there is no display to make it on.
std::unique_ptr<sf::Context> offscreenContext() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::cerr << "Replay: No display for the OpenGL context the level models need (DISPLAY "
                     "is not set)"
                  << std::endl;
        return nullptr;
    }
    auto context = std::make_unique<sf::Context>();
    // This context closes before exit; the driver behind it stays (see GlDriver).
    GlDriver::keepLoaded();
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        std::cerr << "Replay: Could not load the OpenGL functions" << std::endl;
        return nullptr;
    }
    return context;
}

int verify(int argc, const char* const* argv) {
    if (argc < 3) {
        std::cerr << "Usage: pebblerun --verify FILE..." << std::endl;
        return 1;
    }
    const std::unique_ptr<sf::Context> context = offscreenContext();
    if (!context) {
        return 1;
    }
    bool allGood = true;
    for (int i = 2; i < argc; ++i) {
        std::string line;
        allGood = ReplayCheck::verifyFile(argv[i], line) && allGood;
        std::cout << line << std::endl;
    }
    return allGood ? 0 : 1;
}

int record(int argc, const char* const* argv) {
    if (argc != 4) {
        std::cerr << "Usage: pebblerun --record SCRIPT FILE" << std::endl;
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in.is_open()) {
        std::cerr << "Replay: Could not open script: " << argv[2] << std::endl;
        return 1;
    }
    std::ostringstream script;
    script << in.rdbuf();
    const std::unique_ptr<sf::Context> context = offscreenContext();
    if (!context) {
        return 1;
    }
    Replay replay;
    if (!RunScript::record(script.str(), replay, std::cout)) {
        std::cerr << "Replay: Nothing recorded: " << argv[2] << std::endl;
        return 1;
    }
    if (!replay.write(argv[3])) {
        std::cerr << "Replay: Could not write: " << argv[3] << std::endl;
        return 1;
    }
    std::cout << "Recorded " << replay.mLevel << ": " << replay.stepCount()
              << " steps, finished after " << replay.mFinishTime << " s: " << argv[3] << std::endl;
    return 0;
}

int replay(int argc, const char* const* argv) {
    if (argc != 3) {
        std::cerr << "Usage: pebblerun --replay FILE" << std::endl;
        return 1;
    }
    Replay recording;
    std::uint32_t version = 0;
    const Replay::Status status = recording.read(argv[2], version);
    if (status != Replay::Status::Ok) {
        std::cout << argv[2] << ": cannot be read: " << Replay::describe(status, version)
                  << std::endl;
        return 1;
    }
    // A file that cannot be played stops here, before the window opens.
    Config::load();
    // Never torn down, as in a normal run.
    static Game* const game = new Game();
    game->init();
    if (!game->startReplay(recording)) {
        return 1;
    }
    game->run();
    return 0;
}

} // namespace

bool ReplayCommands::handles(int argc, const char* const* argv) {
    if (argc < 2) {
        return false;
    }
    const std::string mode = argv[1];
    return mode == "--replay" || mode == "--verify" || mode == "--record";
}

int ReplayCommands::run(int argc, const char* const* argv) {
    const std::string mode = argv[1];
    if (mode == "--replay") {
        return replay(argc, argv);
    }
    {
        // Nothing is heard while checking or recording: no output device is opened. The
        // settings' status lines ("Sound volume: 1") would come between the verdicts; problems
        // with the file still reach standard error.
        Audio::instance().setDevice(std::make_shared<SilentAudioDevice>());
        std::ostringstream held;
        std::streambuf* out = std::cout.rdbuf(held.rdbuf());
        Config::load();
        std::cout.rdbuf(out);
    }
    if (mode == "--verify") {
        return verify(argc, argv);
    }
    if (mode == "--record") {
        return record(argc, argv);
    }
    return 1;
}
