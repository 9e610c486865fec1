#include "game/ContactMap.h"

#include <algorithm>

namespace {

auto findIn(const std::vector<ContactMap::Entry>& entries,
            const std::shared_ptr<GameObject>& object) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const ContactMap::Entry& entry) { return entry.first == object; });
}

} // namespace

bool ContactMap::emplace(const std::shared_ptr<GameObject>& object,
                         const std::vector<glm::vec3>& points) {
    if (count(object) != 0) {
        return false;
    }
    mEntries.emplace_back(object, points);
    return true;
}

std::vector<glm::vec3>& ContactMap::operator[](const std::shared_ptr<GameObject>& object) {
    for (Entry& entry : mEntries) {
        if (entry.first == object) {
            return entry.second;
        }
    }
    mEntries.emplace_back(object, std::vector<glm::vec3>());
    return mEntries.back().second;
}

std::size_t ContactMap::count(const std::shared_ptr<GameObject>& object) const {
    return findIn(mEntries, object) == mEntries.end() ? 0 : 1;
}
