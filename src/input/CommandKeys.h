#pragma once

#include <string>

class GameControl;
class Bindings;
class KeyLatch;

// The one-shot command keys: switching rendering features, cycling quality levels, reloading
// shaders, settings and assets, and jumping between levels. Each acts once per press (the input's
// latches). A key that changes a state reports it with one console line and, while the overlay's
// help is shown, on the overlay's debug line too. Owned by the input mapping; main thread only.
class CommandKeys {
  public:
    // R, F1 to F10, BackSpace, C and G (as `bindings` bind them), in this order, read through
    // `keys`. Also while the game is paused. F1 prints the overlay's help text for the current
    // settings.
    void handle(KeyLatch& keys, const Bindings& bindings, GameControl& game);

    // The level keys (Num1 to Num9 load levels 0 to 8, Num0 level 9), T (restart), Divide and
    // Multiply. Only while the game runs. Returns true when a level key or T replaced the level
    // and the marble.
    bool handlePlayKeys(KeyLatch& keys, const Bindings& bindings, GameControl& game);

    // Shows `message`, already printed, on the overlay's debug line while help is shown.
    static void report(const std::string& message);

    // After the settings were read again: the window keeps its real size, so the size settings,
    // the offscreen targets, the camera's and the overlay's projections follow the window, not
    // the file; sample and anisotropy settings are held to the driver's limits again.
    static void keepWindowSize(GameControl& game);

    // F9: flips `system.transparency`, printing the new state; the next scene pass follows it.
    static void toggleTransparency();
};
