#pragma once

#include <cstdint>
#include <cstring>

// One input that reached the marble during an update step. A step's inputs, replayed in their
// order on the same level, repeat the step bit for bit: the forces add up in the same order and
// every move is made with the heading it had.
struct InputEvent {
    enum class Kind : std::uint8_t {
        Yaw,        // the heading became `a` (radians)
        Move,       // `Player::move` with strafe `a` and forward `b`
        Jump,       // `Player::jump`
        HoldJump,   // `Player::holdJump`
        Restart,    // the level was started again; later inputs of the step reach the new marble
        UsePowerUp, // `Player::usePowerUp`
    };
    static constexpr int kKinds = 6;

    Kind kind = Kind::Move;
    float a = 0.0f;
    float b = 0.0f;

    // Equal when of the same kind with the same bits, so -0 and 0 differ and a NaN equals itself.
    bool operator==(const InputEvent& other) const {
        return kind == other.kind && std::memcmp(&a, &other.a, sizeof a) == 0 &&
               std::memcmp(&b, &other.b, sizeof b) == 0;
    }
    bool operator!=(const InputEvent& other) const { return !(*this == other); }
};
