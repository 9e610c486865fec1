#include "game/SimulationSettings.h"

#include <cstring>

namespace {

template <typename T> bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool sameBits(const glm::vec3& a, const glm::vec3& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

} // namespace

SimulationSettings SimulationSettings::current() {
    SimulationSettings settings;
    settings.player = Config::player;
    settings.updatesPerSecond = Config::system.updatesPerSecond;
    settings.physicsSubsteps = Config::system.physicsSubsteps;
    settings.convexReduce = Config::system.convexReduce;
    return settings;
}

void SimulationSettings::apply() const {
    Config::player = player;
    Config::system.updatesPerSecond = updatesPerSecond;
    Config::system.physicsSubsteps = physicsSubsteps;
    Config::system.convexReduce = convexReduce;
}

float SimulationSettings::stepSeconds() const {
    return updatesPerSecond > 0.0f ? 1.0f / updatesPerSecond : 1.0f / 60.0f;
}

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

SimulationSettings::Use::Use(const SimulationSettings& settings) : mPrevious(current()) {
    settings.apply();
}

SimulationSettings::Use::~Use() {
    mPrevious.apply();
}
