/*
 * Passes showing, input and drawing on to the front end's item menu, with Quit as the action for
 * going back.
 */
#include "menu/MainMenuScreen.h"

#include "menu/FrontEnd.h"

void MainMenuScreen::shown() {
    mFrontEnd.showItems(FrontEnd::Screen::Main);
}

void MainMenuScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    // Escape on the first screen quits.
    mFrontEnd.updateItems(actions, FrontEnd::Action::Quit);
}

void MainMenuScreen::draw(MenuCanvas& canvas) {
    (void)canvas;
    mFrontEnd.paintMenu();
}
