#include "core/Startup.h"

#include "config/Config.h"
#include "core/Game.h"
#include "core/GamePaths.h"
#include "core/ReplayCommands.h"

#include <iostream>
#include <sstream>

namespace {

// Formatted integer extraction of a text stream: "800px" reads 800. On failure `value` keeps -1
// and the result is false; a given -1 is a success that still counts as "not given".
bool readInteger(const char* text, int& value) {
    std::istringstream in(text);
    int read = 0;
    if (!(in >> read)) {
        return false; // the stream stores 0 or a limit on failure; the rule is that -1 stays
    }
    value = read;
    return true;
}

} // namespace

void Startup::applyCommandLine(int argc, const char* const* argv) {
    const int arguments = argc - 1;
    if (arguments >= 2) {
        int width = -1;
        if (!readInteger(argv[1], width)) {
            std::cerr << "Invalid width argument. Default values will be used." << std::endl;
        }
        int height = -1;
        if (!readInteger(argv[2], height)) {
            std::cerr << "Invalid height argument. Default values will be used." << std::endl;
        }
        if (width != -1 && height != -1) {
            std::cout << "Width and height values parsed successfully: " << width << ", " << height
                      << std::endl;
            Config::system.width = width;
            Config::system.height = height;
        }
    }
    if (arguments >= 3) {
        std::istringstream in(argv[3]);
        bool fullscreen = false;
        if (in >> fullscreen) {
            Config::system.fullscreen = fullscreen;
        } else {
            std::cerr << "Invalid fullscreen argument. Default values will be used." << std::endl;
        }
    }
}

int Startup::run(int argc, char** argv) {
    // Portable in a folder holding the game's files, installed otherwise; the replay commands
    // find their levels the same way.
    GamePaths::use(GamePaths::resolve(GamePaths::Environment::ofProcess()));
    if (ReplayCommands::handles(argc, argv)) {
        return ReplayCommands::run(argc, argv);
    }
    Config::load();
    applyCommandLine(argc, argv);
    GamePaths::current().announce();
    // The game is never torn down: the process ends right after its loop. Closing the window
    // first would pull the OpenGL context (and the driver) from under the process-wide objects
    // (texture store, overlay) that still delete their textures at exit.
    static Game* const game = new Game();
    game->init();
    game->run();
    return 0;
}
