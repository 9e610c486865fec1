#pragma once

#include <filesystem>
#include <string>

// A fresh temporary folder made the working directory for the lifetime of the object, with the
// settings back at their built-in defaults. The previous directory is restored and the folder
// removed afterwards.
class TempWorkdir {
  public:
    TempWorkdir();
    ~TempWorkdir();
    TempWorkdir(const TempWorkdir&) = delete;
    TempWorkdir& operator=(const TempWorkdir&) = delete;

    // Writes `content` to `relativePath`, creating folders on the way.
    void write(const std::string& relativePath, const std::string& content) const;
    std::string read(const std::string& relativePath) const;
    bool exists(const std::string& relativePath) const;
    const std::filesystem::path& path() const { return mPath; }

  private:
    std::filesystem::path mPath;
    std::filesystem::path mPrevious;
};

// The repository root, where shader/ and res/ live.
std::filesystem::path sourceDir();
