#pragma once

#include "menu/MenuScreen.h"

class FrontEnd;

// The finish screen after a run: its result above Next level, Retry, Watch replay and Levels,
// opened on "Next level" wherever the pointer rests; Escape goes to the level list. Its items,
// layout and drawing are the front end's short menu.
class FinishScreen : public MenuScreen {
  public:
    explicit FinishScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {}

    void shown() override;
    void update(const MenuActions& actions, float dt) override;
    void draw(MenuCanvas& canvas) override;
};
