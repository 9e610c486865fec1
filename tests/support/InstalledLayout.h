#pragma once

#include "config/GamePaths.h"
#include "support/FixtureFiles.h"

#include <filesystem>
#include <string>

// An installed game's folders inside `root` (a test's temporary folder): the prefix
// "prefix/" with its shipped "share/pebblerun/config.json", the player's home "home/" and an
// empty working folder "play/". `install` makes the layout the one in force until the object goes.
class InstalledLayout {
  public:
    explicit InstalledLayout(const std::filesystem::path& root)
        : mPrefix(root / "prefix"), mHome(root / "home"), mPlay(root / "play") {
        std::filesystem::create_directories(mPrefix / "share" / "pebblerun");
        std::filesystem::create_directories(mHome);
        std::filesystem::create_directories(mPlay);
        shipConfig("{}");
    }
    ~InstalledLayout() { GamePaths::use(GamePaths()); }
    InstalledLayout(const InstalledLayout&) = delete;
    InstalledLayout& operator=(const InstalledLayout&) = delete;

    // The environment of a game started in "play/" with the home "home/" and no XDG variables.
    GamePaths::Environment environment() const {
        GamePaths::Environment environment;
        environment.workingFolder = mPlay.string();
        environment.executable = (mPrefix / "bin" / "pebblerun").string();
        environment.home = mHome.string();
        return environment;
    }
    const GamePaths& install() const { return install(environment()); }
    const GamePaths& install(const GamePaths::Environment& environment) const {
        GamePaths::use(GamePaths::resolve(environment));
        return GamePaths::current();
    }

    void shipConfig(const std::string& content) const {
        fixturefiles::writeFile(data() / "config.json", content);
    }
    void userConfig(const std::string& content) const {
        fixturefiles::writeFile(mHome / ".config" / "pebblerun" / "config.json", content);
    }

    std::filesystem::path data() const { return mPrefix / "share" / "pebblerun"; }
    std::filesystem::path userConfigFile() const {
        return mHome / ".config" / "pebblerun" / "config.json";
    }
    std::filesystem::path userData() const { return mHome / ".local" / "share" / "pebblerun"; }
    const std::filesystem::path& prefix() const { return mPrefix; }
    const std::filesystem::path& home() const { return mHome; }
    const std::filesystem::path& play() const { return mPlay; }

  private:
    std::filesystem::path mPrefix;
    std::filesystem::path mHome;
    std::filesystem::path mPlay;
};
