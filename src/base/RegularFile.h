#pragma once

#include <cstddef>
#include <string>

// Reads whole files the game is handed (settings, level data, records, shaders, material
// libraries), all of which may name anything. Only regular files are read, after following
// links: a pipe is never waited on, a device never read without end, a folder never mistaken
// for an empty file. A read error (a failing disk, a file of /proc that refuses to be read) is
// reported like any other file that cannot be used. Never throws.
class RegularFile {
  public:
    enum class Status { Ok, Missing, Folder, NotRegular, Unreadable, TooLarge };

    // No text file of the game comes near this; a larger one, or a file of /proc or /sys that
    // reads on without end, is refused rather than taking the memory.
    static constexpr std::size_t kMaxSize = 16u << 20;

    // The whole content of the file at `path` into `text` (emptied first); `TooLarge` beyond
    // `limit` bytes. `error`, when given, receives the system's error number of a failure (0
    // when there is none to give).
    static Status read(const std::string& path, std::string& text, int* error = nullptr,
                       std::size_t limit = kMaxSize);

    // The first `bytes` bytes of the file at `path` (all of it when shorter), as `read` but with
    // no limit on the file's size: for telling a file's kind by its start.
    static Status readStart(const std::string& path, std::string& text, std::size_t bytes,
                            int* error = nullptr);

    // What the file at `path` is, without opening it: `Ok` for a regular file (or a link to
    // one), else as `read` would fail on it before reading.
    static Status check(const std::string& path, int* error = nullptr);

    // Why a file could not be read, as the end of a sentence that begins with its path: "is a
    // folder", "is not a regular file", "cannot be read (Input/output error)", ... Empty for
    // `Ok`.
    static std::string describe(Status status, int error = 0);
};
