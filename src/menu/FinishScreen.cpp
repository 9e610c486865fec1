#include "menu/FinishScreen.h"

#include "menu/FrontEnd.h"

void FinishScreen::shown() {
    mFrontEnd.showItems(FrontEnd::Screen::Finish);
}

void FinishScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    // Escape leaves the finish screen to the level list.
    mFrontEnd.updateItems(actions, FrontEnd::Action::Levels);
}

void FinishScreen::draw(MenuCanvas& canvas) {
    (void)canvas;
    mFrontEnd.paintMenu();
}
