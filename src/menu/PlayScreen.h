#pragma once

#include "game/InputEvent.h"
#include "game/PlayActions.h"
#include "game/Replay.h"
#include "game/SimulationSettings.h"
#include "menu/Screen.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;
class Ghost;
class Player;
class Level;
class PlaySession;
class Simulation;

// Play, the screen at the bottom of the game's stack, and the running session: which level is
// played and when that changes (by number, restart or after a win), the countdown after a win,
// the ghost of the level's best run, the replay playing in the window and the recording of the
// player's run. Its game makes one for its whole life, as its stack's base, and hands it the
// `PlaySession` it reaches the level, marble and loader through. While a menu covers it, it takes
// no steps: the level stands still. Main thread only.
class PlayScreen : public Screen {
  public:
    explicit PlayScreen(PlaySession& session);
    ~PlayScreen() override;
    PlayScreen(const PlayScreen&) = delete;
    PlayScreen& operator=(const PlayScreen&) = delete;

    // How a level switch picks the level: a number (for the title's preview, with the records
    // as last read), the current level or the replay playing again, or the one after it.
    struct LevelSwitch {
        enum class Way { Number, Restart, Next };
        Way way = Way::Restart;
        unsigned number = 0;
        bool preview = false;
    };
    // Every level switch goes through here: stops the replay, cancels the countdown, makes a new
    // marble, loads the level, attaches the debug drawer and adopts the level. A restart during
    // a replay starts that replay again instead.
    void switchLevel(const LevelSwitch& how);
    // After every level build: a new recording from the level's start and the level's ghost.
    void adoptLevel();

    // The update step while play is on top: what the devices asked of play (`Input::playActions`,
    // none while paused), then the level's step unless paused.
    void step(Input& input, float dt) override;
    // The HUD over the level's picture.
    void render() override;
    // One update step of `step` seconds of the level: the replay's steps at its speed, else the
    // player's, recorded.
    void stepLevel(float step);
    // What the devices asked of play this step (see `PlayActions`): the marble the player steers
    // and the camera take them, each device's part in turn.
    void takeActions(const PlayActions& actions);
    // Once per frame after the update steps: with the menus, the finish screen once the level is
    // won; without, the countdown that `system.win-delay` seconds of unpaused frames later loads
    // the next level.
    void handleWin(float frameTime);
    bool winning() const { return mWinning; }
    float winTimer() const { return mWinTimer; } // seconds left of the countdown

    // The game's operations of these names come here; `Game` gives what each does.
    bool startReplay(const Replay& replay);
    bool isReplaying() const { return mPlayback != nullptr; }
    // Seconds of one of the replay's steps; only while one plays.
    float replayStepSeconds() const;
    const Replay* replayOf(const Level& level) const;
    int replaySpeed() const { return mPlaybackSpeed; }
    void setReplaySpeed(int speed);

    void toggleGhost();
    void levelSaved();
    const Replay& lastRun() const { return mRecording; }

    // Where the best run of level file `entry` is kept, and the reference run of a set's level.
    static std::string replayPath(const std::string& entry);
    static std::string referenceRunPath(const std::string& entry);

  private:
    PlaySession& mSession;

    // The countdown after a won level, without the menus.
    float mWinTimer = 0.0f;
    bool mWinning = false;

    // A mouse's or pad's look: the marble's heading, then the camera.
    static void look(const PlayActions::Look& look, Player* marble, Camera* camera);
    // The level's par on the HUD, with its gold time when the menus are on.
    void showParTime(const Level& level) const;
    // With the menus on, the medal a finish earned, marked on the HUD's par line.
    void showMedal(const Level& level) const;
    // One update step of the level with the player's inputs, recorded.
    void recordedStep(float step);
    // Keeps the recording as the level's best run once the level is won with a new record.
    void keepBestRun();
    // Keeps the recording as the set level's reference run once the level is won, when it is a
    // run of the level as the editor saved it.
    void keepReferenceRun();
    // Levels of players' sets saved by the editor whose reference run is still to be made, as
    // "<set>/<level file>", and whether the level being played is one of them.
    std::set<std::string> mProofPending;
    bool mProofRun = false;
    // One update step of the replay in the window; ends the replay after its last step.
    void playbackStep();
    void stopReplay();

    // The run being recorded since the level was built, and the inputs of one step.
    Replay mRecording;
    bool mRecordingDone = false;
    std::vector<InputEvent> mStepEvents;
    // The heading the current level's marble started with, which `system.respawn-ahead` gives it
    // back after a fall.
    float mSpawnYaw = 0.0f;
    // The ghost of the current level's best run, if it has one.
    std::unique_ptr<Ghost> mGhost;
    bool mGhostVisible = true;
    // The replay being played in the window.
    std::unique_ptr<Simulation> mPlayback;
    std::unique_ptr<Replay> mPlaybackReplay;
    std::unique_ptr<Replay::Cursor> mPlaybackCursor;
    int mPlaybackSpeed = 1;
    // The HUD's "Replay" line for the replay playing, with its speed; none without
    // `system.extended-hud`.
    void showReplay() const;
    // The replayed level's number in the level index, as the HUD shows it for a level played.
    void numberReplayedLevel();
    // The process-wide settings the current level was loaded with: a run is kept only while
    // they still hold (a reload may have changed the loop's rate under it).
    SimulationSettings mSettingsAtStart;
    // The last replay played in the window once it ended, and the level it played last.
    std::unique_ptr<Replay> mWatchedReplay;
    std::weak_ptr<Level> mWatchedLevel;
};
