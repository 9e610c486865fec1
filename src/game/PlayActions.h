#pragma once

// What the player asked of play in one update step, from the keys, the mouse and the pad: filled
// by `Input::handle` after the step's events and command keys, taken once by the play screen in
// its step (`Input::playActions`) and applied at once, each device's part in the order the
// devices are read. Amounts are ready to apply: the step's
// seconds, the rates and the sensitivity are already in them.
struct PlayActions {
    // The keys' part, read while the camera has a target (following) or flies free.
    struct Keys {
        bool read = false;
        bool follow = false;
        bool marble = false;     // following a marble the player steers (not a replayed one)
        float turn = 0.0f;       // added to the marble's heading, radians
        float side = 0.0f;       // the push: -1 left to 1 right
        float forward = 0.0f;    // -1 back to 1 forward; in free flight, the camera's
        bool jump = false;       // pressed this step
        int jumpHeld = 0;        // the jump keys held
        bool usePowerUp = false; // pressed this step
        float zoomOut = 0.0f;    // added to the camera's distance, then...
        float zoomIn = 0.0f;     // ...taken from it
        float up = 0.0f;         // free flight: -1 down to 1 up
        bool fast = false;       // free flight at the fast speed
    };
    // A look: the marble's heading turns by `-yaw` when `turnsMarble`, the camera looks by
    // (`x`, `y`) when `read`.
    struct Look {
        bool read = false;
        bool turnsMarble = false;
        float yaw = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
    };
    // The pad's part, as the keys'.
    struct Pad {
        bool read = false;
        bool follow = false;
        bool marble = false;
        float side = 0.0f;
        float forward = 0.0f;
        bool jump = false;
        bool jumpHeld = false;
        bool usePowerUp = false;
        bool zooms = false;
        float zoom = 0.0f; // added to the camera's distance when `zooms`
        float up = 0.0f;   // free flight, already scaled as the camera's move takes it
    };
    Keys keys;
    Look mouse;
    Pad pad;
    Look padLook;
    float seconds = 0.0f; // the update step
};
