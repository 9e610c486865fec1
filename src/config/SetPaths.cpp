/*
 * Keeps the level set in force and turns the names its files give into paths. `use` stores the
 * set's name and canonical folder in one shared object that the lookups read, so it has to run
 * before a set's paths are asked for. With a set active, a name must pass the textual test
 * `isPlainName` and then `staysInside`, which follows links on disk; a refused name gives an empty
 * string. With no set active, the level and model lookups build their paths from the settings
 * without these checks.
 */
#include "config/SetPaths.h"

#include "base/PrintableText.h"
#include "config/Config.h"
#include "config/GamePaths.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct ActiveSet {
    std::string name;
    std::string folder;
};

ActiveSet& activeSet() {
    static ActiveSet set;
    return set;
}

// The overload with an error code does not throw: a path that cannot be examined counts as absent.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

void SetPaths::use(const std::string& name, const std::string& folder) {
    ActiveSet& set = activeSet();
    set.name = name;
    set.folder.clear();
    if (name.empty()) {
        return;
    }
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(fs::absolute(folder, error), error);
    // Joining an empty part adds the trailing '/', so "/sets/a" becomes "/sets/a/". The prefix
    // tests in `staysInside` and `textureFile` depend on it.
    set.folder = (canonical / "").string();
}

// The reference is to the shared state, so the next `use` changes what the caller sees through it.
const std::string& SetPaths::name() {
    return activeSet().name;
}

const std::string& SetPaths::folder() {
    return activeSet().folder;
}

bool SetPaths::isSetName(const std::string& name) {
    // Refusing a leading '.' also rules out "." and "..".
    if (name.empty() || name.size() > 64 || name[0] == '.') {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool SetPaths::isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '/' || name.back() == '/' ||
        std::any_of(name.begin(), name.end(), PrintableText::isControl)) {
        return false;
    }
    std::size_t begin = 0;
    // "models/a.obj" gives "models" (0 to 6), then "a.obj" (7 to 12); `begin` becomes 13, past the
    // size of 12, and the loop ends.
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(begin, end - begin);
        // A backslash is a separator to some archivers; a set never needs one.
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

bool SetPaths::staysInside(const std::string& folder, const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) {
        return false;
    }
    fs::path resolved = fs::canonical(absolute, error);
    if (error) {
        // Not there (yet): the part that is there decides. A link whose target is missing is
        // refused, as where it leads may be made later.
        fs::path existing = absolute;
        fs::path rest;
        // Walks up to the deepest part that exists, collecting the missing names in `rest`: with
        // only "/s/a" present, "/s/a/models/x.obj" stops at "/s/a" after two rounds.
        while (!existing.empty() && existing != existing.root_path() &&
               fs::symlink_status(existing, error).type() == fs::file_type::not_found) {
            rest = existing.filename() / rest;
            existing = existing.parent_path();
        }
        if (fs::is_symlink(fs::symlink_status(existing, error)) &&
            !fs::exists(fs::status(existing, error))) {
            return false;
        }
        resolved = fs::canonical(existing, error) / rest;
        if (error) {
            return false;
        }
    }
    const std::string text = resolved.string();
    // The '/' ending `folder` keeps a sibling out: "/s/ab/x" does not begin with "/s/a/".
    return text.size() >= folder.size() && text.compare(0, folder.size(), folder) == 0;
}

std::string SetPaths::levelsFolder() {
    return active() ? folder() : resourcePath(Config::paths.levels);
}

std::string SetPaths::levelFile(const std::string& entry) {
    if (!active()) {
        return resourcePath(Config::paths.levels + entry);
    }
    const std::string path = folder() + entry;
    return isPlainName(entry) && staysInside(folder(), path) ? path : std::string();
}

std::string SetPaths::modelFile(const std::string& name) {
    const std::string shipped = resourcePath(Config::paths.models + name);
    if (!active()) {
        return shipped;
    }
    if (!isPlainName(name)) {
        return {};
    }
    const std::string own = folder() + "models/" + name;
    // `exists` follows links, so a link with a missing target looks absent; the second test
    // catches it, and the name is refused instead of falling back to the shipped model.
    if (exists(own) || fs::is_symlink(own)) {
        return staysInside(folder(), own) ? own : std::string();
    }
    return shipped;
}

std::string SetPaths::objectsFile(const std::string& name) {
    if (!active()) {
        return GamePaths::current().data(name);
    }
    const std::string path = folder() + name;
    return isPlainName(name) && staysInside(folder(), path) ? path : std::string();
}

std::string SetPaths::textureFile(const std::string& modelFolder, const std::string& name) {
    // A model outside the set's folder is a shipped one, even while a set is active, and its
    // textures stay beside it.
    if (!active() || modelFolder.compare(0, folder().size(), folder()) != 0) {
        return modelFolder + name;
    }
    if (!isPlainName(name)) {
        return {};
    }
    const std::string own = modelFolder + name;
    if (exists(own) || fs::is_symlink(own)) {
        return staysInside(folder(), own) ? own : std::string();
    }
    return resourcePath(Config::paths.textures + name);
}

std::string SetPaths::skyFolder(const std::string& name) {
    if (!active() || !isPlainName(name)) {
        return {};
    }
    const std::string path = folder() + "skybox/" + name + "/";
    std::error_code error;
    return fs::is_directory(path, error) && staysInside(folder(), path) ? path : std::string();
}

std::string SetPaths::recordKey(const std::string& entry) {
    return active() ? name() + "/" + entry : entry;
}
