/*
 * Plays a recorded best run in a second simulation beside the player's level. Loading checks the
 * recording against the running level, then plays its opening steps up to the first move or jump,
 * where the ghost waits. Each later call of follow() takes one step from the cursor into that
 * simulation, so the two must advance together. The marble handed out for drawing is whatever
 * player the simulation holds at that moment.
 */
#include "run/Ghost.h"

#include "game/Level.h"
#include "game/Player.h"
#include "run/Simulation.h"

#include <algorithm>

namespace {

// Inputs that start the level clock.
bool startsClock(const std::vector<InputEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const InputEvent& event) {
        return event.kind == InputEvent::Kind::Move || event.kind == InputEvent::Kind::Jump;
    });
}

} // namespace

// The cursor is built from the member, not the moved-from parameter, which relies on mReplay being
// declared before mCursor.
Ghost::Ghost(Replay replay) : mReplay(std::move(replay)), mCursor(mReplay) {}

// Defined here because the header only forward-declares Simulation, and unique_ptr needs the full
// type to delete it.
Ghost::~Ghost() = default;

std::unique_ptr<Ghost> Ghost::load(const std::string& path, const Level& level, std::string& why) {
    why.clear();
    Replay replay;
    const Replay::ReadResult read = replay.read(path);
    if (read.status == Replay::Status::CannotOpen) {
        return nullptr; // no best run yet
    }
    if (!read.ok()) {
        why = "the best run cannot be read: " + read.describe() + ": " + path;
        return nullptr;
    }
    if (replay.mLevel != level.mFile || replay.mLevelHash != level.mContentHash) {
        why = "the best run is out of date: " + path;
        return nullptr;
    }
    std::unique_ptr<Ghost> ghost(new Ghost(std::move(replay)));
    ghost->mSimulation = std::make_unique<Simulation>(ghost->mReplay.mSettings, nullptr);
    if (!ghost->mSimulation->load(ghost->mReplay.mLevel)) {
        why = "the level of the best run cannot be loaded: " + path;
        return nullptr;
    }
    ghost->mSimulation->player()->mAlpha = kAlpha;
    // Up to the moment its clock started, so both clocks start together.
    for (;;) {
        // Peeks through a copy, so the step that starts the clock stays unread and becomes the
        // first one follow() plays.
        Replay::Cursor probe = ghost->mCursor;
        const std::vector<InputEvent>* events = probe.next();
        if (!events || startsClock(*events)) {
            break;
        }
        ghost->mSimulation->step(*ghost->mCursor.next());
    }
    return ghost;
}

// Once started, playerMoved no longer matters. When the cursor has run out, nothing is stepped and
// the marble stays where it is.
void Ghost::follow(bool playerMoved) {
    if (!mStarted) {
        if (!playerMoved) {
            return;
        }
        mStarted = true;
    }
    if (const std::vector<InputEvent>* events = mCursor.next()) {
        mSimulation->step(*events);
        // A restart in the recording brings a new marble.
        Player& marble = *mSimulation->player();
        marble.mAlpha = kAlpha;
        // Tinted while it holds a power-up, so the player sees where the best run took one.
        marble.mDiffuseSet = marble.mPowerUp != ObjectRole::PowerUp::None;
        marble.mDiffuse = powerUpTint(marble.mPowerUp);
    }
}

glm::vec3 Ghost::powerUpTint(ObjectRole::PowerUp powerUp) {
    switch (powerUp) {
    case ObjectRole::PowerUp::SuperJump:
        return glm::vec3(0.3f, 1.0f, 0.3f);
    case ObjectRole::PowerUp::SuperSpeed:
        return glm::vec3(1.0f, 0.35f, 0.25f);
    case ObjectRole::PowerUp::Glide:
        return glm::vec3(0.35f, 0.6f, 1.0f);
    case ObjectRole::PowerUp::TimeStop:
        return glm::vec3(1.0f, 0.9f, 0.3f);
    case ObjectRole::PowerUp::None:
        break;
    }
    return glm::vec3(1.0f);
}

std::shared_ptr<GameObject> Ghost::marble() const {
    return mSimulation->player();
}
