#include "base/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writes all of `content` to `fd`, going on after short writes and interruptions.
bool writeAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes a rename in `folder` durable; a folder that cannot be synced costs durability only.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool taken(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Creates a new file beside `target` under a name no one can have chosen beforehand, and never
// through a link found there: O_EXCL refuses any name that is taken, a link included. Returns
// the descriptor (and the name in `tempPath`), or -1 with errno set.
int createTemporary(const std::string& target, std::string& tempPath) {
    if (AtomicFile::mRefusesNewFiles &&
        AtomicFile::mRefusesNewFiles(fs::path(target).parent_path().string())) {
        errno = EACCES;
        return -1;
    }
    static std::mt19937_64 random(std::random_device{}() ^
                                  (static_cast<std::uint64_t>(::getpid()) << 32));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".tmp.";
        std::uint64_t bits = random();
        for (int i = 0; i < 8; ++i, bits /= 62) {
            tempPath += kLetters[bits % 62];
        }
        // A new file gets the permissions the process gives new files (0644 within its umask).
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1; // errno is EEXIST
}

// The file `target` rewritten where it is: its content is replaced from the start, cut to the new
// length and flushed, so it is never empty on the way. Only a regular file is rewritten.
AtomicFile::Result rewriteInPlace(const std::string& target, const std::string& content) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return AtomicFile::Result::CannotOpen;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return AtomicFile::Result::CannotOpen;
    }
    bool written = writeAll(fd, content) &&
                   ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    return written ? AtomicFile::Result::Ok : AtomicFile::Result::WriteFailed;
}

} // namespace

std::string AtomicFile::resolve(const std::string& path) {
    fs::path current(path);
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return current.string();
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            return std::string();
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return std::string(); // a loop of links names no file
}

AtomicFile::Result AtomicFile::write(const std::string& path, const std::string& content,
                                     const CommitHook& beforeCommit, Links links,
                                     Fallback fallback) {
    const std::string target = links == Links::Follow ? resolve(path) : path;
    if (target.empty()) {
        return Result::CannotOpen;
    }
    std::string tempPath;
    const int fd = createTemporary(target, tempPath);
    if (fd < 0) {
        // A folder that takes no new files may still let its file be written.
        if (fallback == Fallback::RewriteInPlace && (errno == EACCES || errno == EPERM)) {
            return rewriteInPlace(target, content);
        }
        return Result::CannotOpen;
    }
    // The new file keeps the permissions the old one was given (a link to be replaced has none
    // worth keeping).
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        std::remove(tempPath.c_str());
        return Result::WriteFailed;
    }
    if (beforeCommit && !beforeCommit(tempPath)) {
        return Result::WriteFailed; // stopped as if the process had died: the temporary stays
    }
    // The rename replaces the name `target` itself, a link there included, never what it names.
    if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
        std::remove(tempPath.c_str());
        return Result::WriteFailed;
    }
    syncFolder(fs::path(target).parent_path());
    return Result::Ok;
}

std::string AtomicFile::moveAside(const std::string& path) {
    const std::string target = resolve(path);
    if (target.empty()) {
        return std::string();
    }
    std::string aside = target + ".bad";
    for (int n = 2; taken(aside); ++n) {
        aside = target + ".bad." + std::to_string(n);
    }
    if (std::rename(target.c_str(), aside.c_str()) != 0) {
        return std::string();
    }
    return aside;
}
