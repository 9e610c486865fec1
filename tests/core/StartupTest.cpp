/*
 * Feeds command lines to Startup::applyCommandLine within the test process and compares what it
 * prints, and what it leaves in Config::system, with a table. A row holds the arguments, the exact
 * text expected on both output streams and the three settings afterwards. Config::system is global
 * state, so the test body presets the size before the call and reads it back after.
 */
#include "config/Config.h"
#include "core/Startup.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<const char*> args; // after the program name
    std::string out;
    std::string err;
    int width;
    int height;
    bool fullscreen;
};

const std::string kWidthError = "Invalid width argument. Default values will be used.\n";
const std::string kHeightError = "Invalid height argument. Default values will be used.\n";
const std::string kFullscreenError = "Invalid fullscreen argument. Default values will be used.\n";
std::string parsed(int w, int h) {
    return "Width and height values parsed successfully: " + std::to_string(w) + ", " +
           std::to_string(h) + "\n";
}

// GoogleTest finds this by argument-dependent lookup and shows the name of a failing row rather
// than the struct's raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AppliesArgumentsWithExactLines) {
    TempWorkdir dir;
    // No row passes 1000 or 500 as an argument, so finding them afterwards shows that the size was
    // left alone.
    Config::system.width = 1000; // as if from config.json
    Config::system.height = 500;
    const CommandLineCase& c = GetParam();
    std::vector<const char*> argv{"pebblerun"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    ConsoleCapture console;
    // The count includes the program name, so three arguments make it 4. No null pointer closes
    // the array: the count is its only bound.
    Startup::applyCommandLine(int(argv.size()), argv.data());

    EXPECT_EQ(console.out(), c.out);
    EXPECT_EQ(console.err(), c.err);
    EXPECT_EQ(Config::system.width, c.width);
    EXPECT_EQ(Config::system.height, c.height);
    EXPECT_EQ(Config::system.fullscreen, c.fullscreen);
}

// Width and height apply as a pair: in BadHeight the good 1024 is dropped with the bad height and
// 1000 x 500 stays. Fullscreen is judged apart from them, so FullscreenWithBadSize still turns it
// on. A width of -1 leaves the size alone without a message, while a height of -5 goes through.
// The names end up in the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"None", {}, "", "", 1000, 500, false},
        CommandLineCase{"OneArgumentIsIgnored", {"1024"}, "", "", 1000, 500, false},
        CommandLineCase{"WidthAndHeight", {"1024", "768"}, parsed(1024, 768), "", 1024, 768, false},
        CommandLineCase{"BadWidth", {"abc", "768"}, "", kWidthError, 1000, 500, false},
        CommandLineCase{"BadHeight", {"1024", "abc"}, "", kHeightError, 1000, 500, false},
        CommandLineCase{"BothBad", {"x", "y"}, "", kWidthError + kHeightError, 1000, 500, false},
        CommandLineCase{"MinusOneCountsAsNotGiven", {"-1", "768"}, "", "", 1000, 500, false},
        CommandLineCase{"TrailingTextIsIgnored", {"800px", "600"}, parsed(800, 600), "", 800, 600,
                        false},
        CommandLineCase{"LeadingBlanksAndSign", {"  +640", " 480"}, parsed(640, 480), "", 640, 480,
                        false},
        CommandLineCase{"OutOfRange", {"99999999999", "600"}, "", kWidthError, 1000, 500, false},
        CommandLineCase{"NoRangeTest", {"0", "-5"}, parsed(0, -5), "", 0, -5, false},
        CommandLineCase{"Fullscreen", {"1920", "1080", "1"}, parsed(1920, 1080), "", 1920, 1080,
                        true},
        CommandLineCase{"FullscreenZero", {"1920", "1080", "0"}, parsed(1920, 1080), "", 1920,
                        1080, false},
        CommandLineCase{"FullscreenWord", {"1920", "1080", "true"}, parsed(1920, 1080),
                        kFullscreenError, 1920, 1080, false},
        CommandLineCase{"FullscreenTwo", {"1920", "1080", "2"}, parsed(1920, 1080),
                        kFullscreenError, 1920, 1080, false},
        CommandLineCase{"FullscreenWithBadSize", {"a", "1080", "1"}, "", kWidthError, 1000, 500,
                        true},
        CommandLineCase{"FourthArgumentIgnored", {"800", "600", "1", "junk"}, parsed(800, 600), "",
                        800, 600, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
