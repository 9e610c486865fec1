#pragma once

#include "menu/MenuScreen.h"

class FrontEnd;

// The pause menu over the running level: Resume, Restart, Levels, Quit with the controls below
// them, opened on its first item; Escape (or P) resumes. Its items, layout and drawing are the
// front end's short menu.
class PauseScreen : public MenuScreen {
  public:
    explicit PauseScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {}

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;
};
