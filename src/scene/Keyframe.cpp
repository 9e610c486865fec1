/*
 * Blends one keyframe's value into the next, and looks up by name which of the three curves does
 * so.
 */
#include "scene/Keyframe.h"

#include <cmath>

glm::vec3 Keyframe::linear(const glm::vec3& from, const glm::vec3& to, float t) {
    return (to - from) * t + from;
}

glm::vec3 Keyframe::sinus(const glm::vec3& from, const glm::vec3& to, float t) {
    const double pi = 3.141592653589793;
    // Moving t by a quarter turn makes s run from 0 to 1: t = 0.25 gives about 0.146, t = 0.5
    // gives 0.5.
    const float s = static_cast<float>((std::sin(t * pi - pi / 2.0) + 1.0) * 0.5);
    return (to - from) * s + from;
}

glm::vec3 Keyframe::integer(const glm::vec3& from, const glm::vec3& to, float t) {
    return t < 1.0f ? from : to;
}

Keyframe::Interpolation Keyframe::byName(const std::string& name) {
    if (name == "linear") {
        return &Keyframe::linear;
    }
    if (name == "sinus") {
        return &Keyframe::sinus;
    }
    if (name == "integer") {
        return &Keyframe::integer;
    }
    return nullptr;
}
