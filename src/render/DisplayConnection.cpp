#include "render/DisplayConnection.h"

#include <X11/Xatom.h>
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

namespace {

// Whether a window manager that follows the desktop conventions runs on `x`'s screen: only such a
// one acts on a request to make a window cover the screen.
bool hasDesktopWindowManager(::Display* x) {
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

} // namespace

bool DisplayConnection::requestFullscreen(unsigned long window, bool on) {
    ::Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) {
        return false;
    }
    const bool managed = hasDesktopWindowManager(x);
    if (managed) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0; // add, remove
        event.xclient.data.l[1] =
            static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // from a normal application
        XSendEvent(x, DefaultRootWindow(x), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x);
    }
    XCloseDisplay(x);
    return managed;
}
