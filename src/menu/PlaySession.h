#pragma once

#include <memory>

class Camera;
class DebugDrawer;
class Level;
class LevelLoader;
class Player;
class RunListener;

// What the play screen needs of the game that hosts it. The game keeps the window, the programs,
// the camera, the loader and the shadow map, and holds the level and marble the frame draws; the
// play screen decides which level that is and when it changes. The game implements it and hands
// it to its play screen, which keeps the reference for its own life (shorter than the game's).
class PlaySession {
  public:
    virtual ~PlaySession() = default;

    // The loader of the run (null before the game's init), its follow camera and debug drawer,
    // and what shows and sounds the runs' events.
    virtual LevelLoader* levelLoader() const = 0;
    virtual const std::shared_ptr<Camera>& sessionCamera() const = 0;
    virtual const std::shared_ptr<DebugDrawer>& sessionDebugDrawer() const = 0;
    virtual RunListener* runListener() = 0;
    // The level and marble the game plays and draws now.
    virtual const std::shared_ptr<Level>& sessionLevel() const = 0;
    virtual const std::shared_ptr<Player>& sessionPlayer() const = 0;
    // A new marble for the next level, which the camera follows unless it flies freely.
    virtual const std::shared_ptr<Player>& newMarble() = 0;
    // Makes `level` and `player` the ones played and drawn, with the debug drawer attached.
    virtual void takeLevel(std::shared_ptr<Level> level, std::shared_ptr<Player> player) = 0;
    // The menus: told of each level started; with menus, a won level (outside a menu) opens the
    // finish screen and the answer is true, as the menus take the countdown's place; without
    // menus it is false. Closed for a replay asked for.
    virtual void menusLevelStarted(const Level& level) = 0;
    virtual bool menusLevelFinished() = 0;
    virtual void closeMenus() = 0;
    virtual bool sessionPaused() const = 0;
};
