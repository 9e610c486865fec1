#include "render/GlDriver.h"

#include <SFML/Window/Context.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// What the child process finds once its only context has closed.
enum Outcome { kStayed = 10, kUnloaded, kNoDriver, kNothingKept };

// Runs in a fresh process (the death test's child): one context comes and goes, with the driver
// kept or not, as when the game's last window closes at exit.
[[noreturn]] void closeOnlyContext(bool keep) {
    {
        const sf::Context context;
        if (!GlDriver::loaded()) {
            std::_Exit(kNoDriver); // another kind of driver: nothing to check here
        }
        if (keep && GlDriver::keepLoaded() == 0) {
            std::_Exit(kNothingKept);
        }
    }
    std::_Exit(GlDriver::loaded() ? kStayed : kUnloaded);
}

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Without keeping, the driver goes with the last context here, taking with it the pointers to
// blocks it still holds, which the leak check at exit then reports. Kept, it stays to the end.
TEST(GlDriverDeathTest, StaysLoadedAfterTheLastContextClosesOnlyWhenKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        closeOnlyContext(false),
        [](int status) { return exitedWith(status, kUnloaded) || exitedWith(status, kNoDriver); },
        "");
    EXPECT_EXIT(
        closeOnlyContext(true),
        [](int status) { return exitedWith(status, kStayed) || exitedWith(status, kNoDriver); },
        "");
}

} // namespace
