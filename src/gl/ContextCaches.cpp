/*
 * Keeps a process-wide list of release callbacks, each tagged with its cache's address, and runs
 * them when a context ends.
 */
#include "gl/ContextCaches.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Registry {
    std::vector<std::pair<const void*, std::function<void()>>> releases;
    unsigned generation = 0;
};

// Never destroyed: a window may be closed while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

void ContextCaches::add(const void* owner, std::function<void()> release) {
    registry().releases.emplace_back(owner, std::move(release));
}

// Drops every entry of `owner`, should it have added several; an unknown owner changes nothing.
void ContextCaches::remove(const void* owner) {
    auto& releases = registry().releases;
    releases.erase(std::remove_if(releases.begin(), releases.end(),
                                  [owner](const auto& entry) { return entry.first == owner; }),
                   releases.end());
}

void ContextCaches::releaseAll() {
    for (const auto& [owner, release] : registry().releases) {
        // A release must not call `add` or `remove`: changing the vector would invalidate this
        // loop. Entries stay registered for the next context.
        release();
    }
    ++registry().generation;
}

unsigned ContextCaches::generation() {
    return registry().generation;
}
