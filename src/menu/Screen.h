#pragma once

struct MenuActions;
class MenuCanvas;

// One screen of the front end (the level list, the pause menu, the finish screen...), kept on a
// `ScreenStack`. Only the top screen takes steps and is drawn. A screen asks the stack for pushes
// and pops from within its step; they take effect after the step, so a screen is never destroyed
// or covered while it runs. Screens are made once and live as long as their front end; being
// pushed again shows them anew. Main thread only.
class Screen {
  public:
    virtual ~Screen() = default;

    // Called as the screen becomes the top of the stack: pushed, or uncovered by a pop. Resets
    // what the screen opens on (its selection).
    virtual void shown() {}
    // One update step of `dt` seconds with what the player asked of the screen in it.
    virtual void update(const MenuActions& actions, float dt) = 0;
    // Paints the screen onto `canvas`, which is between its begin and end; called only when the
    // screen's content or the window changed.
    virtual void draw(MenuCanvas& canvas) = 0;
};
