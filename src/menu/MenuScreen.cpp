/*
 * Sends each menu's step and frame through the front end.
 */
#include "menu/MenuScreen.h"

#include "menu/FrontEnd.h"

void MenuScreen::step(Input& input, float dt) {
    mFrontEnd.update(input, dt);
}

void MenuScreen::render() {
    mFrontEnd.render();
}
