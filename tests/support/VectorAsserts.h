#pragma once

// Comparisons of vectors in tests: glm for our side, Bullet's for the physics side.

#include <LinearMath/btVector3.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Expects each component of `actual` within `tolerance` of `expected`.
inline void expectNear(const glm::vec3& actual, const glm::vec3& expected,
                       float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
