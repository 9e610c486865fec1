#pragma once

// The program's entry point: settings, command line, then the game's run.
class Startup {
  public:
    // Loads the settings, applies the command line and runs the game. Returns the exit status.
    static int run(int argc, char** argv);

    // Applies `program [width height [fullscreen]]` to the settings, printing what it rejects.
    static void applyCommandLine(int argc, const char* const* argv);
};
