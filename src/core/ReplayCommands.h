#pragma once

// The command-line modes for recorded runs, beside the window-size arguments:
//   pebblerun --replay FILE          plays a recording in the window, then play goes on
//   pebblerun --verify FILE...       plays recordings without drawing; one line per file
//   pebblerun --record SCRIPT FILE   records a scripted run (see RunScript) into FILE
class ReplayCommands {
  public:
    // True when the first argument names one of these modes.
    static bool handles(int argc, const char* const* argv);
    // Runs that mode after the settings are loaded; returns the exit status: 0 when everything
    // went well, 1 when a file could not be read or a run did not finish as recorded.
    static int run(int argc, const char* const* argv);
};
