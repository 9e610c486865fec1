#include "core/ReplayCommands.h"

#include "audio/AudioListPlayer.h"
#include "base/RegularFile.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Replay.h"
#include "render/DisplayConnection.h"
#include "run/ReplayCheck.h"
#include "run/RunScript.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

int verify(int argc, const char* const* argv) {
    if (argc < 3) {
        std::cerr << "Usage: pebblerun --verify FILE..." << std::endl;
        return 1;
    }
    // No OpenGL context is made: the runs draw nothing, and the level models give their
    // collision shapes from the files alone, so this works without a display.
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
    std::string script;
    if (RegularFile::read(argv[2], script) != RegularFile::Status::Ok) {
        std::cerr << "Replay: Could not open script: " << argv[2] << std::endl;
        return 1;
    }
    // Like `--verify`, without a display or an OpenGL context.
    Replay replay;
    if (!RunScript::record(script, replay, std::cout)) {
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
    AudioListPlayer audioLists;
    Config::load(&audioLists);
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
    // Nothing is heard while checking or recording: the sounds are not handed to the audio
    // player, so no output device is opened and no volume line comes between the verdicts;
    // problems with the file still reach standard error.
    Config::load(nullptr);
    if (mode == "--verify") {
        return verify(argc, argv);
    }
    if (mode == "--record") {
        return record(argc, argv);
    }
    return 1;
}
