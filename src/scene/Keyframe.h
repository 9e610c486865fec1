#pragma once

#include <glm/glm.hpp>
#include <string>

// One point of an animation: the value it holds, how long the animation takes from here to the
// next keyframe and how the value runs there. Held by shared pointers; plain copies are
// independent.
class Keyframe {
  public:
    // Computes the value between `from` and `to` at the fraction `t` (0 to 1), per component.
    using Interpolation = glm::vec3 (*)(const glm::vec3& from, const glm::vec3& to, float t);

    // from + (to - from) * t
    static glm::vec3 linear(const glm::vec3& from, const glm::vec3& to, float t);
    // Eases in and out: from + (to - from) * (1 - cos(pi * t)) / 2.
    static glm::vec3 sinus(const glm::vec3& from, const glm::vec3& to, float t);
    // `from` while t < 1, `to` from then on.
    static glm::vec3 integer(const glm::vec3& from, const glm::vec3& to, float t);

    // The interpolation named "linear", "sinus" or "integer" (exact spelling); null for others.
    static Interpolation byName(const std::string& name);

    float mDuration = 1.0f; // seconds from this keyframe to the next
    glm::vec3 mValue{0.0f};
    Interpolation mInterpolation = &Keyframe::linear;
};
