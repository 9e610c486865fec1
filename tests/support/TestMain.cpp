#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Tests run without a screen: a private Xvfb when no display is given, for the whole run.
void ensureDisplay() {
    if (std::getenv("DISPLAY") != nullptr) {
        return;
    }
    static PrivateDisplay* display = new PrivateDisplay(false, "1920x1080x24");
    if (display->name().empty()) {
        delete display;
        return;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    std::atexit([] { delete display; });
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Whatever reaches the audio device, here or in a game the tests start, plays into OpenAL's
    // silent output rather than the machine's sound card (or none); a test may choose another.
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!::testing::GTEST_FLAG(list_tests)) {
        ensureDisplay();
    }
    return RUN_ALL_TESTS();
}
