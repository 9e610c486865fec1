#include "core/ReplayCommands.h"

#include "audio/Audio.h"
#include "audio/SilentAudioDevice.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Replay.h"
#include "game/ReplayCheck.h"
#include "game/RunScript.h"
#include "render/DisplayConnection.h"
#include "render/GlDriver.h"

#include <GL/glew.h>
#include <SFML/Window/Context.hpp>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The level models upload their meshes, so even a run that draws nothing needs an OpenGL
// context; an invisible one does. It is made only when a run is to be played, so a command that
// stops at its files or its arguments needs no display.
class OffscreenContext {
  public:
    // Makes the context; false, with one line on standard error, when there is no display.
    bool make() {
        if (mContext) {
            return true;
        }
        mDisplay = std::make_unique<DisplayConnection>();
        if (!mDisplay->isOpen()) {
            std::cerr << "Replay: No display for the OpenGL context the level models need ("
                      << mDisplay->problem() << ")" << std::endl;
            return false;
        }
        mContext = std::make_unique<sf::Context>();
        // This context closes before exit; the driver behind it stays (see GlDriver).
        GlDriver::keepLoaded();
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            std::cerr << "Replay: Could not load the OpenGL functions" << std::endl;
            return false;
        }
        return true;
    }

  private:
    // Kept open while the context lives (see DisplayConnection).
    std::unique_ptr<DisplayConnection> mDisplay;
    std::unique_ptr<sf::Context> mContext;
};

int verify(int argc, const char* const* argv) {
    if (argc < 3) {
        std::cerr << "Usage: pebblerun --verify FILE..." << std::endl;
        return 1;
    }
    OffscreenContext context;
    bool allGood = true;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        Replay replay;
        const Replay::ReadResult read = replay.read(path);
        if (!read.ok()) {
            std::cout << path << ": cannot be read: " << read.describe() << std::endl;
            allGood = false;
            continue;
        }
        if (!context.make()) {
            return 1;
        }
        std::string verdict;
        allGood = ReplayCheck::verify(replay, verdict) && allGood;
        std::cout << path << ": " << verdict << std::endl;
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
    OffscreenContext context;
    if (!context.make()) {
        return 1;
    }
    Replay replay;
    if (!RunScript::record(script.str(), replay, std::cout)) {
        std::cerr << "Replay: Nothing recorded: " << argv[2] << std::endl;
        return 1;
    }
    // What the game would refuse to read is not written.
    Replay check;
    const Replay::ReadResult read = check.decode(replay.encode());
    if (!read.ok()) {
        std::cerr << "Replay: Not written, the recording would be " << read.describe() << ": "
                  << argv[3] << std::endl;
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
    const Replay::ReadResult read = recording.read(argv[2]);
    if (!read.ok()) {
        std::cout << argv[2] << ": cannot be read: " << read.describe() << std::endl;
        return 1;
    }
    // A file that cannot be played stops here, before the window opens; so does a missing
    // display, before the window library would end the process over it.
    const DisplayConnection display;
    if (!display.isOpen()) {
        Log::error("Display: Cannot open the game's window: " + display.problem());
        return 1;
    }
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
