/*
 * Checks how a directional light derives its position, view and projection from a direction and
 * the light settings, and how an animation turns them. Position and direction are two forms of one
 * value: the position is the negated direction times half the far plane. An animation rotates that
 * base pair, and the result reaches the getters on update. The light settings are shared state, so
 * the test that changes them does so before it builds its light.
 */
#include "scene/DirectionalLight.h"
#include "config/Config.h"
#include "scene/Animation.h"
#include "support/VectorAsserts.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

// One NaN or infinite element is enough to fail; glm indexes by column first, then row.
bool finite(const glm::mat4& matrix) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(matrix[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// A one-keyframe animation whose value after `update(1)` is `angles` (one period of v / 2 has
// been added to the starting v / 2).
std::shared_ptr<Animation> turningTo(const glm::vec3& angles) {
    auto animation = std::make_shared<Animation>();
    auto keyframe = std::make_shared<Keyframe>();
    keyframe->mValue = angles / 2.0f;
    // The period matches the update(1.0f) calls in the tests, which therefore complete exactly one
    // of them.
    keyframe->mDuration = 1.0f;
    animation->addKeyframe(keyframe);
    return animation;
}

// Config::system outlives a test, so it is reset before and after; otherwise a far plane of 40 set
// by one test would move the lights of the next.
class DirectionalLightTest : public ::testing::Test {
  protected:
    void SetUp() override { Config::reset(); }
    void TearDown() override { Config::reset(); }
};

} // namespace

TEST_F(DirectionalLightTest, ShadowCameraStandsHalfTheFarPlaneBackAlongTheDirection) {
    DirectionalLight light({1, 0.5f, 0.25f}, {1, -1, 0});
    EXPECT_EQ(light.getColor(), glm::vec3(1, 0.5f, 0.25f));
    EXPECT_EQ(light.getDirection(), glm::vec3(1, -1, 0));
    // The direction is not normalised: -(1, -1, 0) * 50 gives a distance of 50 * sqrt(2), not 50.
    EXPECT_EQ(light.getPosition(), glm::vec3(-50, 50, 0));
    // The origin is straight ahead, 50 * sqrt(2) away, in the middle of the shadow map.
    const glm::vec4 origin = light.getLightSpaceMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    const float depth = 50.0f * std::sqrt(2.0f);
    // Orthographic depth is (2d - (far + near)) / (far - near), here with near 1 and far 100, so
    // about 0.41 for d = 70.7.
    EXPECT_NEAR(origin.z, (2.0f * depth - 101.0f) / 99.0f, 1e-5f);
    // The projection covers light-size in each direction.
    const glm::vec4 edge = light.getProjectionMatrix() * glm::vec4(25, -25, -1, 1);
    EXPECT_NEAR(edge.x, 1.0f, 1e-6f);
    EXPECT_NEAR(edge.y, -1.0f, 1e-6f);
    EXPECT_EQ(light.getLightSpaceMatrix(), light.getProjectionMatrix() * light.getViewMatrix());
}

TEST_F(DirectionalLightTest, MatricesFollowTheLightSettings) {
    Config::system.lightFar = 40.0f;
    Config::system.lightNear = 2.0f;
    Config::system.lightSize = 10.0f;
    DirectionalLight light({1, 1, 1}, {0, -1, 1});
    EXPECT_EQ(light.getPosition(), glm::vec3(0, 20, -20));
    EXPECT_EQ(light.getProjectionMatrix(), glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 2.0f, 40.0f));
}

TEST_F(DirectionalLightTest, AnimationTurnsPositionAndDirectionAboutTheOrigin) {
    DirectionalLight light({1, 1, 1}, {1, -1, 0});
    light.setAnimation(turningTo({0, glm::half_pi<float>(), 0}));
    light.update(1.0f);
    // A quarter turn about y takes +x to -z and leaves y alone, so (1, -1, 0) becomes (0, -1, -1).
    expectNear(light.getDirection(), {0, -1, -1});
    expectNear(light.getPosition(), {0, 50, 50});
    expectNear(light.getRotation() * glm::vec3(1, 0, 0), {0, 0, -1});
    // The base values stay as set; the value is an absolute rotation of them.
    EXPECT_EQ(light.mBaseDirection, glm::vec3(1, -1, 0));
    const glm::vec4 origin = light.getViewMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(origin.z, -50.0f * std::sqrt(2.0f), 1e-3f);
}

TEST_F(DirectionalLightTest, WithoutAnimationUpdateChangesNothing) {
    DirectionalLight light({1, 1, 1}, {-0.5f, -1, -0.75f});
    const glm::mat4 before = light.getLightSpaceMatrix();
    for (int i = 0; i < 10; ++i) {
        light.update(0.5f);
    }
    EXPECT_EQ(light.getDirection(), glm::vec3(-0.5f, -1, -0.75f));
    EXPECT_EQ(light.getLightSpaceMatrix(), before);
    EXPECT_EQ(light.getRotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(DirectionalLightTest, SettingPositionOrDirectionKeepsBothConsistent) {
    DirectionalLight light({1, 1, 1}, {1, -1, 0});
    // The direction is worked back from the position: -(0, 50, 0) / 50 is (0, -1, 0).
    light.setPosition({0, 50, 0});
    EXPECT_EQ(light.getDirection(), glm::vec3(0, -1, 0));
    EXPECT_EQ(light.getPosition(), glm::vec3(0, 50, 0));

    light.setDirection({0, -2, 2});
    EXPECT_EQ(light.getPosition(), glm::vec3(0, 100, -100));
    const glm::vec4 origin = light.getViewMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(origin.z, -100.0f * std::sqrt(2.0f), 1e-3f);
}

TEST_F(DirectionalLightTest, NewBaseValuesWaitForTheNextAnimatedUpdate) {
    DirectionalLight light({1, 1, 1}, {1, -1, 0});
    light.setAnimation(turningTo({0, glm::half_pi<float>(), 0}));
    light.update(1.0f);
    light.setDirection({0, -1, 1});
    expectNear(light.getDirection(), {0, -1, -1}); // still the turned old direction
    // A zero time step leaves the animation's value as it was but applies it to the new base
    // direction.
    light.update(0.0f);
    expectNear(light.getDirection(), {1, -1, 0}); // the new one, turned a quarter about y
    expectNear(light.getPosition(), {-50, 50, 0});
}

// A view direction parallel to the y axis makes the cross product with a y up vector zero, which
// would fill a look-at matrix with NaN.
TEST_F(DirectionalLightTest, StraightDownLightStillHasUsableMatrices) {
    DirectionalLight light({1, 1, 1}, {0, -1, 0});
    EXPECT_EQ(light.getPosition(), glm::vec3(0, 50, 0));
    ASSERT_TRUE(finite(light.getLightSpaceMatrix()));
    const glm::vec4 below = light.getViewMatrix() * glm::vec4(3, 0, 4, 1);
    EXPECT_NEAR(below.z, -50.0f, 1e-4f);
    // The roll about the view axis is left open, so only the distance from the axis is checked:
    // sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_NEAR(glm::length(glm::vec2(below)), 5.0f, 1e-4f);
}
