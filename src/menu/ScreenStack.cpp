#include "menu/ScreenStack.h"

#include "menu/Screen.h"

#include <algorithm>

namespace {
// Deeper than any path through the front end, so that no push allocates.
constexpr std::size_t kReserved = 8;
} // namespace

ScreenStack::ScreenStack() {
    mScreens.reserve(kReserved);
    mPending.reserve(kReserved);
}

void ScreenStack::push(Screen* screen) {
    if (screen != nullptr && screen != mBase) {
        mPending.push_back({Kind::Push, screen});
    }
}

void ScreenStack::pop() {
    mPending.push_back({Kind::Pop, nullptr});
}

void ScreenStack::clear() {
    mPending.push_back({Kind::Clear, nullptr});
}

bool ScreenStack::contains(const Screen* screen) const {
    return std::find(mScreens.begin(), mScreens.end(), screen) != mScreens.end();
}

bool ScreenStack::apply() {
    if (mPending.empty()) {
        return false;
    }
    Screen* const before = top();
    Screen* pushed = nullptr; // the last screen pushed, opened anew if it ends on top
    for (const Change& change : mPending) {
        switch (change.kind) {
        case Kind::Push:
            // A screen is on the stack once: opened again, it comes to the top.
            mScreens.erase(std::remove(mScreens.begin(), mScreens.end(), change.screen),
                           mScreens.end());
            mScreens.push_back(change.screen);
            pushed = change.screen;
            break;
        case Kind::Pop:
            if (!mScreens.empty()) {
                mScreens.pop_back();
            }
            break;
        case Kind::Clear:
            mScreens.clear();
            break;
        }
    }
    mPending.clear();
    Screen* const after = top();
    if (after != nullptr && (after != before || after == pushed)) {
        after->shown();
    }
    return after != before;
}
