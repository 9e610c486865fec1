#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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
                                     const CommitHook& beforeCommit) {
    const std::string target = resolve(path);
    if (target.empty()) {
        return Result::CannotOpen;
    }
    const std::string tempPath = target + ".tmp";
    // A temporary file left by a write that was cut short is simply replaced.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Result::CannotOpen;
    }
    // The new file keeps the permissions the old one was given.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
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
