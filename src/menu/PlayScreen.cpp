/*
 * Drives the level being played or replayed. Each step first hands the actions to the marble and
 * camera, then either advances the session's level while recording the marble's inputs, or lets a
 * Simulation play recorded inputs back. The level, marble and camera belong to the session;
 * whether mPlayback is set decides which of the two paths runs. switchLevel and startReplay put a
 * new level into the session and reset the run's state. A finished run passes through the medal
 * and the saving of its replay, while handleWin leads on to the next level.
 */
#include "menu/PlayScreen.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/PlayActions.h"
#include "game/Player.h"
#include "input/Input.h"
#include "level/LevelCatalog.h"
#include "level/LevelLoader.h"
#include "menu/PlaySession.h"
#include "render/Camera.h"
#include "render/TextRenderer.h"
#include "run/Ghost.h"
#include "run/Simulation.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

PlayScreen::PlayScreen(PlaySession& session) : mSession(session) {}

// Defined here, where Simulation is a complete type: the unique_ptr that holds the playback needs
// that to delete it.
PlayScreen::~PlayScreen() = default;

void PlayScreen::switchLevel(const LevelSwitch& how) {
    // Only a restart during playback is caught here. Once the replay has ended, mPlaybackReplay is
    // empty and a restart reloads the level for the player.
    if (how.way == LevelSwitch::Way::Restart && mPlaybackReplay) {
        // The replay is the level being played: it starts again from its first step.
        const Replay replay = *mPlaybackReplay;
        // Passed as a copy because startReplay drops the stored replay on its way and still reads
        // its argument afterwards; a reference to *mPlaybackReplay would dangle by then.
        startReplay(replay);
        return;
    }
    // Must come before adoptLevel, which sets up no ghost and no recording while mPlayback is set.
    // It also marks the recording as done, which adoptLevel then undoes for the new level.
    stopReplay();
    mWinning = false;
    mWinTimer = 0.0f;
    const std::shared_ptr<Player> player = mSession.newMarble();
    LevelLoader& loader = *mSession.levelLoader();
    const SimulationSettings settings = SimulationSettings::current();
    std::shared_ptr<Level> level;
    switch (how.way) {
    // A preview takes the records as they were last read; a level chosen to be played has them
    // read again.
    case LevelSwitch::Way::Number:
        level = loader.loadLevel(how.number, player,
                                 how.preview ? LevelLoader::Records::AsLastRead
                                             : LevelLoader::Records::Reread,
                                 settings);
        break;
    case LevelSwitch::Way::Restart:
        level = loader.reloadLevel(player, settings);
        break;
    case LevelSwitch::Way::Next:
        level = loader.nextLevel(player, settings);
        break;
    }
    // The debug lines stay on over every new level, the one after a win included.
    mSession.takeLevel(std::move(level), player);
    // Comes after takeLevel because it reads the level and the marble back from the session.
    adoptLevel();
}

// Flattens the entry into a single file name, so the best runs need no subfolders per level:
// "caves/one.lvl" becomes "caves_one.replay". With a set active, the set's name is put in front as
// a folder.
std::string PlayScreen::replayPath(const std::string& entry) {
    std::string name = std::filesystem::path(entry).replace_extension(".replay").string();
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    // A set's best runs are kept in a folder of its own, beside the shipped levels' ones.
    const std::string folder = SetPaths::active() ? SetPaths::name() + "/" : std::string();
    return GamePaths::current().userData(Config::paths.replays + folder + name);
}

void PlayScreen::showParTime(const Level& level) const {
    // The gold time is the menus' addition; without them the HUD keeps its par line alone.
    TextRenderer::instance().setParTime(LevelCatalog::parTime(level.mFile),
                                        Config::system.menus ? LevelCatalog::goldTime(level.mFile)
                                                             : 0.0f);
}

// Judges the level's finish time against its par and gold times. Called before keepBestRun marks
// the recording as done, so the medal is shown once per run.
void PlayScreen::showMedal(const Level& level) const {
    if (!Config::system.menus) {
        return;
    }
    const LevelCatalog::Medal medal = LevelCatalog::medal(
        level.mTime, LevelCatalog::parTime(level.mFile), LevelCatalog::goldTime(level.mFile));
    if (medal != LevelCatalog::Medal::None) {
        TextRenderer::instance().markPar(medal == LevelCatalog::Medal::Gold ? " - Gold medal!"
                                                                            : " - Par medal!");
    }
}

void PlayScreen::adoptLevel() {
    mGhost.reset();
    mRecording = Replay();
    mRecordingDone = false;
    mProofRun = false;
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    // The old run's ghost, recording and proof flag are already cleared at this point, so nothing
    // of them carries over even when there is no level or a replay is playing.
    if (!level || mPlayback) {
        return;
    }
    const std::shared_ptr<Player>& player = mSession.sessionPlayer();
    mSpawnYaw = player->mYaw;
    // Built from the saved files, so its run proves them.
    mProofRun = mProofPending.count(SetPaths::recordKey(level->mFile)) != 0 && SetPaths::active() &&
                level->mContentHash != 0;
    // The settings the level is played with, and the inputs from the marble's first step on.
    mRecording.mLevel = level->mFile;
    mRecording.mLevelHash = level->mContentHash;
    mRecording.mSettings = level->mSettings;
    // Kept beside the level's own settings to notice a change during the run: keepBestRun and
    // keepReferenceRun compare it with the current settings at the finish and refuse the run when
    // they differ.
    mSettingsAtStart = SimulationSettings::current();
    player->beginInputLog();

    std::string why;
    mGhost = Ghost::load(replayPath(level->mFile), *level, why);
    if (!why.empty()) {
        Log::message("Ghost: " + why);
    }
    // The level only gets the marble to show; the ghost itself stays loaded in mGhost when hidden,
    // so toggleGhost can bring it back without reading the file again.
    level->mGhost = mGhost && mGhostVisible ? mGhost->marble() : nullptr;
    showParTime(*level);
    mSession.menusLevelStarted(*level);
}

// The choice outlives the level, as adoptLevel reads it for each new one. During a replay only the
// flag changes, and it takes effect with the next level played.
void PlayScreen::toggleGhost() {
    mGhostVisible = !mGhostVisible;
    if (const std::shared_ptr<Level>& level = mSession.sessionLevel(); level && !mPlayback) {
        level->mGhost = mGhost && mGhostVisible ? mGhost->marble() : nullptr;
    }
    const char* state = mGhostVisible && !mGhost ? "Ghost on: this level has no best run yet"
                                                 : (mGhostVisible ? "Ghost on" : "Ghost off");
    std::cout << state << std::endl;
    if (Config::system.extendedHud) {
        TextRenderer::instance().setGhost(state);
    }
}

void PlayScreen::setReplaySpeed(int speed) {
    if (!mPlayback) {
        return;
    }
    // Rounds down to 1, 2 or 4, and anything below 2 becomes 1: a request for 3 gives 2, one for 8
    // gives 4, one for 0 gives 1.
    const int chosen = speed >= 4 ? 4 : (speed >= 2 ? 2 : 1);
    if (chosen == mPlaybackSpeed) {
        return;
    }
    mPlaybackSpeed = chosen;
    std::cout << "Replay speed: " << chosen << "x" << std::endl;
    showReplay();
}

void PlayScreen::showReplay() const {
    if (Config::system.extendedHud && mPlayback) {
        TextRenderer::instance().setReplay(mPlaybackSpeed);
    }
}

// Gives a replayed level its place in the loader's list, counted from one: mIndex 4 makes it
// number 5. A level outside the list, or an index past its end, keeps the number it has.
void PlayScreen::numberReplayedLevel() {
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    const LevelLoader* loader = mSession.levelLoader();
    if (level && loader && loader->mUnlistedEntry.empty() && loader->mIndex < loader->mCount &&
        level->mNumber != loader->mIndex + 1) {
        level->setNumber(loader->mIndex + 1);
    }
}

void PlayScreen::step(Input& input, float dt) {
    // Actions come before the step, so that what they make the marble do is in its input log when
    // recordedStep collects it. A pause holds back the level's step, not the actions.
    if (const PlayActions* actions = input.playActions()) {
        takeActions(*actions);
    }
    if (!mSession.sessionPaused() && mSession.sessionLevel()) {
        stepLevel(dt);
    }
}

void PlayScreen::render() {
    TextRenderer::instance().render();
}

void PlayScreen::stepLevel(float step) {
    if (!mPlayback) {
        recordedStep(step);
        return;
    }
    // Faster is more of the replay's own steps in this update step, never longer ones.
    for (int i = 0; i < mPlaybackSpeed && mPlayback; ++i) {
        playbackStep();
    }
}

// Applies keys, mouse, pad and pad look in that order. Without `follow` the input flies the
// camera; with it the marble is steered and the camera only changes its distance. Marble and
// camera may each be null, and their part is then skipped.
void PlayScreen::takeActions(const PlayActions& actions) {
    Player* const marble = mSession.sessionPlayer().get();
    Camera* const camera = mSession.sessionCamera().get();
    const PlayActions::Keys& keys = actions.keys;
    if (keys.read && camera) {
        if (!keys.follow) {
            camera->mSpeed = keys.fast ? 80.0f : 20.0f;
            camera->move(keys.side, keys.up, keys.forward, actions.seconds);
        } else {
            if (keys.marble && marble) {
                if (keys.turn != 0.0f) {
                    marble->mYaw += keys.turn;
                }
                marble->move(keys.side, keys.forward);
                if (keys.jump && !(marble->mJumpTime > 0.0f)) {
                    marble->jump();
                }
                // For the keys jumpHeld is a count, and holdJump is called once for each: 3 gives
                // three calls. The pad's is a plain flag and gives at most one.
                for (int held = keys.jumpHeld; held > 0; --held) {
                    marble->holdJump();
                }
                if (keys.usePowerUp) {
                    marble->usePowerUp();
                }
            }
            if (keys.zoomOut != 0.0f) {
                camera->mDistance += keys.zoomOut;
            }
            if (keys.zoomIn != 0.0f) {
                camera->mDistance -= keys.zoomIn;
            }
        }
    }
    look(actions.mouse, marble, camera);
    const PlayActions::Pad& pad = actions.pad;
    if (pad.read && camera) {
        if (!pad.follow) {
            camera->move(pad.side, pad.up, pad.forward, actions.seconds);
        } else {
            if (pad.marble && marble) {
                marble->move(pad.side, pad.forward);
                if (pad.jump && !(marble->mJumpTime > 0.0f)) {
                    marble->jump();
                }
                if (pad.jumpHeld) {
                    marble->holdJump();
                }
                if (pad.usePowerUp) {
                    marble->usePowerUp();
                }
            }
            if (pad.zooms) {
                camera->mDistance += pad.zoom;
            }
        }
    }
    look(actions.padLook, marble, camera);
}

void PlayScreen::look(const PlayActions::Look& look, Player* marble, Camera* camera) {
    if (look.turnsMarble && marble) {
        // A positive look yaw lowers the marble's yaw, the opposite sign to the turn keys, which
        // add theirs.
        marble->mYaw -= look.yaw;
    }
    if (look.read && camera) {
        camera->look(look.x, look.y);
    }
}

void PlayScreen::recordedStep(float step) {
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    const std::shared_ptr<Player>& player = mSession.sessionPlayer();
    // The inputs are collected before the level advances, so each recorded entry holds what acted
    // on that very step. A step without inputs is added too, which keeps the recording's step
    // count equal to the steps played.
    player->takeInputEvents(mStepEvents);
    if (!mRecordingDone) {
        mRecording.addStep(mStepEvents);
    }
    // Remembered to detect a respawn within the update: the count differs afterwards only if the
    // marble was put back during this step.
    const unsigned respawns = player->mRespawns;
    level->update(step, mSession.sessionDebugDrawer());
    if (Config::system.respawnAhead && player->mRespawns != respawns) {
        // Turned as the player would turn it: the heading reaches the recording with the next
        // step's inputs, so a replay plays the same whatever this setting is then.
        // A checkpoint's heading is the one the simulation already turned it to.
        player->mYaw = player->mHasSpawnYaw ? player->mSpawnYaw : mSpawnYaw;
    }
    if (mGhost) {
        // The ghost follows even while hidden, so it is at the right place when shown again. It is
        // told whether the marble has moved yet.
        mGhost->follow(!player->mNotMoved);
    }
    if (!mRecordingDone && level->mFinished) {
        showMedal(*level);
    }
    keepBestRun();
}

// Unlike replayPath this keeps the entry's folders: "caves/one.lvl" becomes
// "replays/caves/one.replay" inside the set's folder.
std::string PlayScreen::referenceRunPath(const std::string& entry) {
    return SetPaths::folder() + "replays/" +
           std::filesystem::path(entry).replace_extension(".replay").generic_string();
}

// Only marks the level as awaiting a proof run. The run under way does not count, as adoptLevel
// reads the mark when a level starts; the player has to start the level again.
void PlayScreen::levelSaved() {
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    if (!SetPaths::active() || !level || level->mContentHash == 0) {
        return;
    }
    mProofPending.insert(SetPaths::recordKey(level->mFile));
    std::cout << "Proof run: finish " << level->mFile
              << " from its start (T restarts it) to keep the run as its reference run"
              << std::endl;
}

void PlayScreen::keepReferenceRun() {
    if (!mProofRun) {
        return;
    }
    const Level& level = *mSession.sessionLevel();
    const std::string path = referenceRunPath(level.mFile);
    // Nothing is cleared on refusal, so the level stays pending and its next start is a proof run
    // again. A run of exactly maxSteps steps is still accepted.
    if (SimulationSettings::current() != mSettingsAtStart ||
        mRecording.stepCount() > Replay::maxSteps(mRecording.mSettings)) {
        std::cout << "Proof run: This run cannot be kept (the settings changed, or it is too "
                     "long); finish the level again"
                  << std::endl;
        return;
    }
    // Never written through a link out of the set.
    if (!SetPaths::staysInside(SetPaths::folder(), path)) {
        Log::error("Proof run: The reference run would be written outside the set: " + path);
        return;
    }
    mRecording.mFinished = true;
    mRecording.mFinishTime = level.mTime;
    if (!mRecording.write(path)) {
        Log::error("Proof run: Could not write the reference run: " + path);
        return;
    }
    // The mark goes only once the file is written; a failed write leaves the level waiting for
    // another run.
    mProofPending.erase(SetPaths::recordKey(level.mFile));
    mProofRun = false;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", static_cast<double>(level.mTime));
    std::cout << "Proof run: Reference run kept: " << path << " (" << time << " s)" << std::endl;
}

void PlayScreen::keepBestRun() {
    const Level& level = *mSession.sessionLevel();
    if (mRecordingDone || !level.mFinished) {
        return;
    }
    // Set before any check, so a finished run is considered once, whether it is kept or refused,
    // and not again on the steps that follow the finish.
    mRecordingDone = true;
    // Comes before the record check because a reference run need not beat the best time.
    keepReferenceRun();
    // The built-in level has no file to check a replay against.
    if (!level.mNewRecord || level.mContentHash == 0) {
        return;
    }
    const std::string path = replayPath(level.mFile);
    if (SimulationSettings::current() != mSettingsAtStart) {
        Log::message("Replay: The settings changed during the run; it is not kept: " + path);
        return;
    }
    if (mRecording.stepCount() > Replay::maxSteps(mRecording.mSettings)) {
        Log::message("Replay: The run is longer than a replay may be; it is not kept: " + path);
        return;
    }
    mRecording.mFinished = true;
    mRecording.mFinishTime = level.mTime;
    // The folder is prepared first, and without it no write is attempted; either failure ends in
    // the same error message.
    if (GamePaths::current().prepareFolderFor(path) && mRecording.write(path)) {
        Log::message("Replay: Best run kept: " + path);
    } else {
        Log::error("Replay: Could not write best run: " + path);
    }
}

bool PlayScreen::startReplay(const Replay& replay) {
    // Reading refuses such files; a replay made otherwise must not hang the loop either.
    std::string problem;
    if (!replay.mSettings.check(problem)) {
        std::cout << "Replay: cannot be played: its setting " << problem << std::endl;
        return false;
    }
    // From here on a replay already running is over, even if the new one is then refused; the
    // session's level changes only once all checks have passed.
    stopReplay();
    mSession.closeMenus(); // a replay asked for is watched at once
    const std::shared_ptr<Camera>& camera = mSession.sessionCamera();
    auto playback = std::make_unique<Simulation>(replay.mSettings, camera, mSession.runListener());
    if (camera && !camera->getTarget()) {
        camera->setTarget(mSession.sessionPlayer()); // the replay is watched following its marble
    }
    if (!playback->load(replay.mLevel)) {
        std::cout << "Replay: " << replay.mLevel << " cannot be loaded" << std::endl;
        return false;
    }
    // A replay holds inputs, not positions, so on a changed level the same inputs would lead the
    // marble elsewhere.
    if (playback->level()->mContentHash != replay.mLevelHash) {
        std::cout << "Replay: out of date: " << replay.mLevel << " has changed since the recording"
                  << std::endl;
        return false;
    }
    // A restart after the replay and the level after it follow the level replayed.
    if (LevelLoader* loader = mSession.levelLoader()) {
        loader->setCurrentLevel(replay.mLevel);
    }
    mPlaybackReplay = std::make_unique<Replay>(replay);
    // The cursor is made on the stored copy, not on the argument, so what it reads lives as long
    // as the playback.
    mPlaybackCursor = std::make_unique<Replay::Cursor>(*mPlaybackReplay);
    mPlayback = std::move(playback);
    mWinning = false;
    mWinTimer = 0.0f;
    mGhost.reset();
    mWatchedReplay.reset();
    mSession.takeLevel(mPlayback->level(), mPlayback->player());
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    mWatchedLevel = level;
    mSpawnYaw = mSession.sessionPlayer()->mYaw; // for the player who takes the marble over
    mPlaybackSpeed = 1;
    numberReplayedLevel();
    showReplay();
    // The HUD and the finish screen tell of the level replayed.
    showParTime(*level);
    mSession.menusLevelStarted(*level);
    std::cout << "Replay: playing " << replay.mLevel << ", " << replay.stepCount() << " steps"
              << std::endl;
    return true;
}

// Call only while a replay is playing; mPlayback is null otherwise.
float PlayScreen::replayStepSeconds() const {
    return mPlayback->stepSeconds();
}

const Replay* PlayScreen::replayOf(const Level& level) const {
    // The watched level is held weakly: once it is gone, lock gives null, which matches no level.
    // While it lives, its replay is found both during playback and after the end, when stopReplay
    // has moved it to mWatchedReplay.
    if (mWatchedLevel.lock().get() != &level) {
        return nullptr;
    }
    return mPlaybackReplay ? mPlaybackReplay.get() : mWatchedReplay.get();
}

void PlayScreen::playbackStep() {
    const std::vector<InputEvent>* events = mPlaybackCursor->next();
    if (!events) {
        std::cout << "Replay: end of the recording" << std::endl;
        stopReplay();
        return;
    }
    mPlayback->step(*events, mSession.sessionDebugDrawer());
    // A restart in the recording builds a new level and marble.
    if (mSession.sessionLevel() != mPlayback->level()) {
        mSession.takeLevel(mPlayback->level(), mPlayback->player());
        mWatchedLevel = mSession.sessionLevel();
        numberReplayedLevel();
    }
}

void PlayScreen::stopReplay() {
    // Without this return, a call with no replay playing would empty mWatchedReplay and mark the
    // player's own recording as done.
    if (!mPlayback) {
        return;
    }
    mPlayback.reset();
    mPlaybackCursor.reset();
    mPlaybackSpeed = 1;
    if (TextRenderer* overlay = TextRenderer::existing()) {
        overlay->clearReplay();
    }
    mWatchedReplay = std::move(mPlaybackReplay);
    // The level watched stays; the player takes its marble over, without a record to win.
    if (mSession.sessionLevel()) {
        mSession.sessionPlayer()->beginInputLog();
        // With the recording done, recordedStep adds no steps and shows no medal, and keepBestRun
        // returns at once, so a run finished from the middle of a replay is not saved as the
        // player's.
        mRecordingDone = true;
    }
}

// Called with the time of each frame. The frame that first sees the finish starts the countdown,
// and later unpaused ones run it down until it is below zero: with a delay of 1 s and frames of
// 0.25 s, the fifth of them switches the level. A replay that finishes its level goes the same
// way.
void PlayScreen::handleWin(float frameTime) {
    const std::shared_ptr<Level>& level = mSession.sessionLevel();
    if (!level) {
        return;
    }
    // With the menus the finish screen takes the countdown's place: the player chooses what
    // comes next.
    if (mSession.menusLevelFinished()) {
        return;
    }
    if (mWinning) {
        if (!mSession.sessionPaused()) {
            mWinTimer -= frameTime;
        }
        if (mWinTimer < 0.0f) {
            // switchLevel clears mWinning and the timer, so the countdown cannot carry over and
            // skip the new level as well.
            switchLevel({LevelSwitch::Way::Next, 0, false});
        }
    } else if (level->mFinished) {
        mWinTimer = Config::system.winDelay;
        mWinning = true;
        Audio::instance().playSound("win");
    }
}
