#pragma once

#include <string>

struct _XDisplay;

// A connection of the game's own to the X display that `DISPLAY` names, made before any window.
// It answers whether there is a display at all before the window library is asked, which ends
// the process when it finds none. Held for as long as the game's windows may be opened, it also
// keeps a server that resets when its last client leaves (the default of a bare X server) from
// resetting between the window library's connections. Main thread only.
class DisplayConnection {
  public:
    // Connects, trying again for about a second while the server may be resetting.
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Asks the window manager to add (`on`) or remove the full-screen state of the X window
    // `window`, over a connection of its own; false, asking nothing, when no window manager that
    // follows the desktop conventions runs to act on it.
    static bool requestFullscreen(unsigned long window, bool on);

    bool isOpen() const { return mConnection != nullptr; }
    // Why there is no connection, e.g. "DISPLAY is not set" or "cannot connect to display :5";
    // empty while open.
    const std::string& problem() const { return mProblem; }

  private:
    _XDisplay* mConnection = nullptr;
    std::string mProblem;
};
