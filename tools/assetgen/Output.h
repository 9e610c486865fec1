#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The folder the generator writes into. Hands out file paths, creating their folders on the way,
// and remembers every relative path handed out so the run can list what it made.
class Output {
  public:
    explicit Output(std::filesystem::path root);

    // Full path of `relativePath` below the root; its parent folders exist afterwards.
    std::filesystem::path file(const std::string& relativePath);
    const std::filesystem::path& root() const { return mRoot; }
    const std::vector<std::string>& files() const { return mFiles; }

  private:
    std::filesystem::path mRoot;
    std::vector<std::string> mFiles;
};
