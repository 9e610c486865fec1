#pragma once

#include <cstddef>
#include <vector>

class Screen;

// The front end's screens, the top one shown: a screen opened from another goes on top of it and
// going back pops it, uncovering the one it came from. Pushes and pops asked for during a step
// are only noted; `apply` carries them out, in the order asked, between steps, so that the
// screen taking its step stays in place until it ends. The stack holds the screens without
// owning them (their front end does) and allocates nothing once it has held its deepest stack.
// Main thread only.
class ScreenStack {
  public:
    ScreenStack();

    // Asks for `screen` to go on top (pushing a screen already on the stack moves it to the
    // top); a null screen is ignored.
    void push(Screen* screen);
    // Asks for the top screen to go; with none left, nothing is shown.
    void pop();
    // Asks for every screen to go.
    void clear();
    // Carries out what was asked since the last call, then tells the top screen it is shown when
    // it changed or was pushed again (opened anew). True when the top screen changed.
    bool apply();

    // The screen shown, or null.
    Screen* top() const { return mScreens.empty() ? nullptr : mScreens.back(); }
    // The screen the top one covers (the one going back returns to), or null.
    Screen* under() const { return mScreens.size() < 2 ? nullptr : mScreens[mScreens.size() - 2]; }
    bool empty() const { return mScreens.empty(); }
    std::size_t size() const { return mScreens.size(); }
    // Whether `screen` is on the stack, shown or covered.
    bool contains(const Screen* screen) const;
    // True while pushes or pops wait for `apply`.
    bool pending() const { return !mPending.empty(); }

  private:
    enum class Kind { Push, Pop, Clear };
    struct Change {
        Kind kind;
        Screen* screen;
    };
    std::vector<Screen*> mScreens;
    std::vector<Change> mPending;
};
