#include "base/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RegularFile::Status kindOf(const struct stat& info, std::size_t limit = RegularFile::kMaxSize) {
    if (S_ISDIR(info.st_mode)) {
        return RegularFile::Status::Folder;
    }
    if (!S_ISREG(info.st_mode)) {
        return RegularFile::Status::NotRegular;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        return RegularFile::Status::TooLarge;
    }
    return RegularFile::Status::Ok;
}

RegularFile::Status failed(RegularFile::Status status, int code, int* error) {
    if (error) {
        *error = code;
    }
    return status;
}

// A name that leads nowhere is a missing file; any other refusal is one that cannot be read.
RegularFile::Status notFound(int code, int* error) {
    const bool missing = code == ENOENT || code == ENOTDIR;
    return failed(missing ? RegularFile::Status::Missing : RegularFile::Status::Unreadable, code,
                  error);
}

// Reads the regular file at `path`: all of it within `limit` bytes (`TooLarge` beyond), or only
// its first `limit` bytes when `start`.
RegularFile::Status readFile(const std::string& path, std::string& text, std::size_t limit,
                             bool start, int* error) {
    using Status = RegularFile::Status;
    text.clear();
    if (error) {
        *error = 0;
    }
    // The kind is checked before opening: opening a pipe waits for a writer. O_NONBLOCK keeps
    // that so should the name be swapped for one in between, and the kind is checked again on
    // what was opened.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return notFound(errno, error);
    }
    if (const Status kind = kindOf(info, start ? SIZE_MAX : limit); kind != Status::Ok) {
        return kind;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return notFound(errno, error);
    }
    Status status = ::fstat(fd, &info) == 0 ? kindOf(info, start ? SIZE_MAX : limit)
                                            : failed(Status::Unreadable, errno, error);
    if (status == Status::Ok) {
        // Files of /proc and /sys say 0 bytes and may hold more: they are read to the end all the
        // same, up to one byte past the limit.
        text.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
        constexpr std::size_t kChunk = 64 * 1024;
        std::size_t used = 0;
        for (;;) {
            if (used > limit || (start && used == limit)) {
                status = start ? Status::Ok : Status::TooLarge;
                break;
            }
            const std::size_t wanted = start ? std::min(kChunk, limit - used) : kChunk;
            text.resize(used + wanted);
            const ssize_t got = ::read(fd, &text[used], wanted);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                status = failed(Status::Unreadable, errno, error);
                break;
            }
            if (got == 0) {
                break;
            }
            used += static_cast<std::size_t>(got);
        }
        text.resize(std::min(used, limit));
    }
    ::close(fd);
    if (status != Status::Ok) {
        text.clear();
        text.shrink_to_fit();
    }
    return status;
}

} // namespace

RegularFile::Status RegularFile::check(const std::string& path, int* error) {
    if (error) {
        *error = 0;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return notFound(errno, error);
    }
    return kindOf(info);
}

RegularFile::Status RegularFile::read(const std::string& path, std::string& text, int* error,
                                      std::size_t limit) {
    return readFile(path, text, limit, false, error);
}

RegularFile::Status RegularFile::readStart(const std::string& path, std::string& text,
                                           std::size_t bytes, int* error) {
    return readFile(path, text, bytes, true, error);
}

std::string RegularFile::describe(Status status, int error) {
    switch (status) {
    case Status::Ok:
        return std::string();
    case Status::Missing:
        return "does not exist";
    case Status::Folder:
        return "is a folder, not a file";
    case Status::NotRegular:
        return "is not a regular file";
    case Status::Unreadable:
        return error != 0 ? "cannot be read (" + std::string(std::strerror(error)) + ")"
                          : "cannot be read";
    case Status::TooLarge:
        return "is larger than " + std::to_string(kMaxSize >> 20) + " MiB";
    }
    return std::string();
}
