#include "game/Record.h"

#include "base/AtomicFile.h"
#include "base/JsonFile.h"
#include "base/RegularFile.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "core/Log.h"

#include <json/json.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A time the file can hold and read back: a finite 32-bit float.
bool validTime(double seconds) {
    return std::isfinite(seconds) && std::fabs(seconds) <= std::numeric_limits<float>::max();
}

} // namespace

Record& Record::instance() {
    static Record record;
    return record;
}

bool Record::hasRecord(const std::string& name) {
    load();
    return mRecords.count(name) != 0;
}

float Record::getRecord(const std::string& name) const {
    auto it = mRecords.find(name);
    return it == mRecords.end() ? std::numeric_limits<float>::max() : it->second;
}

std::string Record::path() {
    return GamePaths::current().userData(Config::paths.records);
}

void Record::load() {
    read(true);
}

void Record::loadSilently() {
    read(false);
}

void Record::read(bool report) {
    mRecords.clear();
    mUnreadable = false;
    mNotAFile = false;
    readFile(path(), report);
    for (const auto& [level, seconds] : mUnsaved) {
        auto it = mRecords.find(level);
        if (it == mRecords.end() || seconds < it->second) {
            mRecords[level] = seconds;
        }
    }
}

void Record::readFile(const std::string& path, bool report) {
    Json::Value root;
    std::string errors;
    switch (JsonFile::parse(path, root, errors)) {
    case JsonFile::Status::CannotOpen: {
        if (report) {
            Log::error("Record: No previous records found: " + path);
            if (!errors.empty()) {
                Log::error("Record: " + path + " " + errors);
            }
        }
        // A file that is there but fails to read may still hold records: it is kept aside, never
        // overwritten. A folder, a pipe or a device is no records file at all and is never
        // replaced.
        const RegularFile::Status kind = RegularFile::check(path);
        mUnreadable = kind == RegularFile::Status::Ok || kind == RegularFile::Status::TooLarge ||
                      kind == RegularFile::Status::Unreadable;
        mNotAFile = kind == RegularFile::Status::Folder || kind == RegularFile::Status::NotRegular;
        return;
    }
    case JsonFile::Status::ParseFailed:
        if (report) {
            Log::error("Record: Failed to parse previous records: " + path);
            Log::error(errors);
        }
        mUnreadable = true;
        return;
    case JsonFile::Status::Ok:
        break;
    }
    // A file reached through a link is the player's, and may hold more than records: what a
    // rewrite would drop of it is kept aside first. The game's own file drops it.
    struct stat info;
    const bool linked = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    // Any other root (an array, a bare number) has no named members: no records, no crash.
    if (!root.isObject()) {
        mUnreadable = linked;
        return;
    }
    for (const std::string& member : root.getMemberNames()) {
        const Json::Value& value = root.get(member, "");
        if (!value.isNumeric()) {
            mUnreadable = mUnreadable || linked;
            continue;
        }
        if (!validTime(value.asDouble())) {
            if (report) {
                Log::error("Record: Invalid time for " + member + " in: " + path);
            }
            mUnreadable = mUnreadable || linked;
            continue;
        }
        mRecords[member] = static_cast<float>(value.asDouble());
    }
}

bool Record::submit(const std::string& name, float time) {
    load();
    if (!validTime(time)) {
        Log::error("Record: Invalid time for " + name + ", not stored");
        return false;
    }
    auto it = mRecords.find(name);
    if (it != mRecords.end() && time > it->second) {
        return false;
    }
    mRecords[name] = time;
    if (write(path())) {
        mUnsaved.clear(); // they are in the file now
        return true;
    }
    if (!GamePaths::current().installed()) {
        return false; // as before: the next load forgets it
    }
    mUnsaved[name] = time;
    Log::message("Record: Kept until the game quits: " + name);
    return true;
}

bool Record::write(const std::string& path) {
    if (!GamePaths::current().prepareFolderFor(path)) {
        Log::error("Record: Could not open records file: " + path);
        return false;
    }
    // A records file made read-only by its owner stays untouched, although the rename below
    // would be allowed to replace it.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) {
        Log::error("Record: Could not open records file: " + path);
        return false;
    }
    if (mNotAFile) {
        Log::error("Record: Could not write records file: " + path);
        return false;
    }
    // A file that could not be read still holds the records of earlier runs for whoever mends
    // it: it is kept under another name instead of being replaced.
    if (mUnreadable) {
        const std::string aside = AtomicFile::moveAside(path);
        if (aside.empty()) {
            Log::error("Record: Could not move the unreadable records file aside: " + path);
            return false;
        }
        Log::error("Record: Unreadable records file kept as: " + aside);
        mUnreadable = false;
    }

    Json::Value root(Json::objectValue);
    for (const auto& [level, seconds] : mRecords) {
        root[level] = static_cast<double>(seconds);
    }
    Json::StreamWriterBuilder builder;
    // Names are file names, which need not be valid UTF-8; escaping would rewrite such a name
    // into another one and lose its record. Written as they are, they read back unchanged.
    builder["emitUTF8"] = true;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream content;
    writer->write(root, &content);

    // A records file the player may write in a folder the player may not (a shared folder, a
    // file handed over on its own) is rewritten in place rather than refused.
    switch (AtomicFile::write(path, content.str(), mBeforeCommit, AtomicFile::Links::Follow,
                              AtomicFile::Fallback::RewriteInPlace)) {
    case AtomicFile::Result::CannotOpen:
        Log::error("Record: Could not open records file: " + path);
        return false;
    case AtomicFile::Result::WriteFailed:
        Log::error("Record: Could not write records file: " + path);
        return false;
    case AtomicFile::Result::Ok:
        break;
    }
    return true;
}
