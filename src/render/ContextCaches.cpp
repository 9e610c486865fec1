/*
 * Holds one list of callbacks, created on first use and not emptied by a run, so it serves each
 * later context too.
 */
#include "render/ContextCaches.h"

#include <utility>
#include <vector>

namespace {

struct Registry {
    std::vector<std::function<void()>> releases;
    unsigned generation = 0;
};

// Never destroyed: a window may be closed while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

void ContextCaches::add(std::function<void()> release) {
    registry().releases.push_back(std::move(release));
}

void ContextCaches::releaseAll() {
    // A release must not call `add`: growing the vector would invalidate this loop's iterators.
    for (const auto& release : registry().releases) {
        release();
    }
    // Counted last, so a running release still reads the old generation.
    ++registry().generation;
}

unsigned ContextCaches::generation() {
    return registry().generation;
}
