#pragma once

#include <functional>

// The process-wide caches of OpenGL objects (models, textures) outlive any one window, while
// their objects belong to the context they were made in. Each cache registers how to let go of
// its objects; the owner of a context calls `releaseAll` while that context is still current and
// before it is destroyed, so no cache hands out names of a context that is gone. Main thread only.
class ContextCaches {
  public:
    // Adds a cache's release; kept for the rest of the process.
    static void add(std::function<void()> release);

    // Runs every registered release, in registration order, then counts a new generation.
    static void releaseAll();

    // Counts the contexts ended so far. An object made under one generation owns no names once
    // the generation has changed: they went with their context.
    static unsigned generation();
};
