// The one reader of the game's whole files: only regular files are read, a pipe is never waited
// on, and a file that fails to read is a failure, never an exception.
#include "base/RegularFile.h"
#include "support/FifoFeeder.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Status = RegularFile::Status;

TEST(RegularFileTest, WhatIsReadAndWhatIsRefused) {
    TempWorkdir dir;
    dir.write("level.json", "{\"objects\": []}");
    fs::create_symlink("level.json", dir.path() / "link.json");
    fs::create_directory(dir.path() / "folder.json");
    fs::create_symlink("/dev/zero", dir.path() / "zero.json");
    // A file the size of no level: made sparse, so it costs no disk.
    std::ofstream(dir.path() / "huge.json").close();
    fs::resize_file(dir.path() / "huge.json", RegularFile::kMaxSize + 1);
    const FifoFeeder pipe(dir.path() / "pipe.json", "{\"objects\": []}");
    ASSERT_TRUE(pipe.made());

    struct Case {
        const char* path;
        Status status;
        std::string content;
        std::string why;
    };
    const Case cases[] = {
        {"level.json", Status::Ok, "{\"objects\": []}", ""},
        {"link.json", Status::Ok, "{\"objects\": []}", ""},
        {"missing.json", Status::Missing, "", "does not exist"},
        {"level.json/inside", Status::Missing, "", "does not exist"},
        {"folder.json", Status::Folder, "", "is a folder, not a file"},
        {"pipe.json", Status::NotRegular, "", "is not a regular file"},
        {"zero.json", Status::NotRegular, "", "is not a regular file"},
        {"huge.json", Status::TooLarge, "", "is larger than 16 MiB"},
        // Reading the process's own memory from its start fails with EIO.
        {"/proc/self/mem", Status::Unreadable, "", "cannot be read (Input/output error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "left over";
        int error = -1;
        const Status status = RegularFile::read(c.path, text, &error);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, c.content);
        EXPECT_EQ(RegularFile::describe(status, error), c.why);
        if (c.status != Status::Unreadable) {
            EXPECT_EQ(RegularFile::check(c.path), c.status);
        }
    }
}

TEST(RegularFileTest, FilesOfProcThatReadOnAreCutAtTheLimit) {
    // The page map says 0 bytes and reads on for gigabytes (or refuses reads of odd lengths).
    std::string text;
    const Status status = RegularFile::read("/proc/self/pagemap", text);
    EXPECT_TRUE(status == Status::TooLarge || status == Status::Unreadable)
        << RegularFile::describe(status);
    EXPECT_TRUE(text.empty());
    // A small one reads whole, although it says 0 bytes too.
    EXPECT_EQ(RegularFile::read("/proc/self/comm", text), Status::Ok);
    EXPECT_FALSE(text.empty());
}

TEST(RegularFileTest, TheStartOfAFile) {
    TempWorkdir dir;
    dir.write("model.off", "OFF\n3 1 0\n");
    std::string text;
    EXPECT_EQ(RegularFile::readStart("model.off", text, 3), Status::Ok);
    EXPECT_EQ(text, "OFF");
    EXPECT_EQ(RegularFile::readStart("model.off", text, 512), Status::Ok);
    EXPECT_EQ(text, "OFF\n3 1 0\n");
    const FifoFeeder pipe(dir.path() / "pipe.off", "OFF\n");
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(RegularFile::readStart("pipe.off", text, 512), Status::NotRegular);
    EXPECT_EQ(text, "");
}

} // namespace
