#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <string>

// What an object does when the marble touches it, beyond jewels, goals and impulse pads: read
// from the keys of its entry in the objects array, applied by the rules of a run. The last two
// fields are the run's own state, kept here so that the rules need no table beside the objects.
struct ObjectRole {
    // The power-ups an object can hold for the marble.
    enum class PowerUp : std::uint8_t {
        None,
        SuperJump,  // a jump several times the normal one
        SuperSpeed, // a push along the heading
        Glide,      // weaker gravity for a few seconds
        TimeStop,   // the clock stands still for a few seconds
    };
    // The name of `powerUp` in objects files ("super-jump", ...), empty for none.
    static const char* powerUpKey(PowerUp powerUp);
    // The name of `powerUp` on the HUD ("Super jump", ...), empty for none.
    static const char* powerUpTitle(PowerUp powerUp);
    // The power-up an objects file names `key`; false when it names none.
    static bool powerUpFromKey(const std::string& key, PowerUp& powerUp);

    bool checkpoint = false;         // the marble respawns on top of it once touched
    PowerUp powerUp = PowerUp::None; // taken like a jewel, held by the marble
    float respawn = 0.0f;            // seconds until a taken power-up is back; 0 never
    float trapdoor = -1.0f;          // seconds from the first touch until it drops; <0 none
    bool teleports = false;          // touching it moves the marble to `teleport`
    glm::vec3 teleport{0.0f};        // world position, the velocity kept
    std::string trigger;             // a switch of this name releases the objects it drives
    std::string triggeredBy;         // the animations wait for a switch of this name

    // Run state: the animations stand at their start until the switch is touched.
    bool waiting = false;
};
