#include "sets/SetStore.h"

#include "core/GamePaths.h"
#include "level/JsonRead.h"
#include "sets/SetArchive.h"
#include "sets/SetCheck.h"
#include "sets/SetPaths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A folder of the sets folder for the work of one command, removed with what is in it.
class WorkFolder {
  public:
    explicit WorkFolder(const std::string& sets) {
        std::string pattern = sets + ".install-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~WorkFolder() {
        if (!mPath.empty()) {
            std::error_code error;
            fs::remove_all(mPath, error);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

// Makes the sets folder and the folders on its way; in the player's data folder they are private
// to the player, as the others there are. Folders already there are left as they are.
void makeFolder(const std::string& folder) {
    const mode_t mode = GamePaths::current().installed() ? 0700 : 0755;
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        mkdir(made.c_str(), mode);
    }
}

std::string text(const Json::Value& root, const char* key) {
    const Json::Value& value = JsonRead::member(root, key);
    return value.isString() ? value.asString() : std::string();
}

} // namespace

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

std::vector<SetStore::Entry> SetStore::list() {
    std::vector<Entry> sets;
    const std::string base = folder();
    std::error_code error;
    if (base.empty() || !fs::is_directory(base, error)) {
        return sets;
    }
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
    makeFolder(base);
    if (!fs::is_directory(base, error)) {
        problems.push_back("Sets: Could not make the folder " + base);
        return false;
    }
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
