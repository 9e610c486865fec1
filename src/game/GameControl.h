#pragma once

#include <memory>

class Camera;
class Display;
class Level;
class Player;
class Replay;
struct SimulationSettings;

// What the input mapping, the command keys and the menus may do to the running game, so that they
// need not know the game object itself. The game implements it and hands itself to `Input::handle`
// and to the menus once per update step; they keep no reference past the game's life (the game
// calls `Input::forget` as it goes). Main thread only.
class GameControl {
  public:
    virtual ~GameControl() = default;

    // The game's window, follow camera, current marble and current level; the last two are
    // replaced by every level switch, so callers take them again each step.
    virtual std::shared_ptr<Display> getDisplay() const = 0;
    virtual std::shared_ptr<Camera> getCamera() const = 0;
    virtual std::shared_ptr<Player> getPlayer() const = 0;
    virtual std::shared_ptr<Level> currentLevel() const = 0;
    // The level stands still (P, Pause) while the input goes on.
    virtual bool isPaused() const = 0;
    // A replay plays the marble in the window: the devices do not steer it.
    virtual bool isReplaying() const = 0;

    // Level switching, each with a new marble; see `Game` for the details.
    virtual void loadLevel(unsigned index) = 0;
    virtual void previewLevel(unsigned index) = 0;
    virtual void restartLevel() = 0;
    // The loader's current level number and how many levels its index lists.
    virtual unsigned levelIndex() const = 0;
    virtual unsigned levelCount() const = 0;

    // Replays: play one in the window, the one that played `level`, the run recorded last.
    virtual bool startReplay(const Replay& replay) = 0;
    virtual const Replay* replayOf(const Level& level) const = 0;
    virtual const Replay& lastRun() const = 0;
    // How many of the replay's steps play per update step: 1, 2 or 4 (others are taken as the
    // nearest of them). Starts at 1 with every replay.
    virtual int replaySpeed() const = 0;
    virtual void setReplaySpeed(int speed) = 0;

    // The front end of `system.menus`: present, open, and opening the pause menu.
    virtual bool hasMenus() const = 0;
    virtual bool menuOpen() const = 0;
    virtual bool openPauseMenu() = 0;
    // The open menu waits for a key or button to choose (the options screen): every key is its,
    // and none of the game's own keys (function keys, full screen) acts meanwhile.
    virtual bool menuTakesEveryKey() const { return false; }

    // The editor wrote the current level's changes to its files. In a player's set, the next run
    // of the saved level from its start that finishes becomes the level's reference run.
    virtual void levelSaved() = 0;

    // The command keys' actions, each printing its new state.
    virtual void togglePause() = 0;
    virtual void togglePerformanceOutput() = 0;
    virtual void reloadShaders() = 0;
    virtual void cycleDebugDrawerMode() = 0;
    virtual void toggleGhost() = 0;
    // The options screen changed the picture's settings (frame-rate target, render scale,
    // multisampling, shadow map size): the frame takes them as the function keys' are taken.
    virtual void pictureChanged() {}
    // After BackSpace read the settings again, `before` being those in force until then.
    virtual void takeReloadedSettings(const SimulationSettings& before) = 0;
};
