/*
 * Checks what Log prints and what it remembers. Errors go to the error stream and messages to
 * standard output, while their texts are kept in two lists of one shared instance. The Once
 * variants stay silent for a text already listed, so both lists are emptied before each test;
 * otherwise the outcome would depend on which tests ran earlier.
 */
#include "core/Log.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::instance().mErrors.clear();
        Log::instance().mMessages.clear();
    }
    ConsoleCapture console;
};

TEST_F(LogTest, ErrorPrintsEveryTimeButRecordsOnce) {
    Log::error("Shader: broken");
    Log::error("Shader: broken");
    EXPECT_EQ(console.err(), "Error: Shader: broken\nError: Shader: broken\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(Log::instance().mErrors, std::vector<std::string>{"Shader: broken"});
}

// A name from a shared level may hold escapes that would steer the terminal.
TEST_F(LogTest, ControlCharactersAreSpeltOutButLineBreaksAndTabsStay) {
    Log::error("Level loader: Object \"\x1b[2J\r\a\x7f\" in:\tx\nnext");
    // The explicit length carries the NUL into the string: 4 characters, the NUL, then 5 more make
    // 10. Without it the text would end at "nul ".
    Log::message(std::string("nul \0 here", 10));
    // A carriage return is spelt out as \x0d; only the newline and the tab pass through raw.
    EXPECT_EQ(console.err(),
              "Error: Level loader: Object \"\\x1b[2J\\x0d\\x07\\x7f\" in:\tx\nnext\n");
    EXPECT_EQ(console.out(), "Message: nul \\x00 here\n");
}

TEST_F(LogTest, OnceVariantsPrintOnlyTheFirstTime) {
    Log::errorOnce("X");
    Log::errorOnce("X");
    Log::errorOnce("X");
    Log::messageOnce("Y");
    Log::messageOnce("Y");
    EXPECT_EQ(console.err(), "Error: X\n");
    EXPECT_EQ(console.out(), "Message: Y\n");
}

// A plain error also records its text, which is what silences the later errorOnce.
TEST_F(LogTest, ErrorThenErrorOnceIsSilent) {
    Log::error("A");
    Log::errorOnce("A");
    EXPECT_EQ(console.err(), "Error: A\n");
}

TEST_F(LogTest, ErrorAndMessageListsAreIndependent) {
    Log::errorOnce("X");
    Log::messageOnce("X");
    EXPECT_EQ(console.err(), "Error: X\n");
    EXPECT_EQ(console.out(), "Message: X\n");
}

TEST_F(LogTest, TextsDifferingInCaseOrTrailingBlankAreDistinct) {
    Log::errorOnce("abc");
    Log::errorOnce("ABC");
    Log::errorOnce("abc ");
    EXPECT_EQ(console.err(), "Error: abc\nError: ABC\nError: abc \n");
    EXPECT_EQ(Log::instance().mErrors.size(), 3u);
}

TEST_F(LogTest, EmptyTextKeepsThePrefixBlank) {
    Log::error("");
    Log::message("");
    EXPECT_EQ(console.err(), "Error: \n");
    EXPECT_EQ(console.out(), "Message: \n");
}

TEST_F(LogTest, MessageAlwaysPrintsAndKeepsFirstLoggingOrder) {
    Log::message("b");
    Log::message("a");
    Log::message("b");
    EXPECT_EQ(console.out(), "Message: b\nMessage: a\nMessage: b\n");
    // The second "b" is printed but neither added again nor moved behind "a".
    EXPECT_EQ(Log::instance().mMessages, (std::vector<std::string>{"b", "a"}));
}
