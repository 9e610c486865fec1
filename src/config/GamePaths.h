#pragma once

#include <optional>
#include <string>
#include <vector>

// Where the game reads its data and keeps the player's files. Two layouts:
// - portable: the working folder holds "shader/" and "res/" (the repository's root), with or
//   without "config.json". Every relative path is taken from the working folder, as it always
//   was; a missing "config.json" there means the built-in settings. The player's own settings
//   are "config.player.json" beside it, layered over it as in the installed layout.
// - installed: the data is read from <prefix>/share/pebblerun/, the prefix found from the
//   executable's own path (<prefix>/bin/pebblerun), so a moved prefix still works. The player's
//   settings in $XDG_CONFIG_HOME/pebblerun/config.json override the shipped ones, and records and
//   best runs go to $XDG_DATA_HOME/pebblerun/. Nothing is written to the working folder.
// Settings keep their meaning: relative data paths (`paths.resource`, `paths.font`, the shader
// files) are taken from the data folder, relative `paths.records` and `paths.replays` from the
// player's data folder; absolute paths are used as they are.
class GamePaths {
  public:
    // What the layout is worked out from; `ofProcess` reads it from the running process, tests
    // make their own.
    struct Environment {
        std::string workingFolder;             // absolute
        std::string executable;                // absolute, links resolved; empty when unknown
        std::string home;                      // the player's home folder; empty when unknown
        std::optional<std::string> configHome; // XDG_CONFIG_HOME, nothing when unset
        std::optional<std::string> dataHome;   // XDG_DATA_HOME, nothing when unset

        static Environment ofProcess();
    };

    // Portable: every path relative to the working folder.
    GamePaths() = default;

    // The layout for `environment`. Looks at the file system only to tell whether the working
    // folder is a portable one; never fails.
    static GamePaths resolve(const Environment& environment);

    // The layout in force: portable until `use` sets another (the program does at start).
    static const GamePaths& current();
    static void use(GamePaths paths);

    bool installed() const { return mInstalled; }
    // False when installed but the data folder holds no shipped settings (or cannot be found):
    // there is nothing to play then.
    bool hasData() const { return mHasData; }
    // The file or folder `path` of the game's shipped data.
    std::string data(const std::string& path) const;
    // The file or folder `path` of the player's records and best runs; empty when installed
    // without any home folder to keep them in.
    std::string userData(const std::string& path) const;
    // The player's own settings file in the portable layout, in the working folder.
    static constexpr const char* kPortablePlayerConfig = "config.player.json";

    // The shipped settings file, then the player's own (empty only when installed without a
    // home folder).
    std::string shippedConfig() const { return data("config.json"); }
    const std::string& userConfig() const { return mUserConfig; }
    // The folders, each ending in '/'; empty in portable mode.
    const std::string& dataFolder() const { return mData; }
    const std::string& userDataFolder() const { return mUserData; }

    // One line per path the game settled on, for the console at start; the records file and
    // the replays folder are those of the current settings.
    std::vector<std::string> describe() const;
    // Logs `describe` as messages, and the problem with the layout, if any, as an error.
    void announce() const;

    // Makes the folders down to the one holding `file` in the player's data folder when they are
    // missing (private to the player). True when the folder is there and takes new files, or
    // when `file` itself may be written (it is then rewritten in place); otherwise the reason is
    // logged once as an error. Files elsewhere (portable mode, absolute paths) are left to their
    // writer: true.
    bool prepareFolderFor(const std::string& file) const;
    // Makes the folders down to `folder` that are missing, private to the player. False, with
    // "Could not make the folder F (reason)" in `problem`, when one cannot be made.
    static bool makePrivateFolders(const std::string& folder, std::string& problem);

  private:
    bool mInstalled = false;
    bool mHasData = true;
    std::string mData;
    std::string mUserConfig = kPortablePlayerConfig;
    std::string mUserData;
    // Why the layout cannot work as it should, for `announce`; empty when all is well.
    std::string mProblem;
};
