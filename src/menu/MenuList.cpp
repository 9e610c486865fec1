/*
 * Keeps the selected index inside the list, or at 0 when it is empty.
 */
#include "menu/MenuList.h"

#include <algorithm>

void MenuList::setCount(int count) {
    mCount = std::max(count, 0);
    mSelected = mCount == 0 ? 0 : std::clamp(mSelected, 0, mCount - 1);
}

void MenuList::move(int delta) {
    if (mCount == 0) {
        return;
    }
    if (mWraps) {
        // % keeps the sign: from 0 by -1 of 3, (-1 + 3) % 3 gives 2.
        mSelected = ((mSelected + delta) % mCount + mCount) % mCount;
    } else {
        mSelected = std::clamp(mSelected + delta, 0, mCount - 1);
    }
}

void MenuList::select(int index) {
    if (index >= 0 && index < mCount) {
        mSelected = index;
    }
}
