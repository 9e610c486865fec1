#include "menu/PauseScreen.h"

#include "menu/FrontEnd.h"

void PauseScreen::shown() {
    mFrontEnd.showItems(FrontEnd::Screen::Pause);
}

void PauseScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    // Escape leaves the pause menu back to play.
    mFrontEnd.updateItems(actions, FrontEnd::Action::Resume);
}

void PauseScreen::draw(MenuCanvas& canvas) {
    (void)canvas;
    mFrontEnd.paintMenu();
}
