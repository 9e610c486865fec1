#pragma once

#include "menu/MenuScreen.h"

class FrontEnd;

// The level list: Up/Down, the pad, the wheel and the pointer select a level, Page Up/Down a tier,
// Return or a click plays it; Escape goes back to the screen the list was opened from (the main
// menu, the list of sets, the pause menu or the finish screen), or quits when the list is the first
// screen. The list itself and its drawing belong to the front end, whose step this screen takes
// while it is on top.
class TitleScreen : public MenuScreen {
  public:
    explicit TitleScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {}

    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;
};
