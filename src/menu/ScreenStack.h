#pragma once

#include <cstddef>
#include <vector>

class Screen;

// The game's screens, the top one shown: a screen opened from another goes on top of it and
// going back pops it, uncovering the one it came from. Under them all stands the base (play),
// which no pop or clear takes away. Pushes and pops asked for during a step are only noted;
// `apply` carries them out, in the order asked, between steps, so that the screen taking its
// step stays in place until it ends. The stack holds the screens without owning them (the game
// and its front end do) and allocates nothing once it has held its deepest stack. Main thread
// only.
class ScreenStack {
  public:
    ScreenStack();

    // Makes `screen` the base, at once: shown whenever no other screen covers it. Called once by
    // the stack's owner before any step; a stack without a base shows nothing when empty.
    void setBase(Screen* screen) { mBase = screen; }
    Screen* base() const { return mBase; }

    // Asks for `screen` to go on top (pushing a screen already on the stack moves it to the
    // top); a null screen and the base are ignored.
    void push(Screen* screen);
    // Asks for the top screen to go, unless it is the base.
    void pop();
    // Asks for every screen over the base to go.
    void clear();
    // Carries out what was asked since the last call, then tells the top screen it is shown when
    // it changed or was pushed again (opened anew). True when the top screen changed.
    bool apply();

    // The screen shown: the top one over the base, else the base (null without one).
    Screen* top() const { return mScreens.empty() ? mBase : mScreens.back(); }
    // The screen over the base that the top one covers (the one going back returns to), or
    // null.
    Screen* under() const { return mScreens.size() < 2 ? nullptr : mScreens[mScreens.size() - 2]; }
    // Whether no screen stands over the base, and how many do.
    bool empty() const { return mScreens.empty(); }
    std::size_t size() const { return mScreens.size(); }
    // Whether `screen` stands over the base, shown or covered.
    bool contains(const Screen* screen) const;
    // True while pushes or pops wait for `apply`.
    bool pending() const { return !mPending.empty(); }

  private:
    enum class Kind { Push, Pop, Clear };
    struct Change {
        Kind kind;
        Screen* screen;
    };
    Screen* mBase = nullptr;
    std::vector<Screen*> mScreens; // over the base, bottom to top
    std::vector<Change> mPending;
};
