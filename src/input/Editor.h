#pragma once

#include "level/LevelSaver.h"

#include <memory>

class Camera;
class KeyLatch;
class Level;
class Player;

// The editor's controls on top of the camera's free mode: switching between following the marble
// and flying freely, picking and releasing objects with the mouse, nudging the selection's
// position, rotation and scale with the number pad, and writing the changes back to the level's
// files. Owned by the input mapping, which calls it from its update step; main thread only.
class Editor {
  public:
    // F and the editor button: a following camera flies freely, a free one follows `player`
    // again (which releases the selection).
    static void toggleMode(Camera& camera, const std::shared_ptr<Player>& player);

    // A mouse click at window pixel (x, y) while the game runs: the left button picks, but only
    // with the pointer free (not captured) and in free mode; the right button releases.
    static void click(Camera& camera, const Level* level, bool leftButton, int x, int y,
                      bool mouseCaptured);

    // The editor's keys of one update step of `dt` seconds while the game runs: the number pad
    // moves (and with Numpad0 held turns, with Numpad5 held scales) the selection, printing
    // its new value; F12 saves the level's changes. True when a save wrote the level's files.
    bool handleKeys(KeyLatch& keys, Camera& camera, Level* level, float dt);

    // The number-pad change of the selection for `dt` seconds. Numpad4/6 move along x, 8/2
    // along z, 7/1 along y, 9/3 along all three; 10 units per second, or 0.5 radians or scale
    // units per second with Numpad0 or Numpad5 held. Keys that cancel out do nothing. The
    // rotation is printed in degrees, as the level files hold it.
    static void nudge(const KeyLatch& keys, Camera& camera, float dt);

    LevelSaver mSaver;
};
