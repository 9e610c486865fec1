// Soak run of level switching: the game opens its window and switches through every shipped level
// again and again (1,000 switches unless a count is given), drawing a frame after each. It prints
// the resident memory after the first level, after the first round through the levels (when
// every model and texture is cached), after the last whole round and once the game is closed.
// From the first round to the last, both taken on the same level while the game runs, memory
// should stay flat; built with the sanitizers, the leak check at exit should report nothing.
//
// Usage, from the repository root: level_soak [switches]

#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/Game.h"
#include "level/LevelLoader.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Resident set size of this process in kilobytes, from the kernel's status file.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            long kilobytes = 0;
            fields >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

void report(const char* when, long kilobytes, int switches) {
    std::cerr << "Soak: resident memory " << when << " (" << switches
              << " switches): " << kilobytes / 1024.0 << " MB" << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    const int switches = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (switches < 1) {
        std::cerr << "Usage: level_soak [switches]" << std::endl;
        return 2;
    }
    AudioListPlayer audioLists;
    Config::load(&audioLists);
    // A small window: the soak is about switching, not about drawing.
    Config::system.width = 160;
    Config::system.height = 120;
    Config::system.vsync = false;

    long start = 0;
    long afterRound = 0;
    long lastRound = 0;
    int lastRoundSwitches = 0;
    int levels = 0;
    {
        Game game;
        game.init();
        game.beginRun();
        game.runFrame();
        start = residentKilobytes();
        report("after the first level", start, 0);
        levels = static_cast<int>(game.mLevelLoader->mCount);
        if (levels == 0) {
            std::cerr << "Soak: no levels found" << std::endl;
            return 1;
        }
        for (int n = 1; n <= switches; ++n) {
            game.loadLevel(static_cast<unsigned>(n % levels));
            game.runFrame();
            // Each round ends on the first level again, so round ends compare like with like.
            if (n % levels == 0) {
                lastRound = residentKilobytes();
                lastRoundSwitches = n;
                if (afterRound == 0) {
                    afterRound = lastRound;
                    report("after the first round", afterRound, n);
                }
            }
        }
        if (lastRoundSwitches > levels) {
            report("after the last round", lastRound, lastRoundSwitches);
        }
    }
    // For information only: closing the game frees what it held.
    report("after the game is closed", residentKilobytes(), switches);
    if (lastRoundSwitches > levels) {
        std::cerr << "Soak: growth after the first round: " << (lastRound - afterRound) / 1024.0
                  << " MB" << std::endl;
    }
    return 0;
}
