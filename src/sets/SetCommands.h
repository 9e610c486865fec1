#pragma once

// The command-line modes for level sets:
//   pebblerun --check DIR                     checks a set folder; one line per problem
//   pebblerun --install-set ARCHIVE [--force] installs a set from a .zip or .tar.gz
//   pebblerun --list-sets                     lists the installed sets
//   pebblerun --remove-set NAME               removes an installed set
//   pebblerun --pack-set DIR ARCHIVE          checks a set folder and packs it for sharing
//   pebblerun --new-level SET/NAME            makes a level in a player's set from a template
//   pebblerun --set NAME ...                  plays set NAME: the rest of the command line is
//                                             what it would be for the shipped levels
// None needs a display, except what `--set` goes on to do.
class SetCommands {
  public:
    // True when the first argument names one of the modes that run here (not `--set`).
    static bool handles(int argc, const char* const* argv);
    // Runs that mode after the settings are loaded; returns the exit status: 0 when it did what
    // was asked, 1 otherwise (with the reasons printed).
    static int run(int argc, const char* const* argv);
    // For `--set NAME ...`: makes set NAME the one played and returns how many arguments it
    // took (2); -1 with the reason printed when there is no such set or no name.
    static int chooseSet(int argc, const char* const* argv);
};
