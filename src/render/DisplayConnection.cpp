#include "render/DisplayConnection.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kAttempts = 20;
constexpr std::chrono::milliseconds kPause(50);

} // namespace

DisplayConnection::DisplayConnection() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        mProblem = "DISPLAY is not set";
        return;
    }
    // A server that resets drops the connections that arrive while it does so.
    for (int attempt = 0; attempt < kAttempts && mConnection == nullptr; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(kPause);
        }
        mConnection = XOpenDisplay(name);
    }
    if (mConnection == nullptr) {
        mProblem = std::string("cannot connect to display ") + name;
    }
}

DisplayConnection::~DisplayConnection() {
    if (mConnection != nullptr) {
        XCloseDisplay(mConnection);
    }
}
