/*
 * Moves the process into a uniquely named folder and back out again, resetting the settings both
 * times. The file helpers join names to the stored folder, not to the current directory.
 */
#include "support/TempWorkdir.h"

#include "config/Config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempWorkdir::TempWorkdir() : mPrevious(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "pebblerun-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    mPath = pattern;
    fs::current_path(mPath);
    Config::reset();
}

TempWorkdir::~TempWorkdir() {
    // Taking an error code keeps these calls from throwing out of the destructor.
    std::error_code ignored;
    fs::current_path(mPrevious, ignored);
    fs::remove_all(mPath, ignored);
    Config::reset();
}

void TempWorkdir::write(const std::string& relativePath, const std::string& content) const {
    const fs::path file = mPath / relativePath;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string TempWorkdir::read(const std::string& relativePath) const {
    std::ifstream in(mPath / relativePath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempWorkdir::exists(const std::string& relativePath) const {
    return fs::exists(mPath / relativePath);
}

fs::path sourceDir() {
    // The environment variable wins over the path compiled in.
    if (const char* dir = std::getenv("PEBBLERUN_SOURCE_DIR")) {
        return dir;
    }
    return PEBBLERUN_SOURCE_DIR_DEFAULT;
}
