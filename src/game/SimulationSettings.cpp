/*
 * Gathers the process-wide settings into one value, checks such a value against the accepted
 * ranges, merges a reload into it and compares two of them. Merging and equality both rest on
 * `sameBits`, so a value counts as changed exactly when its stored bits differ.
 */
#include "game/SimulationSettings.h"

#include <cstring>
#include <sstream>
#include <type_traits>

namespace {

// Unlike `==` on floats, this tells 0.0 from -0.0 and finds a NaN equal to itself when the bits
// match.
template <typename T> bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Chosen over the template for vectors, so that only the three components are compared.
bool sameBits(const glm::vec3& a, const glm::vec3& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

} // namespace

// A snapshot: later changes to `Config` do not reach the returned value.
SimulationSettings SimulationSettings::current() {
    SimulationSettings settings;
    settings.player = Config::player;
    settings.updatesPerSecond = Config::system.updatesPerSecond;
    settings.physicsSubsteps = Config::system.physicsSubsteps;
    settings.convexReduce = Config::system.convexReduce;
    return settings;
}

// `problem` doubles as the result: it is emptied first, and `outside` writes only while it is
// empty. The visit still runs through the remaining values, but the first one found is the one
// reported.
bool SimulationSettings::check(std::string& problem) const {
    problem.clear();
    const auto outside = [&problem](const SettingRange& range, const auto& value) {
        if (problem.empty()) {
            std::ostringstream text;
            text << range.key << " is " << value << ", outside its range " << range.span();
            problem = text.str();
        }
    };
    // The visit needs writable values; these are copies.
    PlayerSettings values = player;
    float rate = updatesPerSecond;
    SimulationRanges::forEach(values, rate, [&](const SettingRange& range, const auto& value) {
        // A vector passes only if each component lies in the range; otherwise it is reported
        // whole, for example as "[0, 5, 0]".
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, glm::vec3>) {
            if (!range.contains(value.x) || !range.contains(value.y) || !range.contains(value.z)) {
                std::ostringstream vector;
                vector << "[" << value.x << ", " << value.y << ", " << value.z << "]";
                outside(range, vector.str());
            }
        } else if (!range.contains(value)) {
            outside(range, value);
        }
    });
    // The substeps are not handed to the visit above, so they are checked here.
    if (!SimulationRanges::kPhysicsSubsteps.contains(static_cast<float>(physicsSubsteps))) {
        outside(SimulationRanges::kPhysicsSubsteps, physicsSubsteps);
    }
    return problem.empty();
}

float SimulationSettings::stepSeconds() const {
    // A rate of 120 gives 1/120 s; zero, a negative rate or NaN fails the comparison and gives
    // 1/60 s.
    return updatesPerSecond > 0.0f ? 1.0f / updatesPerSecond : 1.0f / 60.0f;
}

namespace {

// `value` becomes `now` when a reload changed it from `was`.
template <typename T> void takeChanged(T& value, const T& was, const T& now) {
    // With `value` 3, `was` 2 and `now` 2, the 3 stays; with `now` 5 it becomes 5, even though
    // `value` had differed from `was`.
    if (!sameBits(was, now)) {
        value = now;
    }
}

} // namespace

void SimulationSettings::takeReloaded(const SimulationSettings& before,
                                      const SimulationSettings& after) {
    takeReloaded(player, before.player, after.player);
    takeChanged(physicsSubsteps, before.physicsSubsteps, after.physicsSubsteps);
}

// Only the fields listed here follow a reload; mass, friction, damping, restitution and spawn stay
// as they are.
void SimulationSettings::takeReloaded(PlayerSettings& into, const PlayerSettings& before,
                                      const PlayerSettings& after) {
    takeChanged(into.jumpImpulse, before.jumpImpulse, after.jumpImpulse);
    takeChanged(into.jumpForce, before.jumpForce, after.jumpForce);
    takeChanged(into.jumpCooldown, before.jumpCooldown, after.jumpCooldown);
    takeChanged(into.impulseCooldown, before.impulseCooldown, after.impulseCooldown);
    takeChanged(into.acceleration, before.acceleration, after.acceleration);
}

// Compared field by field, so padding bytes cannot make equal settings differ. A new setting must
// be added here, or two values differing only in it count as equal.
bool SimulationSettings::operator==(const SimulationSettings& other) const {
    const PlayerSettings& a = player;
    const PlayerSettings& b = other.player;
    return sameBits(a.spawn, b.spawn) && sameBits(a.jumpImpulse, b.jumpImpulse) &&
           sameBits(a.jumpForce, b.jumpForce) && sameBits(a.jumpCooldown, b.jumpCooldown) &&
           sameBits(a.impulseCooldown, b.impulseCooldown) &&
           sameBits(a.acceleration, b.acceleration) && sameBits(a.mass, b.mass) &&
           sameBits(a.restitution, b.restitution) && sameBits(a.dampingLinear, b.dampingLinear) &&
           sameBits(a.dampingAngular, b.dampingAngular) && sameBits(a.friction, b.friction) &&
           sameBits(a.frictionRolling, b.frictionRolling) &&
           sameBits(updatesPerSecond, other.updatesPerSecond) &&
           physicsSubsteps == other.physicsSubsteps && convexReduce == other.convexReduce;
}
