#pragma once

#include <functional>

// The process-wide caches of OpenGL objects (models, textures) outlive any one window, while
// their objects belong to the context they were made in. Each cache registers how to let go of
// its objects; the owner of a context calls `releaseAll` while that context is still current and
// before it is destroyed, so no cache hands out names of a context that is gone. Main thread only.
class ContextCaches {
  public:
    // Adds the release of the cache `owner`; kept until `remove` with the same owner.
    static void add(const void* owner, std::function<void()> release);
    // Forgets the release of `owner`; a cache calls it when it is destroyed (at exit, in any
    // order with the windows).
    static void remove(const void* owner);

    // Runs every registered release, in registration order, then counts a new generation.
    static void releaseAll();

    // Counts the contexts ended so far. An object made under one generation owns no names once
    // the generation has changed: they went with their context.
    static unsigned generation();
};
