#include "config/GamePaths.h"

#include "base/RegularFile.h"
#include "config/Config.h"
#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The game's files are its shaders and assets; config.json is optional there (without one the
// game plays on the built-in settings, and says so), so it does not decide the layout.
bool isPortable(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder / "shader", error) && fs::is_directory(folder / "res", error);
}

// A base folder of the player's files: the variable when it names an absolute path (a relative
// one is not valid there and is ignored), otherwise `fallback` in the home folder.
std::string baseFolder(const std::optional<std::string>& variable, const std::string& home,
                       const char* fallback) {
    if (variable && !variable->empty() && fs::path(*variable).is_absolute()) {
        return *variable;
    }
    if (home.empty()) {
        return {};
    }
    return (fs::path(home) / fallback).string();
}

// A folder's path ending in '/', so that file names can be appended as they are.
std::string folderText(const fs::path& folder) {
    return (folder.lexically_normal() / "").string();
}

GamePaths& instance() {
    static GamePaths paths;
    return paths;
}

} // namespace

GamePaths::Environment GamePaths::Environment::ofProcess() {
    Environment environment;
    std::error_code error;
    environment.workingFolder = fs::current_path(error).string();
    environment.executable = fs::read_symlink("/proc/self/exe", error).string();
    if (error) {
        environment.executable.clear();
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        environment.home = home;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir) {
        environment.home = user->pw_dir;
    }
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) {
        environment.configHome = value;
    }
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
        environment.dataHome = value;
    }
    return environment;
}

GamePaths GamePaths::resolve(const Environment& environment) {
    GamePaths paths;
    if (isPortable(environment.workingFolder)) {
        return paths;
    }
    paths.mInstalled = true;
    paths.mUserConfig.clear(); // found below, in the player's config folder
    if (environment.executable.empty()) {
        paths.mProblem = "Paths: The game's own file is unknown, so is its data folder";
        paths.mHasData = false;
    } else {
        const fs::path prefix = fs::path(environment.executable).parent_path().parent_path();
        paths.mData = folderText(prefix / "share" / "pebblerun");
        // A settings file that is there but cannot be read is named as it is: the data is
        // there, and moving elsewhere would not help.
        const std::string shipped = paths.mData + "config.json";
        int error = 0;
        const RegularFile::Status settings = RegularFile::check(shipped, &error);
        if (settings == RegularFile::Status::Missing) {
            paths.mProblem = "Paths: No game data in " + paths.mData +
                             ": start the game in a folder holding shader/ and res/, or "
                             "install it";
            paths.mHasData = false;
        } else if (settings != RegularFile::Status::Ok) {
            paths.mProblem = "Paths: The game's settings " + shipped + " " +
                             RegularFile::describe(settings, error);
            paths.mHasData = false;
        }
    }
    const std::string configHome = baseFolder(environment.configHome, environment.home, ".config");
    if (!configHome.empty()) {
        paths.mUserConfig =
            (fs::path(configHome) / "pebblerun" / "config.json").lexically_normal().string();
    }
    const std::string dataHome = baseFolder(environment.dataHome, environment.home, ".local/share");
    if (!dataHome.empty()) {
        paths.mUserData = folderText(fs::path(dataHome) / "pebblerun");
    } else if (paths.mProblem.empty()) {
        paths.mProblem = "Paths: No home folder (HOME is not set): records are kept only until "
                         "the game quits, best runs are not kept";
    }
    return paths;
}

const GamePaths& GamePaths::current() {
    return instance();
}

void GamePaths::use(GamePaths paths) {
    instance() = std::move(paths);
}

std::string GamePaths::data(const std::string& path) const {
    if (!mInstalled || path.empty() || fs::path(path).is_absolute()) {
        return path;
    }
    return mData + path;
}

std::string GamePaths::userData(const std::string& path) const {
    if (!mInstalled || fs::path(path).is_absolute()) {
        return path;
    }
    return mUserData.empty() ? std::string() : mUserData + path;
}

std::vector<std::string> GamePaths::describe() const {
    const std::string records = userData(Config::paths.records);
    const std::string replays = userData(Config::paths.replays);
    std::string userConfig = mUserConfig.empty() ? "none (no home folder)" : mUserConfig;
    std::error_code error;
    if (!mUserConfig.empty() && !fs::exists(mUserConfig, error)) {
        userConfig += " (none yet)";
    }
    if (!mInstalled) {
        return {"Paths: Game data and settings: the working folder (it holds shader/ and res/)",
                "Paths: Player's settings: " + userConfig, "Paths: Records: " + records,
                "Paths: Best runs: " + replays};
    }
    const std::string unkept = "none (no home folder)";
    return {"Paths: Game data: " + mData, "Paths: Settings: " + shippedConfig(),
            "Paths: Player's settings: " + userConfig,
            "Paths: Records: " + (records.empty() ? unkept : records),
            "Paths: Best runs: " + (replays.empty() ? unkept : replays)};
}

void GamePaths::announce() const {
    for (const std::string& line : describe()) {
        Log::message(line);
    }
    if (!mProblem.empty()) {
        Log::error(mProblem);
    }
}

bool GamePaths::prepareFolderFor(const std::string& file) const {
    if (!mInstalled) {
        return true;
    }
    const std::string kept = ": records are kept only until the game quits, best runs are not kept";
    if (file.empty()) {
        Log::errorOnce("Paths: No folder for records and best runs (no home folder)" + kept);
        return false;
    }
    if (mUserData.empty() || file.compare(0, mUserData.size(), mUserData) != 0) {
        return true;
    }
    // Each missing folder on the way is made private to the player, as the player's data folders
    // are meant to be.
    const fs::path folder = fs::path(file).parent_path();
    std::string problem;
    if (!makePrivateFolders(folder.string(), problem)) {
        Log::errorOnce("Paths: " + problem + kept);
        return false;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        Log::errorOnce("Paths: Could not make the folder " + folder.string() +
                       " (a file of that name is in the way)" + kept);
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        const int reason = errno;
        // A file the player may write is rewritten in place where its folder takes no new files.
        if (access(file.c_str(), W_OK) == 0) {
            return true;
        }
        Log::errorOnce("Paths: Could not write in the folder " + folder.string() + " (" +
                       std::strerror(reason) + ")" + kept);
        return false;
    }
    return true;
}

bool GamePaths::makePrivateFolders(const std::string& folder, std::string& problem) {
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            problem =
                "Could not make the folder " + made.string() + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    return true;
}
