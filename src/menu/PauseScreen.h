#pragma once

#include "menu/Screen.h"

class FrontEnd;

// The pause menu over the running level: Resume, Restart, Levels, Quit with the controls below
// them, opened on its first item; Escape (or P) resumes. Its items, layout and drawing are the
// front end's short menu.
class PauseScreen : public Screen {
  public:
    explicit PauseScreen(FrontEnd& frontEnd) : mFrontEnd(frontEnd) {}

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;

  private:
    FrontEnd& mFrontEnd;
};
