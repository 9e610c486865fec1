#include "core/Startup.h"

#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/ReplayCommands.h"
#include "render/DisplayConnection.h"
#include "sets/SetCommands.h"

#include <cctype>
#include <iostream>
#include <sstream>

namespace {

// An argument that is an option rather than a window size: "--" or "-" and a letter ("-1" is a
// width that counts as not given).
bool isOption(const std::string& argument) {
    return argument.size() >= 2 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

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

std::string Startup::usage() {
    return "Usage: pebblerun [WIDTH HEIGHT [FULLSCREEN]]\n"
           "       pebblerun --replay FILE\n"
           "       pebblerun --verify FILE...\n"
           "       pebblerun --record SCRIPT FILE\n"
           "       pebblerun --check DIR\n"
           "       pebblerun --install-set ARCHIVE [--force]\n"
           "       pebblerun --list-sets\n"
           "       pebblerun --remove-set NAME\n"
           "       pebblerun --pack-set DIR ARCHIVE\n"
           "       pebblerun --new-level SET/NAME\n"
           "       pebblerun --set NAME ...\n"
           "       pebblerun --help | --version\n"
           "\n"
           "  WIDTH HEIGHT          window size in pixels, over the one in config.json\n"
           "  FULLSCREEN            1 for full screen, 0 for a window\n"
           "  --replay FILE         play a recorded run in the window, then play on\n"
           "  --verify FILE...      play recorded runs without drawing and say how each ended\n"
           "  --record SCRIPT FILE  record the run a script of inputs makes into FILE\n"
           "  --check DIR           check a level set folder: its files, models, images, levels\n"
           "                        and reference runs\n"
           "  --install-set ARCHIVE [--force]\n"
           "                        install a level set from a .zip or .tar.gz; --force\n"
           "                        replaces an installed set of the same name\n"
           "  --list-sets           list the installed level sets\n"
           "  --remove-set NAME     remove an installed level set\n"
           "  --pack-set DIR ARCHIVE\n"
           "                        check a level set folder and pack it into a .zip or .tar.gz\n"
           "  --new-level SET/NAME  make level NAME in set SET (made too if it is new) from a\n"
           "                        template: a platform and a goal 10 m ahead\n"
           "  --set NAME ...        play level set NAME; the window size, --replay, --verify\n"
           "                        or --record follow as for the shipped levels\n"
           "  --help                print this help\n"
           "  --version             print the game's version\n";
}

std::string Startup::version() {
    return std::string("Pebblerun ") + PEBBLERUN_VERSION;
}

int Startup::run(int argc, char** argv) {
    // Portable in a folder holding the game's files, installed otherwise; the replay commands
    // find their levels the same way.
    GamePaths::use(GamePaths::resolve(GamePaths::Environment::ofProcess()));
    // A set chosen first; the rest of the command line is then what it is without one.
    if (argc > 1 && std::string(argv[1]) == "--set") {
        const int taken = SetCommands::chooseSet(argc, argv);
        if (taken < 0) {
            return 1;
        }
        argv[taken] = argv[0];
        argc -= taken;
        argv += taken;
        if (argc > 1 && isOption(argv[1]) && !ReplayCommands::handles(argc, argv)) {
            std::cerr << "Unknown option after --set: " << argv[1] << "\n" << usage() << std::flush;
            return 1;
        }
    }
    if (argc > 1 && isOption(argv[1])) {
        const std::string option = argv[1];
        if (option == "--help") {
            std::cout << usage() << std::flush;
            return 0;
        }
        if (option == "--version") {
            std::cout << version() << std::endl;
            return 0;
        }
        if (ReplayCommands::handles(argc, argv)) {
            return ReplayCommands::run(argc, argv);
        }
        if (SetCommands::handles(argc, argv)) {
            return SetCommands::run(argc, argv);
        }
        std::cerr << "Unknown option: " << option << "\n" << usage() << std::flush;
        return 1;
    }
    // Without its data the game could only open a window without shaders or levels.
    if (!GamePaths::current().hasData()) {
        GamePaths::current().announce();
        return 1;
    }
    // Without a display the window library would end the process with an abort; the connection
    // stays open for the run (see DisplayConnection).
    const DisplayConnection display;
    if (!display.isOpen()) {
        Log::error("Display: Cannot open the game's window: " + display.problem());
        return 1;
    }
    AudioListPlayer audioLists;
    Config::load(&audioLists);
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
