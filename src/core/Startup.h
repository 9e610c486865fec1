#pragma once

#include <string>

// The program's entry point: settings, command line, then the game's run.
class Startup {
  public:
    // Runs what the command line asks for and returns the exit status. With no option: checks
    // that there is a display, loads the settings, applies the window arguments and runs the
    // game. `--help` and `--version` print and return 0; an unknown option prints the usage and
    // returns 1; the replay options are `ReplayCommands`'. None of the options needs a display
    // to say what is wrong with its arguments.
    static int run(int argc, char** argv);

    // Applies `program [width height [fullscreen]]` to the settings, printing what it rejects.
    static void applyCommandLine(int argc, const char* const* argv);

    // The text of `--help`, ending with a line feed.
    static std::string usage();
    // "Pebblerun " and the version, as `--version` prints it (without the line feed).
    static std::string version();
};
