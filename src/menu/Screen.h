#pragma once

class Input;

// One screen of the game (play, the level list, the pause menu, the finish screen...), kept on
// the game's `ScreenStack`: play at the bottom, the menus over it. Only the top screen takes the
// update steps and draws over the frame, so the level stands still under a menu. A screen asks
// the stack for pushes and pops from within its step; they take effect after the step, so a
// screen is never destroyed or covered while it runs. Screens live at least as long as the stack
// that holds them; being pushed again shows them anew. Main thread only.
class Screen {
  public:
    virtual ~Screen() = default;

    // Called as the screen becomes the top of the stack: pushed, or uncovered by a pop. Resets
    // what the screen opens on (its selection).
    virtual void shown() {}
    // One update step of `dt` seconds, after `input` read the step's events and command keys:
    // the screen takes from it what the devices asked of it (play's actions, or a menu's, which
    // only the screen that uses them reads, as reading them latches the keys they take).
    virtual void step(Input& input, float dt) = 0;
    // Once per frame, over the picture of the level: play's HUD, or a menu.
    virtual void render() = 0;
};
