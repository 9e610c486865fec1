// The safe writer behind the records, the best runs and the editor's saves: its temporary files
// are new files of fresh names, so links planted beside a file never redirect a write; a link at
// the file's own name is followed or replaced as asked; a folder that takes no new files still
// lets a writable file be rewritten in place when asked.
#include "base/AtomicFile.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Result = AtomicFile::Result;
using Links = AtomicFile::Links;
using Fallback = AtomicFile::Fallback;

const std::string kVictim = "someone else's file\n";

class AtomicFileTest : public ::testing::Test {
  protected:
    void TearDown() override { AtomicFile::mRefusesNewFiles = nullptr; }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    TempWorkdir dir;
};

struct LinkCase {
    const char* label;
    const char* link; // the name of a link to "victim", planted before the write
    Links links;
};

TEST_F(AtomicFileTest, LinksBesideTheFileNeverRedirectAWrite) {
    const LinkCase cases[] = {
        {"at the temporary file's old name", "save.tmp", Links::Follow},
        {"at the temporary file's old name, replacing", "save.tmp", Links::Replace},
        // A backup's name: a link there is replaced by the backup itself.
        {"at the file's own name, replaced", "save", Links::Replace},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& name : files()) {
            fs::remove(dir.path() / name);
        }
        dir.write("victim", kVictim);
        fs::create_symlink("victim", dir.path() / c.link);
        for (const char* content : {"first", "second"}) {
            EXPECT_EQ(AtomicFile::write("save", content, nullptr, c.links), Result::Ok);
            EXPECT_EQ(dir.read("save"), content);
        }
        EXPECT_EQ(dir.read("victim"), kVictim);
        EXPECT_FALSE(fs::is_symlink(dir.path() / "save"));
        std::set<std::string> expected = {"victim", "save", c.link};
        EXPECT_EQ(files(), expected) << "no temporary file is left";
    }
}

TEST_F(AtomicFileTest, AFileThatIsALinkIsWrittenThroughAndTheLinkStays) {
    dir.write("mine", "old");
    fs::create_symlink("mine", dir.path() / "save");
    fs::create_symlink("victim", dir.path() / "mine.tmp");
    dir.write("victim", kVictim);
    EXPECT_EQ(AtomicFile::write("save", "new"), Result::Ok);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "save"));
    EXPECT_EQ(dir.read("mine"), "new");
    EXPECT_EQ(dir.read("victim"), kVictim);
}

TEST_F(AtomicFileTest, EachWriteMakesANewTemporaryFileOfAFreshName) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const Result result =
            AtomicFile::write("save", std::to_string(i), [&](const std::string& tempPath) {
                struct stat info;
                EXPECT_EQ(::lstat(tempPath.c_str(), &info), 0);
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(info.st_nlink, 1u) << "no other name leads to it";
                EXPECT_EQ(fs::path(tempPath).parent_path(), fs::path()) << "beside the file";
                names.insert(tempPath);
                return true;
            });
        EXPECT_EQ(result, Result::Ok);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(files(), std::set<std::string>{"save"});
}

TEST_F(AtomicFileTest, AFolderThatTakesNoNewFilesRewritesInPlaceOnlyWhenAsked) {
    dir.write("save", "a longer old content");
    fs::permissions(dir.path() / "save", fs::perms::owner_read | fs::perms::owner_write);
    AtomicFile::mRefusesNewFiles = [](const std::string& folder) { return folder.empty(); };

    EXPECT_EQ(AtomicFile::write("save", "new"), Result::CannotOpen);
    EXPECT_EQ(dir.read("save"), "a longer old content");

    EXPECT_EQ(AtomicFile::write("save", "new", nullptr, Links::Follow, Fallback::RewriteInPlace),
              Result::Ok);
    EXPECT_EQ(dir.read("save"), "new") << "cut to the new length";
    EXPECT_EQ(fs::status(dir.path() / "save").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files(), std::set<std::string>{"save"});

    // Nothing to rewrite: no file, or a file that is no regular file.
    EXPECT_EQ(AtomicFile::write("none", "x", nullptr, Links::Follow, Fallback::RewriteInPlace),
              Result::CannotOpen);
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(AtomicFile::write("folder", "x", nullptr, Links::Follow, Fallback::RewriteInPlace),
              Result::CannotOpen);
    EXPECT_EQ(files(), (std::set<std::string>{"save", "folder"}));
}

} // namespace
