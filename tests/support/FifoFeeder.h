#pragma once

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A named pipe at `path` with a writer waiting on its other end: whatever opens the pipe to read
// gets `content` and then the end of the file, so code that wrongly reads the pipe shows it by
// what it read instead of waiting for ever. Going out of scope releases the writer whether or
// not anything opened the pipe.
class FifoFeeder {
  public:
    FifoFeeder(const std::filesystem::path& path, std::string content)
        : mPath(path), mContent(std::move(content)) {
        mMade = ::mkfifo(mPath.c_str(), 0600) == 0;
        if (mMade) {
            mWriter = std::thread([this] {
                // Waits for a reader: the code under test, or the destructor's own.
                const int fd = ::open(mPath.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ssize_t ignored = ::write(fd, mContent.data(), mContent.size());
                    (void)ignored;
                    ::close(fd);
                }
            });
        }
    }
    ~FifoFeeder() {
        if (mMade) {
            // Opening to read without waiting lets the writer's open finish.
            const int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            mWriter.join();
            if (fd >= 0) {
                ::close(fd);
            }
            std::error_code ignored;
            std::filesystem::remove(mPath, ignored);
        }
    }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    bool made() const { return mMade; }

  private:
    std::filesystem::path mPath;
    std::string mContent;
    bool mMade = false;
    std::thread mWriter;
};
