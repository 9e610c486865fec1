/*
 * Keeps the live entries packed at the front of a vector that `clear` never shrinks, and searches
 * them one by one.
 */
#include "game/ContactMap.h"

#include <algorithm>

ContactMap::Entry& ContactMap::add(const std::shared_ptr<GameObject>& object) {
    if (mSize == mEntries.size()) {
        mEntries.emplace_back();
    }
    // After three entries are cleared, the next goes into slot 0 again. Growing the vector can
    // move all entries, so a reference handed out earlier may not outlast an add.
    Entry& entry = mEntries[mSize++];
    entry.first = object;
    entry.second.clear();
    return entry;
}

void ContactMap::clear() {
    for (std::size_t i = 0; i < mSize; ++i) {
        // Cleared storage must not keep an object alive.
        mEntries[i].first.reset();
        mEntries[i].second.clear();
    }
    mSize = 0;
}

bool ContactMap::emplace(const std::shared_ptr<GameObject>& object,
                         const std::vector<glm::vec3>& points) {
    if (count(object) != 0) {
        return false;
    }
    std::vector<glm::vec3>& kept = add(object).second;
    kept.assign(points.begin(), points.end());
    return true;
}

std::vector<glm::vec3>& ContactMap::operator[](const std::shared_ptr<GameObject>& object) {
    for (std::size_t i = 0; i < mSize; ++i) {
        if (mEntries[i].first == object) {
            return mEntries[i].second;
        }
    }
    return add(object).second;
}

std::size_t ContactMap::count(const std::shared_ptr<GameObject>& object) const {
    // `end()` stops at `mSize`, so cleared slots, whose object is null, are not searched.
    return std::find_if(begin(), end(),
                        [&](const Entry& entry) { return entry.first == object; }) == end()
               ? 0
               : 1;
}
