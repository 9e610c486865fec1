#pragma once

#include "menu/MenuScreen.h"

class FrontEnd;

// The first screen: the game's name drawn large over "Play" (the level list) and "Quit", opened
// on "Play"; Escape quits. Its items, layout and drawing are the front end's short menu.
class MainMenuScreen : public MenuScreen {
  public:
    explicit MainMenuScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {}

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;
};
