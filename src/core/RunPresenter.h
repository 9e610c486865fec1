#pragma once

#include "game/RunEvent.h"
#include "game/RunListener.h"

// What a played level reports, made visible and audible: the console lines of a run, the HUD's
// level lines, the marble's sounds, and the records, which hear of every finish. One per game,
// attached by the level loader to every level built for play and by the window's replay to the
// levels it plays; the replay check and the ghost attach none. Main thread only.
class RunPresenter : public RunListener {
  public:
    // The HUD's lines for `level` as it stands; the camera learns its fall depth and, while it
    // follows a marble, follows this level's.
    void show(Level& level) override;
    // The step's events in order, then the editor's selection line.
    void stepped(Level& level) override;
    // `events` in order. `level` is the level they come from, null for a marble's own events
    // outside any level (which need none: only a finish does).
    void present(Level* level, const RunEvents& events);
};
