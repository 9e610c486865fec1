#pragma once

class Level;

// The consumer of what a running level reports: the game's presenter (HUD, sounds, records).
// A level holds at most one, not owned, and calls it on the main thread; a level without one
// (a replay check, the ghost) prints, shows and plays nothing. The listener must outlive every
// level it is attached to, or be detached first.
class RunListener {
  public:
    virtual ~RunListener() = default;
    // When attached to `level`, and again when the loader gives the level its number or record:
    // show the level as it stands (name, clock, record, jewels).
    virtual void show(Level& level) = 0;
    // At the end of each `Level::update`, with the step's events in `level.events()` in the
    // order they happened. May set the level's record verdict (`mNewRecord`, `mRecordTime`).
    virtual void stepped(Level& level) = 0;
};
