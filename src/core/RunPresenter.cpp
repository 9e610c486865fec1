/*
 * Turns what a level reports into console lines, HUD text, sounds and records. A level's start
 * goes through `show`, which rewrites the HUD lines from the level's present state; after that
 * `stepped` passes each step's events to `present`, which touches just what an event changes. The
 * HUD and the sounds are process-wide objects, so a line stays until something sets or clears it.
 * A finish is the one event that also writes back, to the level and to the record store.
 */
#include "core/RunPresenter.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Record.h"
#include "render/Camera.h"
#include "render/TextRenderer.h"
#include "scene/GameObject.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace {

// The power-up's kind travels as a number in `a`, so this holds only for events that carry one
// there, as the taken and used events do.
ObjectRole::PowerUp powerUpOf(const RunEvent& event) {
    return static_cast<ObjectRole::PowerUp>(static_cast<int>(event.a));
}

} // namespace

void RunPresenter::show(Level& level) {
    if (level.mCamera) {
        level.mCamera->mFallDepth = level.fallDepth();
        // A camera without a target is left without one; a target that is another marble is
        // exchanged for this level's.
        if (level.mCamera->getTarget() && level.mCamera->getTarget() != level.mPlayer) {
            level.mCamera->setTarget(level.mPlayer);
        }
    }
    TextRenderer& overlay = TextRenderer::instance();
    overlay.setLevelName(level.mName, level.mNumber);
    overlay.setLevelTime(level.mTime);
    // No record shows until the loader sets one.
    if (level.mRecordTime != std::numeric_limits<float>::max()) {
        overlay.setRecordTime(level.mRecordTime);
    } else {
        overlay.clearRecordTime();
    }
    // Every optional line has a clearing branch, since the overlay outlives the level and would go
    // on showing the values of the one before.
    if (level.mJewels > 0) {
        overlay.setJewels(level.mJewelsCollected, level.mJewels);
    } else {
        overlay.clearJewels();
    }
    overlay.clearMessage();
    // Lines for the level's own objects only; a level without them shows none.
    if (level.mPlayer && level.mPlayer->mPowerUp != ObjectRole::PowerUp::None) {
        overlay.setPowerUp(ObjectRole::powerUpTitle(level.mPlayer->mPowerUp));
    } else {
        overlay.clearPowerUp();
    }
    if (level.mCheckpoint) {
        overlay.setCheckpoint();
    } else {
        overlay.clearCheckpoint();
    }
}

void RunPresenter::stepped(Level& level) {
    present(&level, level.events());
    // Held as a shared pointer, so the object lives at least until its text is made. Without a
    // camera there is no selection.
    const std::shared_ptr<GameObject> selection =
        level.mCamera ? level.mCamera->getSelection() : nullptr;
    if (selection) {
        TextRenderer::instance().setSelection(*selection);
    }
}

void RunPresenter::present(Level* level, const RunEvents& events) {
    Audio& audio = Audio::instance();
    for (const RunEvent& event : events) {
        switch (event.kind) {
        case RunEvent::Kind::Jump:
            audio.playSound("jump");
            break;
        case RunEvent::Kind::Impulse:
            audio.playSound("impulse");
            break;
        case RunEvent::Kind::Roll: {
            // As loud as the speed, up to the roll's volume at `audio.max-velocity-roll`.
            const AudioSettings& settings = Config::audio;
            // With a top speed of 10 and a roll volume of 0.5, a speed of 5 gives 0.25, while 20
            // would give 1.0 and is held at 0.5. Only the volume changes here; no sound is
            // started.
            audio.setSoundBaseVolume(
                "roll", std::min(event.a / settings.maxVelocityRoll * settings.volumeRoll,
                                 settings.volumeRoll));
            break;
        }
        case RunEvent::Kind::Impact:
            // The volume is set before the sound starts, so that this hit is heard at its own
            // strength: a speed of 5 against a maximum of 10 gives 0.5.
            audio.setSoundBaseVolume("impact", event.a / Config::audio.maxVelocityImpact);
            audio.playSound("impact");
            break;
        case RunEvent::Kind::JewelCollected:
            std::cout << "Jewel collected. -1 seconds to time!" << std::endl;
            audio.playSound("collect");
            break;
        case RunEvent::Kind::JewelsCounted:
            // Collected first, then the total, the same order as in `show`.
            TextRenderer::instance().setJewels(static_cast<int>(event.a),
                                               static_cast<int>(event.b));
            break;
        case RunEvent::Kind::Finished: {
            // Without a level there is no file to name and no record to keep; the events after
            // this one are still presented.
            if (!level) {
                break;
            }
            const float time = event.a;
            std::cout << "Level " << level->mFile << " finished after " << time << " s."
                      << std::endl;
            TextRenderer& overlay = TextRenderer::instance();
            // The key is submitted only if the level keeps records, because `&&` stops at the
            // first false. The flag is assigned either way, so one left from an earlier finish
            // does not survive.
            level->mNewRecord = level->mKeepsRecords &&
                                Record::instance().submit(SetPaths::recordKey(level->mFile), time);
            if (level->mNewRecord) {
                // Kept in the level too, so that a later `show` of it displays the new record.
                level->mRecordTime = time;
                std::cout << "Congratulations! That's a new record!" << std::endl;
                overlay.setRecordTime(time);
            }
            const auto line = overlay.mTexts.find("levelTime");
            // The ending is added to the text already there. If the overlay has no time line, just
            // this is skipped; the record is already settled.
            if (line != overlay.mTexts.end()) {
                line->second.text += level->mNewRecord ? " - New record!" : " - You won!";
            }
            break;
        }
        case RunEvent::Kind::Clock:
            TextRenderer::instance().setLevelTime(event.a);
            break;
        case RunEvent::Kind::Fell:
            TextRenderer::instance().setMessage("Fell off!");
            break;
        case RunEvent::Kind::Recovered:
            TextRenderer::instance().clearMessage();
            break;
        case RunEvent::Kind::Checkpoint:
            TextRenderer::instance().setCheckpoint();
            audio.playSound("checkpoint");
            break;
        case RunEvent::Kind::PowerUpTaken:
            TextRenderer::instance().setPowerUp(ObjectRole::powerUpTitle(powerUpOf(event)));
            audio.playSound("powerup");
            break;
        case RunEvent::Kind::PowerUpUsed:
            TextRenderer::instance().clearPowerUp();
            // The sound of each kind is named as the objects files name the kind.
            audio.playSound(ObjectRole::powerUpKey(powerUpOf(event)));
            break;
        case RunEvent::Kind::PowerUpOver:
        case RunEvent::Kind::Teleported:
            // The camera follows the marble to its new place at once; nothing else to show.
            break;
        }
    }
}
