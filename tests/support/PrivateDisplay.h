#pragma once

#include <string>
#include <sys/types.h>

// An Xvfb of the test's own, so no other test's window takes the pointer or the focus from a game
// the test starts. Unless `resetting`, it keeps running as it is when its last client leaves;
// otherwise it resets then, as a bare X server does. Its one screen is `screen` (width x height x
// depth). The server is stopped with the object, and with the process that made it.
class PrivateDisplay {
  public:
    explicit PrivateDisplay(bool resetting = false, const std::string& screen = "640x480x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display's name (":12"); empty when the server did not start.
    const std::string& name() const { return mName; }
    // Waits until the server takes connections (a busy machine may announce the display before
    // it does), at most about ten seconds. False when it never did.
    bool waitReady() const;

  private:
    pid_t mPid = -1;
    std::string mName;
};
