#pragma once

// The OpenGL driver the window system loads behind the first context (Mesa's "*_dri.so" files).
class GlDriver {
  public:
    // Keeps every driver loaded so far in memory until the process ends; call once a context
    // exists (again after a new one is harmless). Closing the last context otherwise unloads the
    // driver, and the leak check at exit then sees the blocks its globals still hold as leaks
    // with no owner. Returns how many driver files are kept.
    static int keepLoaded();

    // Whether a driver file is loaded in this process now.
    static bool loaded();
};
