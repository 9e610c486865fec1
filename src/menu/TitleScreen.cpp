#include "menu/TitleScreen.h"

#include "game/GameControl.h"
#include "input/MenuActions.h"
#include "menu/FrontEnd.h"
#include "render/Camera.h"

namespace {
// Seconds a selection rests before its level is built behind the title: scrolling through the
// list does not build every level it passes.
constexpr float kPreviewDelay = 0.3f;
} // namespace

void TitleScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    FrontEnd& front = mFrontEnd;
    GameControl& game = *front.mGame;
    TitleList& title = front.mTitle;
    const int before = title.mSelection.selected();
    // The pointer: hovering selects the level under it once the player moved it, a click plays.
    if (actions.pointerMoved) {
        const int hovered = front.levelAt(actions.pointer.x, actions.pointer.y);
        if (hovered >= 0) {
            title.selectLevel(hovered);
        }
    }
    bool accept = actions.accept;
    for (const sf::Vector2i& click : *actions.clicks) {
        const int level = front.levelAt(click.x, click.y);
        if (level >= 0) {
            title.selectLevel(level);
            accept = true;
        }
    }
    int move = actions.move;
    if (actions.wheel != 0.0f) {
        move = actions.wheel > 0.0f ? -1 : 1;
    }
    title.mSelection.move(move);
    if (actions.page != 0) {
        title.moveTier(actions.page);
    }
    if (title.mSelection.selected() != before) {
        title.scrollToSelection(front.visibleRows());
        front.mPreviewDelay = kPreviewDelay;
        front.mDirty = true;
    }
    if (accept) {
        front.act(game, FrontEnd::Action::Play);
        return;
    }
    if (!actions.back) {
        return;
    }
    const Screen* const under = front.mStack.under();
    if (under == nullptr) {
        front.act(game, FrontEnd::Action::Quit); // the first screen
        return;
    }
    // Back to the sets: the chosen set's level stays behind the list until another is played.
    if (under == &front.mSetListScreen) {
        front.mStack.pop();
        return;
    }
    // Back to the level being played; a level built for the preview makes way for it.
    if (front.mPreviewed != front.mPlayed) {
        game.loadLevel(static_cast<unsigned>(front.mPlayed));
    }
    if (const std::shared_ptr<Camera> camera = game.getCamera()) {
        camera->setTarget(game.getPlayer());
    }
    // The finish screen only shows the run of the level still built; else the pause menu.
    if (under == &front.mMainScreen || under == &front.mPauseScreen ||
        (under == &front.mFinishScreen && front.mPreviewed == front.mPlayed)) {
        front.mStack.pop();
    } else {
        front.mStack.clear();
        front.mStack.push(&front.mPauseScreen);
    }
}

void TitleScreen::draw(MenuCanvas& canvas) {
    (void)canvas;
    mFrontEnd.paintTitle();
}
