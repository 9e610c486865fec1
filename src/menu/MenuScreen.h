#pragma once

#include "menu/Screen.h"

class FrontEnd;
class MenuCanvas;
struct MenuActions;

// A screen of the front end of `system.menus`. Its step and frame go through the front end,
// which reads the menu's actions once per step (and the level keys every menu shares) and
// repaints the menu onto its canvas only when its content or the window changed; the screen
// itself acts on the actions and paints.
class MenuScreen : public Screen {
  public:
    explicit MenuScreen(FrontEnd& frontEnd) : mFrontEnd(frontEnd) {}

    void step(Input& input, float dt) final;
    void render() final;

    // One update step of `dt` seconds with what the player asked of the menu in it.
    virtual void update(const MenuActions& actions, float dt) = 0;
    // Paints the menu onto `canvas`, which is between its begin and end.
    virtual void draw(MenuCanvas& canvas) = 0;

  protected:
    FrontEnd& mFrontEnd;
};
