#include "render/Camera.h"
#include "config/Config.h"
#include "game/Player.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"
#include "support/VectorAsserts.h"

#include <glm/gtc/matrix_access.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class CameraTest : public ::testing::Test {
  protected:
    TempWorkdir dir;        // settings at their defaults
    ConsoleCapture console; // the marble's model is missing here, which it reports
};

TEST_F(CameraTest, ProjectionOfTheDefaultWindow) {
    Camera camera; // 1280 x 720, fov 70, near 0.25, far 1000
    EXPECT_FLOAT_EQ(camera.mAspect, 1.7777778f);
    EXPECT_FLOAT_EQ(camera.mFov, 70.0f * 0.017453292f);
    EXPECT_NEAR(camera.mNearHalfHeight, 0.1750, 1e-4);
    EXPECT_NEAR(camera.mNearHalfWidth, 0.3112, 1e-4);

    const glm::mat4 p = camera.getProjection();
    const float t = std::tan(camera.mFov / 2.0f);
    EXPECT_FLOAT_EQ(p[0][0], 1.0f / (camera.mAspect * t));
    EXPECT_FLOAT_EQ(p[1][1], 1.0f / t);
    EXPECT_FLOAT_EQ(p[2][2], -(1000.0f + 0.25f) / (1000.0f - 0.25f));
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -(2.0f * 1000.0f * 0.25f) / (1000.0f - 0.25f));
    EXPECT_FLOAT_EQ(p[3][3], 0.0f);
    EXPECT_FLOAT_EQ(p[0][1], 0.0f);
}

TEST_F(CameraTest, ResizeRecomputesAndMinimisedWindowKeepsTheLastProjection) {
    Config::system.fov = 90.0f;
    Camera camera;
    const glm::mat4 square = camera.setProjection(400, 400);
    EXPECT_FLOAT_EQ(camera.mAspect, 1.0f);
    EXPECT_NEAR(square[1][1], 1.0f, 1e-6);
    EXPECT_EQ(camera.getProjection(), square);

    for (auto [width, height] : {std::pair{400, 0}, std::pair{0, 300}, std::pair{0, 0}}) {
        EXPECT_EQ(camera.setProjection(width, height), square);
        EXPECT_FLOAT_EQ(camera.mAspect, 1.0f);
        EXPECT_FLOAT_EQ(camera.mWidth, 400.0f);
        EXPECT_TRUE(std::isfinite(camera.getProjection()[0][0]));
    }
}

TEST_F(CameraTest, AxesAndViewFollowTheAngles) {
    Camera camera;
    camera.mPitch = 0.0f;
    camera.mYaw = 0.0f;
    expectNear(camera.getForward(), {0, 0, -1});
    expectNear(camera.getUp(), {0, 1, 0});
    expectNear(camera.getRight(), {1, 0, 0});

    // Positive pitch looks down; positive yaw turns the view to the right.
    camera.mPitch = 0.5f;
    EXPECT_LT(camera.getForward().y, 0.0f);
    camera.mPitch = 0.0f;
    camera.mYaw = 1.5707964f;
    expectNear(camera.getForward(), {1, 0, 0});

    camera.mPosition = {1, 2, 3};
    const glm::vec4 eye = camera.getView() * glm::vec4(1, 2, 3, 1);
    expectNear(glm::vec3(eye), {0, 0, 0});
    const glm::vec4 ahead =
        camera.getView() * glm::vec4(glm::vec3(1, 2, 3) + camera.getForward(), 1);
    expectNear(glm::vec3(ahead), {0, 0, -1});
}

TEST_F(CameraTest, FreeFlight) {
    Camera camera;
    camera.mPitch = 0.0f;
    camera.mPosition = {5, 5, 5};

    camera.move(0, 0, 0, 1.0f);
    expectNear(camera.mPosition, {5, 5, 5});

    // A diagonal moves mSpeed units, not 1.41 times as far.
    camera.move(1, 0, 1, 1.0f);
    const float side = 20.0f / std::sqrt(2.0f);
    expectNear(camera.mPosition, {5 + side, 5, 5 - side});

    // Analogue input shorter than 1 moves slower.
    camera.mPosition = {0, 0, 0};
    camera.move(0, 0.5f, 0, 0.1f);
    expectNear(camera.mPosition, {0, 1, 0});
}

TEST_F(CameraTest, FollowsTheMarbleFromBehindAndAbove) {
    Camera camera;
    auto marble = std::make_shared<Player>();
    camera.setTarget(marble);
    camera.update();
    expectNear(camera.mPosition, {0, 1.9896f, 3.8756f});
    EXPECT_FLOAT_EQ(camera.mYaw, 0.0f);

    // Turning the marble turns the camera with it; a negative distance looks back over it.
    marble->mYaw = 1.5707964f;
    marble->setPosition(glm::vec3(10, 0, 0));
    camera.update();
    expectNear(camera.mPosition, {10 + 3.8756f, 1.9896f, 0});
    EXPECT_FLOAT_EQ(camera.mYaw, -1.5707964f);
    expectNear(camera.getForward() * glm::vec3(1, 0, 1) / std::cos(0.25f), marble->getFront());

    camera.mDistance = -4.0f;
    camera.update();
    EXPECT_LT(camera.mPosition.x, 10.0f);

    // Free mode: update leaves the camera alone.
    camera.setTarget(nullptr);
    const glm::vec3 before = camera.mPosition;
    marble->setPosition(glm::vec3(50, 0, 0));
    camera.update();
    expectNear(camera.mPosition, before);
}

TEST_F(CameraTest, PitchIsClampedOnlyWhileFollowing) {
    Camera camera;
    auto marble = std::make_shared<Player>();
    camera.setTarget(marble);
    camera.look(0, 1000.0f);
    EXPECT_FLOAT_EQ(camera.mPitch, camera.mPitchMax);
    // look follows at once with the new pitch
    expectNear(camera.mPosition, {0, 4 + 1, 4 * std::cos(camera.mPitchMax)});
    camera.look(0, -5000.0f);
    EXPECT_FLOAT_EQ(camera.mPitch, camera.mPitchMin);

    camera.setTarget(nullptr);
    camera.look(100.0f, -1000.0f);
    EXPECT_FLOAT_EQ(camera.mPitch, camera.mPitchMin - 5.0f);
    EXPECT_FLOAT_EQ(camera.mYaw, 0.5f);
}

TEST_F(CameraTest, FollowingClearsTheSelection) {
    Camera camera;
    camera.mSelection = std::make_shared<GameObject>();
    camera.setTarget(nullptr);
    EXPECT_NE(camera.getSelection(), nullptr);
    camera.setTarget(std::make_shared<Player>());
    EXPECT_EQ(camera.getSelection(), nullptr);
}

} // namespace
