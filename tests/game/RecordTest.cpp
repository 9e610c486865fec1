#include "game/Record.h"
#include "config/Config.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float kNoRecord = std::numeric_limits<float>::max();

class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override { record.mBeforeCommit = nullptr; }
    void TearDown() override {
        record.mBeforeCommit = nullptr;
        record.mRecords.clear();
    }

    TempWorkdir dir;
    ConsoleCapture console;
    Record& record = Record::instance();
};

TEST_F(RecordTest, MissingFileMeansNoRecordsAndFirstFinishCreatesIt) {
    EXPECT_FALSE(record.hasRecord("level1.json"));
    EXPECT_EQ(record.getRecord("level1.json"), kNoRecord);
    EXPECT_EQ(console.err(), "Error: Record: No previous records found: records.json\n");

    EXPECT_TRUE(record.submit("level1.json", 12.34f));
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
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 10.0,\n\t\"b\" : 9.5\n}");
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, EqualTimeIsANewRecordSlowerIsNot) {
    dir.write("records.json", "{ \"x\" : 8.5 }");

    EXPECT_FALSE(record.submit("x", 8.501f));
    EXPECT_EQ(dir.read("records.json"), "{ \"x\" : 8.5 }"); // not rewritten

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
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"B\" : 3.5,\n\t\"b\" : 12.0,\n\t\"c\" : 1.0\n}");
}

TEST_F(RecordTest, EditsMadeWhileRunningArePickedUp) {
    dir.write("records.json", "{ \"x\" : 5 }");
    EXPECT_TRUE(record.hasRecord("x"));
    dir.write("records.json", "{ \"y\" : 5 }");
    EXPECT_FALSE(record.hasRecord("x"));
    EXPECT_TRUE(record.submit("x", 100.0f)); // the removed entry is forgotten
}

TEST_F(RecordTest, BrokenFileIsReportedAndReplacedByTheNextFinish) {
    dir.write("records.json", "{ \"a\" : 10, ");
    EXPECT_FALSE(record.hasRecord("a"));
    const std::string err = console.err();
    EXPECT_EQ(
        err.rfind("Error: Record: Failed to parse previous records: records.json\nError: ", 0), 0u)
        << err;
    EXPECT_NE(err.find("Line 1"), std::string::npos) << err; // the reader's own report follows

    EXPECT_TRUE(record.submit("b", 3.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"b\" : 3.0\n}");
}

TEST_F(RecordTest, RootThatIsNoObjectHoldsNoRecords) {
    for (const char* content : {"[ 1, 2, 3 ]", "42", "\"text\"", "null"}) {
        SCOPED_TRACE(content);
        dir.write("records.json", content);
        EXPECT_FALSE(record.hasRecord("0"));
        EXPECT_TRUE(record.mRecords.empty());
    }
    EXPECT_TRUE(record.submit("a", 2.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 2.0\n}");
    EXPECT_EQ(console.err(), "");
}

TEST_F(RecordTest, RecordsPathIsTakenUnchanged) {
    Config::paths.resource = "res/";
    Config::paths.records = "saves/best.json";
    dir.write("saves/best.json", "{ \"a\" : 4 }");
    EXPECT_TRUE(record.hasRecord("a"));
}

TEST_F(RecordTest, UnwritableFileIsReportedAndNoRecord) {
    Config::paths.records = "no-such-folder/records.json";
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_EQ(console.err(),
              "Error: Record: No previous records found: no-such-folder/records.json\n"
              "Error: Record: Could not open records file: no-such-folder/records.json\n");
    EXPECT_FALSE(record.hasRecord("a")); // the next load forgets it
}

TEST_F(RecordTest, CrashBetweenWriteAndRenameKeepsThePreviousRecords) {
    dir.write("records.json", "{ \"a\" : 10, \"b\" : 20 }");
    std::string written;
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
    EXPECT_TRUE(record.submit("a", 6.0f));
    EXPECT_EQ(dir.read("records.json"), "{\n\t\"a\" : 6.0,\n\t\"b\" : 20.0\n}");
    EXPECT_FALSE(dir.exists("records.json.tmp"));
}

TEST_F(RecordTest, RecordsFileThatCannotBeReplacedKeepsItsPlace) {
    // A folder where the file should be: it can be neither read as records nor replaced.
    std::filesystem::create_directory(dir.path() / "records.json");
    EXPECT_FALSE(record.submit("a", 1.0f));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "records.json"));
    EXPECT_FALSE(dir.exists("records.json.tmp"));
    EXPECT_NE(console.err().find("Error: Record: Could not write records file: records.json\n"),
              std::string::npos)
        << console.err();
}

} // namespace
