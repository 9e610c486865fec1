// The generator itself: two runs make the same bytes, they write exactly the files the build
// lists as its outputs, and the res/ folder the build made matches a fresh run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "support/TempWorkdir.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return files;
}

std::set<std::string> listedOutputs() {
    std::set<std::string> files;
    std::istringstream lines(contents(sourceDir() / "tools" / "assetgen" / "outputs.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            files.insert(line);
        }
    }
    return files;
}

// One test, since every run of the generator takes seconds: two runs at once (the machine has
// two cores), then every comparison.
TEST(Generator, TwoRunsWriteTheListedFilesWithTheSameBytesAsTheBuild) {
    TempWorkdir dir;
    const std::string generator = std::string("'") + PEBBLERUN_ASSETGEN + "'";
    ASSERT_EQ(std::system(
                  ("sh -c \"" + generator + " first & " + generator + " second & wait\"").c_str()),
              0);
    const fs::path first = dir.path() / "first", second = dir.path() / "second";

    std::set<std::string> files = filesBelow(first);
    EXPECT_EQ(files, listedOutputs())
        << "tools/assetgen/outputs.txt is out of step with the generator";
    EXPECT_EQ(files, filesBelow(second));
    for (const std::string& file : files) {
        std::string bytes = contents(first / file);
        EXPECT_TRUE(bytes == contents(second / file)) << file << " differs between runs";
        ASSERT_TRUE(fs::exists(sourceDir() / "res" / file)) << file;
        EXPECT_TRUE(bytes == contents(sourceDir() / "res" / file))
            << file << " in res/ differs from a fresh run";
    }
}

TEST(GeneratorUsage, WithoutAnOutputFolderItExplainsAndFails) {
    TempWorkdir dir;
    int status = std::system((std::string("'") + PEBBLERUN_ASSETGEN + "' 2>usage.txt").c_str());
    EXPECT_NE(status, 0);
    EXPECT_EQ(dir.read("usage.txt"), "Usage: assetgen <output folder>\n");
}

} // namespace
