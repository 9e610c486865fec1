#pragma once

#include <vector>

// One thing a step of a run produced for the player, as the level and its marble report it:
// the HUD, the sounds and the records are told through these instead of being called by the
// rules. Plain values, so a step's list is a vector reused from step to step.
struct RunEvent {
    enum class Kind {
        Jump,           // the marble jumped off what it touches: the sound "jump"
        Impulse,        // an impulse object kicked the marble: the sound "impulse"
        Roll,           // `a`: the speed against what the marble touches (0: none), every step
        Impact,         // `a`: a new contact's change of velocity across the step
        JewelCollected, // one touching point of a jewel: one second off the clock
        JewelsCounted,  // `a`: jewels collected so far, `b`: jewels the level began with
        Finished,       // `a`: the finishing time; the first touch of a win object
        Clock,          // `a`: the running clock after this step
        Fell,           // the marble dropped below the level's fall depth
        Recovered,      // the marble is above the fall depth again
        Checkpoint,     // the marble touched a checkpoint it did not respawn at yet
        PowerUpTaken,   // `a`: the power-up the marble holds now (`ObjectRole::PowerUp`)
        PowerUpUsed,    // `a`: the power-up the marble used; it holds none now
        PowerUpOver,    // `a`: a power-up that lasts (glide, time stop) has run out
        Teleported,     // the marble was moved to a teleporter's point
    };
    Kind kind;
    float a = 0.0f;
    float b = 0.0f;
};

using RunEvents = std::vector<RunEvent>;
