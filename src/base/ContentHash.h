#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A 64-bit FNV-1a hash over bytes, for telling whether files changed and whether stored data
// arrived intact. Not for security: anyone can make a file with a given hash.
class ContentHash {
  public:
    void add(const void* data, std::size_t size);
    // Adds the length first, so that "ab" + "c" and "a" + "bc" differ.
    void addText(const std::string& text);
    std::uint64_t value() const { return mValue; }

  private:
    std::uint64_t mValue = 14695981039346656037ull;
};
