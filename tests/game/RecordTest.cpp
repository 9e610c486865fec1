/*
 * Checks how best times are loaded, compared and saved, by driving the shared Record object
 * against real files in a temporary working folder. A typical test writes a records file, calls
 * hasRecord or submit, then compares the file's exact bytes and the captured error text. Both
 * calls read the file afresh, while getRecord answers from what the last load left, so hasRecord
 * comes before it. The Record object outlives a single test, which is why the fixture resets its
 * hook and its loaded times. Later tests put links, pipes, folders and locked folders in the
 * file's place to show what a save may replace.
 */
#include "game/Record.h"
#include "base/AtomicFile.h"
#include "config/Config.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/FifoFeeder.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <unistd.h>

namespace {

// What getRecord returns for a level without a time: the largest float, so a finite time never
// compares as slower than it.
constexpr float kNoRecord = std::numeric_limits<float>::max();

class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override { record.mBeforeCommit = nullptr; }
    // Runs before the fixture's members are destroyed, so the working folder still exists here.
    // The hooks are cleared because they are shared state and would otherwise act in the next
    // test.
    void TearDown() override {
        record.mBeforeCommit = nullptr;
        record.mRecords.clear();
        AtomicFile::mRefusesNewFiles = nullptr;
        std::error_code ignored; // the folder may not have been made
        // Gives the owner full access again after a test that locked the folder: without write
        // permission, the files in it could not be deleted. The overload with an error code does
        // not throw when the folder is missing.
        std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    // The names in folder `folder` of the working folder.
    std::set<std::string> filesIn(const std::string& folder) const {
        // Directory iteration has no fixed order; a set sorts the names, so tests can compare the
        // whole listing at once.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempWorkdir dir;
    ConsoleCapture console;
    // A reference to the one shared instance, not a fresh object: times loaded by one test would
    // still be there in the next without the clearing in TearDown.
    Record& record = Record::instance();
};

TEST_F(RecordTest, MissingFileMeansNoRecordsAndFirstFinishCreatesIt) {
    EXPECT_FALSE(record.hasRecord("level1.json"));
    EXPECT_EQ(record.getRecord("level1.json"), kNoRecord);
    // One message after two calls: hasRecord tried the file and reported it, and getRecord added
    // no second report.
    EXPECT_EQ(console.err(), "Error: Record: No previous records found: records.json\n");

    EXPECT_TRUE(record.submit("level1.json", 12.34f));
    // 12.34 has no exact float form. The nearest float, widened to double and printed with 17
    // digits, gives this text, and reading it back as a float yields 12.34f again, so the
    // comparison below can be exact.
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"level1.json\" : 12.340000152587891\n}");
    EXPECT_TRUE(record.hasRecord("level1.json"));
    EXPECT_EQ(record.getRecord("level1.json"), 12.34f);
    EXPECT_FALSE(dir.exists("records.json.tmp"));
}

TEST_F(RecordTest, TextValueIsSkippedAndDroppedOnRewrite) {
    dir.write("records.json", R"({ "a" : 10, "b" : "fast" })");
    EXPECT_TRUE(record.hasRecord("a"));
    EXPECT_EQ(record.getRecord("a"), 10.0f);
    EXPECT_FALSE(record.hasRecord("b"));

    EXPECT_TRUE(record.submit("b", 9.5f));
    // A rewrite holds just the times that were loaded plus the new one, so the text value of b is
    // replaced and the integer 10 comes back as 10.0.
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 10.0,\n\t\"b\" : 9.5\n}");
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, EqualTimeIsANewRecordSlowerIsNot) {
    dir.write("records.json", "{ \"x\" : 8.5 }");

    EXPECT_FALSE(record.submit("x", 8.501f));
    // The layout tells whether a save took place: a rewrite would have put the entry on its own
    // line after a tab.
    EXPECT_EQ(dir.read("records.json"), "{ \"x\" : 8.5 }"); // not rewritten

    // A tie counts as a record. The stored number stays 8.5, so the changed layout is the proof
    // that the file was written again.
    EXPECT_TRUE(record.submit("x", 8.5f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"x\" : 8.5\n}");

    EXPECT_TRUE(record.submit("x", 7.25f));
    EXPECT_TRUE(record.hasRecord("x"));
    EXPECT_EQ(record.getRecord("x"), 7.25f);
}

TEST_F(RecordTest, ReadsIntegersCommentsAndKeepsByteOrder) {
    dir.write("records.json", "// best times\n{ \"b\" : 12, \"B\" : 3.5, \"a\" : true }");
    EXPECT_TRUE(record.hasRecord("b"));
    EXPECT_EQ(record.getRecord("b"), 12.0f);
    EXPECT_FALSE(record.hasRecord("a")); // a boolean is no number

    EXPECT_TRUE(record.submit("c", 1.0f));
    // Keys are sorted by byte value, so B (0x42) comes before b (0x62) and the two stay separate
    // levels. The boolean is gone, and the comment line is not carried over.
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"B\" : 3.5,\n\t\"b\" : 12.0,\n\t\"c\" : 1.0\n}");
}

TEST_F(RecordTest, EditsMadeWhileRunningArePickedUp) {
    dir.write("records.json", "{ \"x\" : 5 }");
    EXPECT_TRUE(record.hasRecord("x"));
    dir.write("records.json", "{ \"y\" : 5 }");
    EXPECT_FALSE(record.hasRecord("x"));
    // 100 is far slower than the 5 loaded earlier. It is accepted because submit reads the file
    // again and finds no x there, so nothing remembered from before may take part in the
    // comparison.
    EXPECT_TRUE(record.submit("x", 100.0f)); // the removed entry is forgotten
}

TEST_F(RecordTest, BrokenFileIsReportedAndKeptAsideByTheNextFinish) {
    dir.write("records.json", "{ \"a\" : 10, ");
    EXPECT_FALSE(record.hasRecord("a"));
    const std::string err = console.err();
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix; the text after it comes from the JSON reader.
    EXPECT_EQ(
        err.rfind("Error: Record: Failed to parse previous records: records.json\nError: ", 0), 0u)
        << err;
    EXPECT_NE(err.find("Line 1"), std::string::npos) << err; // the reader's own report follows

    console.clear();
    // submit loads the file again, fails again, moves the broken file aside and starts a new one
    // that holds this time alone.
    EXPECT_TRUE(record.submit("b", 3.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"b\" : 3.0\n}");
    EXPECT_EQ(dir.read("records.json.bad"), "{ \"a\" : 10, ");
    const std::string said = console.err();
    // Cutting from the match to the end also checks that this message is the last one. If it is
    // missing, substr throws and the test fails.
    EXPECT_EQ(said.substr(said.find("Error: Record: Unreadable")),
              "Error: Record: Unreadable records file kept as: records.json.bad\n");

    // A later broken file never replaces one kept before.
    for (const char* aside : {"records.json.bad.2", "records.json.bad.3"}) {
        // Breaks the file anew in each round. As records.json.bad is taken, the copies go to
        // .bad.2 and then .bad.3.
        dir.write("records.json", "not json");
        console.clear();
        EXPECT_TRUE(record.submit("c", 1.0f));
        EXPECT_EQ(dir.read(aside), "not json");
        EXPECT_NE(console.err().find(std::string("kept as: ") + aside + "\n"), std::string::npos);
    }
    EXPECT_EQ(dir.read("records.json.bad"), "{ \"a\" : 10, ");
    // The earlier time for b is gone: a broken file yields no records, so each save after one
    // starts from nothing.
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"c\" : 1.0\n}");
}

TEST_F(RecordTest, NestingBeyondTheReadersLimitIsAParseFailure) {
    // The brackets are balanced and the text is valid JSON, so its depth of 2000 arrays is the one
    // thing that can make the reader fail.
    const std::string deep = "{\"a\": " + std::string(2000, '[') + std::string(2000, ']') + "}";
    dir.write("records.json", deep);
    EXPECT_FALSE(record.hasRecord("a"));
    EXPECT_EQ(console.err().rfind("Error: Record: Failed to parse previous records: records.json\n"
                                  "Error: ",
                                  0),
              0u)
        << console.err();
    EXPECT_TRUE(record.submit("b", 2.0f));
    EXPECT_EQ(dir.read("records.json.bad"), deep);
}

TEST_F(RecordTest, TimesThatAreNoFiniteFloatsAreSkippedAndNeverWritten) {
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so narrowing it
    // could not give a finite time.
    dir.write("records.json", R"({ "a" : 1e39, "b" : 5, "c" : -1e39 })");
    EXPECT_TRUE(record.hasRecord("b"));
    EXPECT_EQ(record.mRecords.size(), 1u);
    EXPECT_EQ(console.err(), "Error: Record: Invalid time for a in: records.json\n"
                             "Error: Record: Invalid time for c in: records.json\n");

    // NaN needs its own refusal, since every comparison with it is false and a test for slower
    // times would let it pass. The first two lines of the report come from the load that submit
    // does before it looks at the new time.
    for (float time : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
        console.clear();
        EXPECT_FALSE(record.submit("b", time));
        EXPECT_EQ(console.err(), "Error: Record: Invalid time for a in: records.json\n"
                                 "Error: Record: Invalid time for c in: records.json\n"
                                 "Error: Record: Invalid time for b, not stored\n");
    }
    EXPECT_EQ(dir.read("records.json"), R"({ "a" : 1e39, "b" : 5, "c" : -1e39 })");

    EXPECT_TRUE(record.submit("e", 7.0f));
    // The first accepted time rewrites the file, and the two entries that were skipped on loading
    // disappear with it.
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"b\" : 5.0,\n\t\"e\" : 7.0\n}");
    // What was written reads back whole.
    console.clear();
    EXPECT_TRUE(record.hasRecord("e"));
    EXPECT_EQ(record.mRecords.size(), 2u);
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, NamesThatAreNoValidUtf8KeepTheirRecords) {
    // 0xa4 and 0x8f are continuation bytes with no lead byte before them, so this is not UTF-8. A
    // hex escape runs on as long as hex digits follow; the letter o ends it here, while a letter
    // from a to f would become part of it.
    const std::string odd = "02_st\xa4\x8f\x8fones.json";
    const std::string accented = "\xc3\xa9t\xc3\xa9.json";
    dir.write("records.json", "{\"" + odd + "\": 30, \"" + accented + "\": 20}");
    // Forces a full rewrite, so the checks below read names that have gone through both loading
    // and saving.
    EXPECT_TRUE(record.submit("a", 1.0f));
    EXPECT_TRUE(record.hasRecord(odd));
    EXPECT_EQ(record.getRecord(odd), 30.0f);
    EXPECT_TRUE(record.hasRecord(accented));
    EXPECT_EQ(record.getRecord(accented), 20.0f);
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, ASymbolicLinkIsWrittenThrough) {
    namespace fs = std::filesystem;
    dir.write("saves/best.json", "{ \"a\" : 10 }");
    fs::create_symlink("saves/best.json", dir.path() / "records.json");
    EXPECT_TRUE(record.submit("b", 2.0f));
    // Renaming a new file onto records.json would replace the link itself; the save has to find
    // the link's target and replace that instead.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json"));
    EXPECT_EQ(dir.read("saves/best.json"), "{\n\t\"a\" : 10.0,\n\t\"b\" : 2.0\n}");
    EXPECT_FALSE(dir.exists("saves/best.json.tmp"));
    EXPECT_FALSE(dir.exists("records.json.tmp"));

    // A chain of links, the last one relative to its own folder and naming no file yet.
    fs::remove(dir.path() / "records.json");
    fs::create_symlink("link.json", dir.path() / "records.json");
    fs::create_symlink("saves/other.json", dir.path() / "link.json");
    // The chain ends at a name that does not exist yet. The save follows both links and creates
    // the file there, leaving the links as they are.
    EXPECT_TRUE(record.submit("c", 3.0f));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
    EXPECT_EQ(dir.read("saves/other.json"), "{\n\t\"c\" : 3.0\n}");

    // A broken file behind the link is kept aside beside it; the link stays.
    dir.write("saves/other.json", "{ broken");
    EXPECT_TRUE(record.submit("d", 4.0f));
    EXPECT_EQ(dir.read("saves/other.json.bad"), "{ broken");
    EXPECT_EQ(dir.read("saves/other.json"), "{\n\t\"d\" : 4.0\n}");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json"));
}

TEST_F(RecordTest, AFileReachedThroughALinkKeepsWhatARewriteWouldDrop) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() / "saves");
    fs::create_symlink("saves/mine.json", dir.path() / "records.json");
    struct Case {
        const char* content;
        const char* after;
    };
    // Three ways to lose content in a rewrite: a text value, a number too large for a float, and a
    // root that is no object. Behind a link each one leaves a copy, whereas the same content
    // directly in records.json is dropped without one.
    const Case cases[] = {
        {R"({ "a" : 10, "notes" : "keep me" })", "{\n\t\"a\" : 10.0,\n\t\"b\" : 2.0\n}"},
        {R"({ "a" : 1e39 })", "{\n\t\"b\" : 2.0\n}"},
        {"[ 1, 2, 3 ]", "{\n\t\"b\" : 2.0\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Empties the folder between cases. A mine.json.bad left from the case before would push
        // the next copy to another name, and the check for mine.json.bad would compare old
        // content.
        for (const auto& entry : fs::directory_iterator(dir.path() / "saves")) {
            fs::remove(entry.path());
        }
        dir.write("saves/mine.json", c.content);
        console.clear();
        EXPECT_TRUE(record.submit("b", 2.0f));
        EXPECT_EQ(dir.read("saves/mine.json"), c.after);
        EXPECT_EQ(dir.read("saves/mine.json.bad"), c.content);
        EXPECT_NE(console.err().find("Error: Record: Unreadable records file kept as: "
                                     "saves/mine.json.bad\n"),
                  std::string::npos)
            << console.err();
        EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json"));
    }
}

TEST_F(RecordTest, RecordsThatAreNoFileAreNeverReplaced) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() / "records.json");
    EXPECT_FALSE(record.submit("a", 1.0f));
    // Three steps report in turn: the load finds no file, the save says what stands in its place,
    // and submit says that nothing was written.
    EXPECT_EQ(console.err(), "Error: Record: No previous records found: records.json\n"
                             "Error: Record: records.json is a folder, not a file\n"
                             "Error: Record: Could not write records file: records.json\n");
    EXPECT_TRUE(fs::is_directory(dir.path() / "records.json"));
    fs::remove(dir.path() / "records.json");

    // A link to a pipe: the pipe is neither read nor replaced by a file.
    const FifoFeeder pipe(dir.path() / "pipe", R"({ "a" : 5 })");
    ASSERT_TRUE(pipe.made());
    fs::create_symlink("pipe", dir.path() / "records.json");
    console.clear();
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_EQ(console.err(), "Error: Record: No previous records found: records.json\n"
                             "Error: Record: records.json is not a regular file\n"
                             "Error: Record: Could not write records file: records.json\n");
    EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
    // The full listing shows that neither a temporary file nor a copy was left behind.
    EXPECT_EQ(filesIn("."), (std::set<std::string>{"pipe", "records.json"}));

    // A file that fails to read is kept, not overwritten: here it cannot even be moved.
    fs::remove(dir.path() / "records.json");
    // On Linux this opens like a regular file, but reading from its start fails with an
    // input/output error, because nothing is mapped at address 0. It stands for a file that exists
    // and cannot be read.
    fs::create_symlink("/proc/self/mem", dir.path() / "records.json");
    console.clear();
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_EQ(console.err(),
              "Error: Record: No previous records found: records.json\n"
              "Error: Record: records.json cannot be read (Input/output error)\n"
              "Error: Record: Could not move the unreadable records file aside: records.json\n");
}

TEST_F(RecordTest, ALoopOfLinksIsReportedAndNothingIsReplaced) {
    namespace fs = std::filesystem;
    fs::create_symlink("b.json", dir.path() / "records.json");
    fs::create_symlink("records.json", dir.path() / "b.json");
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "b.json"));
    // Checks just the start of the message, so the test does not depend on which step gives up on
    // the loop.
    EXPECT_NE(console.err().find("Error: Record: Could not "), std::string::npos) << console.err();
}

TEST_F(RecordTest, RootThatIsNoObjectHoldsNoRecords) {
    for (const char* content : {"[ 1, 2, 3 ]", "42", "\"text\"", "null"}) {
        SCOPED_TRACE(content);
        dir.write("records.json", content);
        // "0" would be the first element if an array were taken for a table of names.
        EXPECT_FALSE(record.hasRecord("0"));
        EXPECT_TRUE(record.mRecords.empty());
    }
    EXPECT_TRUE(record.submit("a", 2.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 2.0\n}");
    // These roots are valid JSON, so nothing is reported, neither on loading nor when the save
    // replaces the null left by the last round.
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, RecordsPathIsTakenUnchanged) {
    Config::paths.resource = "res/";
    Config::paths.records = "saves/best.json";
    dir.write("saves/best.json", "{ \"a\" : 4 }");
    // Found although the resource folder is set to res/: the records path is not joined to it.
    EXPECT_TRUE(record.hasRecord("a"));
}

TEST_F(RecordTest, UnwritableFileIsReportedAndNoRecord) {
    Config::paths.records = "no-such-folder/records.json";
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_EQ(console.err(),
              "Error: Record: No previous records found: no-such-folder/records.json\n"
              "Error: Record: Could not open records file: no-such-folder/records.json\n");
    // submit may have put the time in memory before the save failed; loading again leaves no trace
    // of it.
    EXPECT_FALSE(record.hasRecord("a")); // the next load forgets it
}

// A folder that takes no new files: by its permissions, which stop every player but the
// superuser, and by the writer's stand-in for them, which stops the superuser too.
struct LockedFolder {
    const char* label;
    std::function<void(const std::filesystem::path& folder)> lock;
    bool needsPermissions;
};

const LockedFolder kLockedFolders[] = {
    {"no write permission",
     [](const std::filesystem::path& folder) {
         // Read and execute let the owner list the folder and open its files, but creating,
         // renaming or deleting an entry needs write permission.
         std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
     },
     true},
    {"refusing new files",
     [](const std::filesystem::path&) {
         // The hook is given the folder as the configured path spells it, relative to the working
         // folder, hence the plain name and not the full path.
         AtomicFile::mRefusesNewFiles = [](const std::string& folder) {
             return folder == "locked";
         };
     },
     false},
};

TEST_F(RecordTest, AWritableFileInAFolderThatTakesNoNewFilesIsRewrittenInPlace) {
    Config::paths.records = "locked/records.json";
    for (const LockedFolder& c : kLockedFolders) {
        SCOPED_TRACE(c.label);
        if (c.needsPermissions && geteuid() == 0) {
            continue; // permissions do not stop the superuser; the stand-in below does
        }
        dir.write("locked/records.json", "{ \"a\" : 10 }");
        c.lock(dir.path() / "locked");
        console.clear();
        // No temporary file can be made beside the old one, so the save has to write into the
        // existing file, which stays writable itself.
        EXPECT_TRUE(record.submit("b", 2.0f));
        EXPECT_EQ(dir.read("locked/records.json"), "{\n\t\"a\" : 10.0,\n\t\"b\" : 2.0\n}");
        EXPECT_TRUE(record.submit("a", 9.0f));
        EXPECT_EQ(dir.read("locked/records.json"), "{\n\t\"a\" : 9.0,\n\t\"b\" : 2.0\n}");
        EXPECT_EQ(filesIn("locked"), std::set<std::string>{"records.json"});
        EXPECT_EQ(console.err(), "");

        // Without a file there is nothing to rewrite: the folder's refusal stands.
        std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
        // Deleting needs a writable folder, so the folder is opened before this and locked again
        // after it.
        std::filesystem::remove(dir.path() / "locked/records.json");
        c.lock(dir.path() / "locked");
        console.clear();
        EXPECT_FALSE(record.submit("a", 1.0f));
        EXPECT_EQ(console.err(),
                  "Error: Record: No previous records found: locked/records.json\n"
                  "Error: Record: Could not open records file: locked/records.json\n");
        EXPECT_TRUE(filesIn("locked").empty());
        // Opens the folder for the next case, which has to write its starting file there.
        std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
        AtomicFile::mRefusesNewFiles = nullptr;
    }
}

TEST_F(RecordTest, ALinkPlantedBesideTheRecordsFileIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    dir.write("records.json", "{ \"a\" : 10 }");
    dir.write("other.txt", "someone else's file\n");
    // At the name the temporary file once had: it may no longer lead a write elsewhere.
    fs::create_symlink("other.txt", dir.path() / "records.json.tmp");
    EXPECT_TRUE(record.submit("b", 2.0f));
    // The second save shows that the planted link, still in place, does not block later saves
    // either.
    EXPECT_TRUE(record.submit("c", 3.0f));
    EXPECT_EQ(dir.read("other.txt"), "someone else's file\n");
    // Had the save used the link as its temporary file and renamed it, records.json would now be a
    // link to other.txt.
    EXPECT_FALSE(fs::is_symlink(dir.path() / "records.json"));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 10.0,\n\t\"b\" : 2.0,\n\t\"c\" : 3.0\n}");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "records.json.tmp"));
    EXPECT_EQ(filesIn("."),
              (std::set<std::string>{"records.json", "other.txt", "records.json.tmp"}));
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, CrashBetweenWriteAndRenameKeepsThePreviousRecords) {
    dir.write("records.json", "{ \"a\" : 10, \"b\" : 20 }");
    std::string written;
    // Called with the finished temporary file's path just before the rename; returning false
    // abandons the save. It holds a reference to a local string, so it must not be called after
    // this test ends.
    record.mBeforeCommit = [&](const std::string& tempPath) {
        written = dir.read(tempPath);
        return false; // the process "dies" before the new file replaces the old one
    };
    EXPECT_FALSE(record.submit("a", 5.0f));
    EXPECT_EQ(written, "{\n\t\"a\" : 5.0,\n\t\"b\" : 20.0\n}"); // the new content was complete
    EXPECT_EQ(dir.read("records.json"), "{ \"a\" : 10, \"b\" : 20 }");
    EXPECT_EQ(console.err(), "Error: Record: Could not write records file: records.json\n");

    // The next run sees the old records, and a leftover temporary file does not get in its way.
    record.mBeforeCommit = nullptr;
    EXPECT_TRUE(record.hasRecord("a"));
    EXPECT_EQ(record.getRecord("a"), 10.0f);
    // 6 beats the 10 on disk but not the 5 of the abandoned save, so success here shows that the 5
    // was really forgotten.
    EXPECT_TRUE(record.submit("a", 6.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 6.0,\n\t\"b\" : 20.0\n}");
    EXPECT_FALSE(dir.exists("records.json.tmp"));
}

TEST_F(RecordTest, RecordsFileThatCannotBeReplacedKeepsItsPlace) {
    // A folder where the file should be: it can be neither read as records nor replaced.
    std::filesystem::create_directory(dir.path() / "records.json");
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "records.json"));
    // A failed save cleans up after itself, so no half-done file remains beside the folder.
    EXPECT_FALSE(dir.exists("records.json.tmp"));
    EXPECT_NE(console.err().find("Error: Record: Could not write records file: records.json\n"),
              std::string::npos)
        << console.err();
}

} // namespace
