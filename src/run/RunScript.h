#pragma once

#include <iosfwd>
#include <string>

class Replay;

// Records a run from a script of inputs instead of a player, for the reference runs that prove
// every level can be finished. One command per line, `#` starts a comment:
//
//   level FILE              the level file of the levels folder to play (first command)
//   yaw DEGREES             turns the marble to this heading (0 looks along -z, 90 along -x)
//   face X Z                turns the marble towards the point (X, Z)
//   push STRAFE FORWARD     the move values from now on (-1 to 1), as keys or a stick give them
//   limit SPEED             from now on, a step that starts faster than SPEED (units per second,
//                           along the heading) pushes back fully instead of forward; 0 for none
//   run STEPS               runs that many update steps with the current inputs
//   wait STEPS              push 0 0, then run
//   jump [STEPS]            presses jump in the next step and holds it for STEPS steps
//                           (default: the jump's cooldown)
//   use                     uses the power-up the marble holds in the next step
//   goto X Z [RADIUS] [MAX] pushes forward (as hard as the last push forward, else fully),
//                           turning towards (X, Z) every step, until the marble is within RADIUS
//                           (default 1) of it; fails after MAX steps (default 1200)
//   finish [MAX]            runs with the current inputs until the level is won; fails after
//                           MAX steps (default 1800)
//   restart                 starts the level again
//
// Each command reports the step and where the marble is after it. The recording ends at the step
// that wins the level; a script that does not win records nothing.
class RunScript {
  public:
    // Plays the script text into `replay`. False, with the reason in `report`, when the script
    // has an error, its level cannot be loaded, a goto or finish runs out of steps or the level
    // is not won by the end. `report` also gets one progress line per command.
    static bool record(const std::string& script, Replay& replay, std::ostream& report);
};
