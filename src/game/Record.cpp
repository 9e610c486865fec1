#include "game/Record.h"

#include "config/Config.h"
#include "core/Log.h"

#include <json/json.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

// Makes the written content durable before it replaces the old file.
bool syncToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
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

void Record::load() {
    mRecords.clear();
    const std::string& path = Config::paths.records;
    std::ifstream file(path);
    if (!file.is_open()) {
        Log::error("Record: No previous records found: " + path);
        return;
    }
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    if (!Json::parseFromStream(builder, file, &root, &errors)) {
        Log::error("Record: Failed to parse previous records: " + path);
        Log::error(errors);
        return;
    }
    // Any other root (an array, a bare number) has no named members: no records, no crash.
    if (!root.isObject()) {
        return;
    }
    for (const std::string& member : root.getMemberNames()) {
        const Json::Value& value = root.get(member, "");
        if (value.isNumeric()) {
            mRecords[member] = static_cast<float>(value.asDouble());
        }
    }
}

bool Record::submit(const std::string& name, float time) {
    load();
    auto it = mRecords.find(name);
    if (it != mRecords.end() && time > it->second) {
        return false;
    }
    mRecords[name] = time;
    return write(Config::paths.records);
}

bool Record::write(const std::string& path) const {
    // A records file made read-only by its owner stays untouched, although the rename below
    // would be allowed to replace it.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) {
        Log::error("Record: Could not open records file: " + path);
        return false;
    }

    // The new content goes to a file beside the old one and replaces it only when complete, so a
    // crash or a full disk never costs the records already won.
    const std::string tempPath = path + ".tmp";
    std::ofstream file(tempPath, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        Log::error("Record: Could not open records file: " + path);
        return false;
    }

    Json::Value root(Json::objectValue);
    for (const auto& [level, seconds] : mRecords) {
        root[level] = static_cast<double>(seconds);
    }
    Json::StreamWriterBuilder builder;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(root, &file);
    file.flush();
    const bool written = file.good();
    file.close();
    if (!written || file.fail() || !syncToDisk(tempPath)) {
        std::remove(tempPath.c_str());
        Log::error("Record: Could not write records file: " + path);
        return false;
    }
    if (mBeforeCommit && !mBeforeCommit(tempPath)) {
        // Stopped as if the process had died here: the temporary file stays behind.
        Log::error("Record: Could not write records file: " + path);
        return false;
    }
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        std::remove(tempPath.c_str());
        Log::error("Record: Could not write records file: " + path);
        return false;
    }
    return true;
}
