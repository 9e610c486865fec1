#pragma once

#include "menu/Screen.h"

class FrontEnd;

// The finish screen after a run: its result above Next level, Retry, Watch replay and Levels,
// opened on "Next level" wherever the pointer rests; Escape goes to the level list. Its items,
// layout and drawing are the front end's short menu.
class FinishScreen : public Screen {
  public:
    explicit FinishScreen(FrontEnd& frontEnd) : mFrontEnd(frontEnd) {}

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;

  private:
    FrontEnd& mFrontEnd;
};
