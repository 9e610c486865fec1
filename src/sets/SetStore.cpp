#include "sets/SetStore.h"

#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "level/JsonRead.h"
#include "sets/SetArchive.h"
#include "sets/SetCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Temporary folders of the sets folder are ".install-" and the six characters mkdtemp chose.
constexpr const char* kWorkPrefix = ".install-";
constexpr std::size_t kWorkRandom = 6;

bool isWorkName(const std::string& name) {
    const std::size_t prefix = std::strlen(kWorkPrefix);
    if (name.size() != prefix + kWorkRandom || name.compare(0, prefix, kWorkPrefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Opens folder `path` itself (never through a link) and takes its lock without waiting. The
// descriptor, or -1 when it is not a real folder of ours or another command holds the lock. A
// lock goes with its process, so a folder whose command was killed can be locked again.
int lockFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat opened;
    struct stat named;
    // Still the folder of that name (not replaced meanwhile), and the player's own.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &opened) != 0 ||
        lstat(path.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev || opened.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// A folder of the sets folder for the work of one command, removed with what is in it. It is
// locked while the command runs, so that another command can tell it from the folder of a
// command that was killed midway.
class WorkFolder {
  public:
    explicit WorkFolder(const std::string& sets) {
        // A cleaning command may take a folder in the moment between its making and its lock.
        for (int attempt = 0; attempt < 8 && mPath.empty(); ++attempt) {
            std::string pattern = sets + kWorkPrefix + std::string(kWorkRandom, 'X');
            if (mkdtemp(pattern.data()) == nullptr) {
                return;
            }
            mLock = lockFolder(pattern);
            if (mLock >= 0) {
                mPath = pattern;
            }
        }
    }
    ~WorkFolder() {
        if (!mPath.empty()) {
            std::error_code error;
            fs::remove_all(mPath, error);
        }
        if (mLock >= 0) {
            close(mLock);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
    int mLock = -1;
};

std::string text(const Json::Value& root, const char* key) {
    const Json::Value& value = JsonRead::member(root, key);
    return value.isString() ? value.asString() : std::string();
}

} // namespace

bool SetStore::makeFolder(const std::string& folder) {
    // In the player's data folder they are private to the player, as the others there are.
    const mode_t mode = GamePaths::current().installed() ? 0700 : 0755;
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        mkdir(made.c_str(), mode);
    }
    std::error_code error;
    return fs::is_directory(folder, error);
}

std::string SetStore::folder() {
    const std::string sets = GamePaths::current().userData("sets/");
    return sets;
}

SetStore::Entry SetStore::describe(const std::string& setFolder, const std::string& folderName) {
    Entry entry;
    entry.folder = folderName;
    Json::Value root;
    std::string errors;
    if (JsonRead::parseFile(setFolder + "/set.json", root, errors) == JsonRead::FileStatus::Ok &&
        root.isObject()) {
        entry.name = text(root, "name");
        entry.author = text(root, "author");
        entry.description = text(root, "description");
        entry.version = text(root, "version");
    }
    if (entry.name.empty()) {
        entry.name = folderName;
    }
    Json::Value levels;
    if (JsonRead::parseFile(setFolder + "/levels.json", levels, errors) ==
            JsonRead::FileStatus::Ok &&
        levels.isArray()) {
        entry.levels = levels.size();
    }
    return entry;
}

void SetStore::removeStaleWork(const std::string& base) {
    std::error_code error;
    std::vector<std::string> stale;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (isWorkName(name) && !it->is_symlink(ignored) && it->is_directory(ignored)) {
            stale.push_back(it->path().string());
        }
    }
    for (const std::string& path : stale) {
        const int lock = lockFolder(path);
        if (lock < 0) {
            continue; // a command at work, or not ours
        }
        // Links inside are removed as links; nothing they point to is touched.
        fs::remove_all(path, error);
        close(lock);
    }
}

std::vector<SetStore::Entry> SetStore::list() {
    std::vector<Entry> sets;
    const std::string base = folder();
    std::error_code error;
    if (base.empty() || !fs::is_directory(base, error)) {
        return sets;
    }
    removeStaleWork(base);
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (!SetPaths::isSetName(name) || it->is_symlink(ignored) || !it->is_directory(ignored) ||
            !fs::is_regular_file(it->path() / "levels.json", ignored)) {
            continue;
        }
        sets.push_back(describe(it->path().string(), name));
    }
    std::sort(sets.begin(), sets.end(),
              [](const Entry& a, const Entry& b) { return a.folder < b.folder; });
    return sets;
}

std::string SetStore::find(const std::string& name) {
    const std::string base = folder();
    std::error_code error;
    if (base.empty() || !SetPaths::isSetName(name)) {
        return {};
    }
    const fs::path path = fs::path(base) / name;
    if (fs::is_symlink(path, error) || !fs::is_directory(path, error) ||
        !fs::is_regular_file(path / "levels.json", error)) {
        return {};
    }
    return path.string();
}

bool SetStore::install(const std::string& archive, bool force, std::vector<std::string>& problems,
                       std::string& installed, const SetArchive::Limits& limits) {
    const std::string base = folder();
    if (base.empty()) {
        problems.push_back("Sets: No folder for sets (no home folder)");
        return false;
    }
    std::error_code error;
    if (!makeFolder(base)) {
        problems.push_back("Sets: Could not make the folder " + base);
        return false;
    }
    removeStaleWork(base);
    const WorkFolder work(base);
    if (work.path().empty()) {
        problems.push_back("Sets: Could not make a folder to unpack into in " + base);
        return false;
    }
    std::string top;
    std::string problem;
    if (!SetArchive::unpack(archive, work.path(), top, problem, limits)) {
        problems.push_back(problem);
        return false;
    }
    if (!SetPaths::isSetName(top)) {
        problems.push_back(top + ": not a set's folder name (letters, digits, '-', '_' and '.', "
                                 "not beginning with '.')");
        return false;
    }
    const std::string unpacked = work.path() + "/" + top;
    const SetCheck::Result result = SetCheck::check(unpacked, top);
    for (const std::string& line : result.problems) {
        problems.push_back(top + "/" + line);
    }
    if (!result.ok()) {
        return false;
    }
    const fs::path target = fs::path(base) / top;
    const bool replacing = fs::exists(fs::symlink_status(target, error));
    if (replacing && !force) {
        problems.push_back(top + ": a set of that name is installed (--force replaces it)");
        return false;
    }
    // The old set moves into the work folder first, and goes with it; it comes back if the new
    // one cannot take its place.
    const fs::path old = fs::path(work.path()) / ".old";
    if (replacing) {
        fs::rename(target, old, error);
        if (error) {
            problems.push_back(top +
                               ": the installed set cannot be moved aside: " + error.message());
            return false;
        }
    }
    fs::rename(unpacked, target, error);
    if (error) {
        problems.push_back(top + ": cannot be moved into place: " + error.message());
        if (replacing) {
            fs::rename(old, target, error);
        }
        return false;
    }
    installed = target.string();
    return true;
}

bool SetStore::remove(const std::string& name, std::string& problem) {
    const std::string path = find(name);
    if (path.empty()) {
        problem = name + ": no such set in " + folder();
        return false;
    }
    // Moved aside in one rename, so a set is either there whole or gone.
    const WorkFolder work(folder());
    std::error_code error;
    if (work.path().empty()) {
        problem = name + ": cannot be removed";
        return false;
    }
    fs::rename(path, fs::path(work.path()) / name, error);
    if (error) {
        problem = name + ": cannot be removed: " + error.message();
        return false;
    }
    return true;
}
