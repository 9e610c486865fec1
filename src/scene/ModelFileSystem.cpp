#include "scene/ModelFileSystem.h"

#include <assimp/MemoryIOWrapper.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool isMaterialLibrary(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mtl";
}

// The text from the first line whose first word is "newmtl" on; nothing when there is none.
std::string fromFirstMaterial(const std::string& text) {
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t word = line;
        while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) {
            ++word;
        }
        if (text.compare(word, 6, "newmtl") == 0) {
            return text.substr(line);
        }
        const std::size_t end = text.find('\n', line);
        if (end == std::string::npos) {
            break;
        }
        line = end + 1;
    }
    return std::string();
}

} // namespace

Assimp::IOStream* ModelFileSystem::Open(const char* file, const char* mode) {
    std::error_code ignored;
    if (std::strchr(mode, 'w') == nullptr && !std::filesystem::is_regular_file(file, ignored)) {
        return nullptr;
    }
    if (!isMaterialLibrary(file) || std::strchr(mode, 'w') != nullptr) {
        return DefaultIOSystem::Open(file, mode);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return nullptr;
    }
    const std::string text = fromFirstMaterial(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    auto* buffer = new std::uint8_t[text.size()];
    std::memcpy(buffer, text.data(), text.size());
    return new Assimp::MemoryIOStream(buffer, text.size(), true);
}
