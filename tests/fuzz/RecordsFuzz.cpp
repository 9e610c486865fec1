// Fuzz target over "records.json": every input is the records file as a run finds it. The run
// looks a level up and then sets a new record. Whatever the file held, no record it held may be
// lost: a file that reads keeps every valid time in the rewritten file, and one that does not
// read is kept aside byte for byte. The rewritten file must read back.

#include "FuzzSupport.h"

#include "base/JsonFile.h"
#include "game/Record.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool validTime(const Json::Value& value) {
    return value.isNumeric() && std::isfinite(value.asDouble()) &&
           std::fabs(value.asDouble()) <= std::numeric_limits<float>::max();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enterScratchFolderQuietly();
    Config::reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const char* leftover : {"records.json.bad", "records.json.tmp"}) {
        std::error_code ignored;
        fs::remove(leftover, ignored);
    }
    fixturefiles::writeFile("records.json", input);
    Json::Value before;
    std::string errors;
    const JsonFile::Status status = JsonFile::parse("records.json", before, errors);

    Record& record = Record::instance();
    record.hasRecord("a");
    // The fastest time there is: always a new record, so the file is always rewritten.
    const float fastest = -std::numeric_limits<float>::max();
    if (!record.submit("fuzz-level", fastest)) {
        std::abort();
    }

    Json::Value after;
    if (JsonFile::parse("records.json", after, errors) != JsonFile::Status::Ok ||
        !after.isObject() || after["fuzz-level"].asFloat() != fastest) {
        std::abort();
    }
    if (status == JsonFile::Status::ParseFailed && readAll("records.json.bad") != input) {
        std::abort();
    }
    if (status == JsonFile::Status::Ok && before.isObject()) {
        for (const std::string& name : before.getMemberNames()) {
            const Json::Value& time = before[name];
            if (name != "fuzz-level" && validTime(time) &&
                after[name].asFloat() != static_cast<float>(time.asDouble())) {
                std::abort();
            }
        }
    }
    record.mRecords.clear();
    fuzzsupport::forgetLoggedTexts();
    return 0;
}
