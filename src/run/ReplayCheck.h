#pragma once

#include <cstdint>
#include <string>

class Replay;

// Plays recordings without drawing, as fast as the machine allows, and says how each ended:
// `pebblerun --verify` and the test of the shipped levels' reference runs.
class ReplayCheck {
  public:
    // Reads the replay at `path` and plays it to its end. True when it could be read, is not out
    // of date and its run finished with the time it recorded. `line` gets the one-line verdict,
    // beginning with `path` and a colon, e.g. "a.replay: 01_first_roll.json finished after 14.3 s".
    static bool verifyFile(const std::string& path, std::string& line);
    // The same for a replay already read. The run is played to its finish and no further;
    // `played`, when given, receives the number of steps that were played.
    static bool verify(const Replay& replay, std::string& verdict, std::uint32_t* played = nullptr);
};
