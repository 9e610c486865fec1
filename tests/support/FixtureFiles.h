#pragma once

// Files that tests, the fuzz target and the benchmarks write as their fixtures. Header-only and
// free of the test framework, so programs that do not link the test support can include it too.

#include <glm/glm.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fixturefiles {

// An axis-aligned box from `min` to `max` as a Wavefront model: 8 corners, 12 triangles.
inline std::string boxObj(const glm::vec3& min, const glm::vec3& max) {
    std::ostringstream out;
    for (int i = 0; i < 8; ++i) {
        // Corners 1-4 go round the -z face, 5-8 round the +z face.
        const bool right = i % 4 == 1 || i % 4 == 2;
        const bool top = i % 4 >= 2;
        out << "v " << (right ? max.x : min.x) << ' ' << (top ? max.y : min.y) << ' '
            << (i < 4 ? min.z : max.z) << '\n';
    }
    out << "vn 0 1 0\n"
           "f 1//1 3//1 2//1\nf 1//1 4//1 3//1\nf 5//1 6//1 7//1\nf 5//1 7//1 8//1\n"
           "f 1//1 2//1 6//1\nf 1//1 6//1 5//1\nf 4//1 7//1 3//1\nf 4//1 8//1 7//1\n"
           "f 1//1 5//1 8//1\nf 1//1 8//1 4//1\nf 2//1 3//1 7//1\nf 2//1 7//1 6//1\n";
    return out.str();
}

// Writes `content` to `path`, creating folders on the way.
inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream(path, std::ios::binary) << content;
}

// Makes a fresh folder from `pattern` (ending in "XXXXXX", as for mkdtemp) the working directory
// for the rest of the process; the folder goes when the process ends. Aborts if none can be made.
// For whole programs (fuzz targets, benchmarks); tests use TempWorkdir.
inline void enterScratchFolder(std::string pattern) {
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    static std::string folder;
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    std::filesystem::current_path(folder);
}

} // namespace fixturefiles
