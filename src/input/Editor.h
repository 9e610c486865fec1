#pragma once

#include "input/EditHistory.h"
#include "input/EditorPalette.h"
#include "level/LevelSaver.h"

#include <SFML/System/Vector2.hpp>
#include <memory>
#include <string>

class Bindings;
class Camera;
class GameObject;
class KeyLatch;
class Level;
class Player;

// The editor's controls on top of the camera's free mode: switching between following the marble
// and flying freely, picking and releasing objects with the mouse, nudging the selection's
// position, rotation and scale with the number pad, adding, duplicating and removing objects,
// switching their flags, undoing and redoing, and writing the changes back to the level's files.
// Every change is made in the running level at once, without building it again. Owned by the
// input mapping, which calls it from its update step; main thread only.
class Editor {
  public:
    // F and the editor button: a following camera flies freely, a free one follows `player`
    // again (which releases the selection).
    static void toggleMode(Camera& camera, const std::shared_ptr<Player>& player);

    // A mouse click at window pixel (x, y) while the game runs: the left button picks, but only
    // with the pointer free (not captured) and in free mode; the right button releases.
    static void click(Camera& camera, const Level* level, bool leftButton, int x, int y,
                      bool mouseCaptured);

    // The editor's keys of one update step of `dt` seconds while the game runs: the number pad
    // moves (and with Numpad0 held turns, with Numpad5 held scales) the selection, printing its
    // new value; in the free camera the keys of `bindings` add (at `pointer`, window pixels, or
    // at the window's centre while the pointer is captured), duplicate, remove, switch flags,
    // undo, redo, step the palette and switch the grid; F12 saves the level's changes. With the
    // menus on, the editor's keys are shown while the camera is free. True when a save wrote the
    // level's files.
    bool handleKeys(KeyLatch& keys, const Bindings& bindings, Camera& camera,
                    const std::shared_ptr<Level>& level, sf::Vector2i pointer, bool pointerCaptured,
                    float dt);

    // The number-pad change of the selection for `dt` seconds. Numpad4/6 move along x, 8/2
    // along z, 7/1 along y, 9/3 along all three; 10 units per second, or 0.5 radians or scale
    // units per second with Numpad0 or Numpad5 held. Keys that cancel out do nothing. The
    // rotation is printed in degrees, as the level files hold it. With the grid on, each press
    // moves to the next grid point instead: 0.5 m, 15 degrees or 0.25 of scale. A hold is one
    // change for undo.
    void nudge(KeyLatch& keys, Camera& camera, float dt);

    // The actions of the keys, each printing what it did; false when it did nothing. `add`
    // puts the palette's entry where the ray through `pointer` meets the level, resting on it,
    // or 5 m in front of the camera when it meets nothing, and selects it.
    bool add(Camera& camera, Level& level, sf::Vector2i pointer);
    // A copy of the selection 1 m to its side (along the world axis nearest the camera's right),
    // selected.
    bool duplicate(Camera& camera, Level& level);
    bool remove(Camera& camera, Level& level);
    // The selection's flags: plain, jewel, goal, checkpoint, the power-ups, and round again.
    bool cycleFlags(Camera& camera, Level& level);
    bool undo(Camera& camera, Level& level);
    bool redo(Camera& camera, Level& level);
    void toggleGrid();
    void stepPalette(int steps);

    // The grid's steps.
    static constexpr float kGridMove = 0.5f;
    static constexpr float kGridTurn = 15.0f; // degrees
    static constexpr float kGridScale = 0.25f;

    LevelSaver mSaver;
    EditHistory mHistory;
    EditorPalette mPalette;
    bool mGrid = false;

  private:
    // `redo` when `forward`, else `undo`.
    bool replay(Camera& camera, Level& level, bool forward);
    // Forgets the history when `level` is not the one it was made in.
    void follow(const std::shared_ptr<Level>& level);
    // The overlay's jewel count after an edit changed it.
    static void showJewels(const Level& level);
    // The editor's lines on the overlay, when they should show.
    void showHelp(bool shown);
    // The selection when it is one of `level`'s objects other than the marble; else empty.
    static std::shared_ptr<GameObject> editable(const Camera& camera, const Level& level);
    // How the console names `object`.
    static std::string nameOf(const GameObject& object);
    // `object` and its rigid body of its collision kind, made in `level`'s world.
    static void makeBody(Level& level, const std::shared_ptr<GameObject>& object);

    std::weak_ptr<Level> mLevel;
    const Level* mLevelSeen = nullptr;
    // The nudge being held: its object, whose newest pose change the hold amends.
    std::shared_ptr<GameObject> mHeld;
    bool mHelpShown = false;
};
