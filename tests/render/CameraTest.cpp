#include "render/Camera.h"
#include "config/Config.h"
#include "game/Player.h"
#include "physics/PhysicsWorld.h"
#include "render/TextRenderer.h"
#include "scene/Animation.h"
#include "scene/GameObject.h"
#include "scene/Model.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"
#include "support/VectorAsserts.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_access.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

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

// A level world with static boxes put straight into the physics: enough for the camera's rays.
class CameraWorldTest : public CameraTest {
  protected:
    void SetUp() override { world.init(); }
    void TearDown() override {
        for (auto& body : bodies) {
            world.getWorld()->removeRigidBody(body.get());
        }
        Config::system.cameraInWorld = false;
    }
    // A static box centred at `centre` with half extents `half`.
    void box(const glm::vec3& centre, const glm::vec3& half) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shapes.back().get());
        info.m_startWorldTransform.setOrigin(btVector3(centre.x, centre.y, centre.z));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.getWorld()->addRigidBody(bodies.back().get());
    }
    // Where the camera of `marble` stands without any world: the plain follow formula.
    static glm::vec3 plainEye(const Camera& like, const std::shared_ptr<Player>& marble) {
        Camera plain;
        plain.mPitch = like.mPitch;
        plain.mDistance = like.mDistance;
        plain.setTarget(marble);
        plain.update();
        return plain.mPosition;
    }

    PhysicsWorld world;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

TEST_F(CameraWorldTest, AWallBetweenPullsTheEyeInFrontOfItOnlyWhenSet) {
    Camera camera;
    auto marble = std::make_shared<Player>();
    camera.setTarget(marble);
    // The eye would stand at z 3.88 behind the marble at the origin; the wall's near face is at
    // z 2.25.
    box({0, 1, 2.5f}, {5, 5, 0.25f});
    camera.update(&world);
    expectNear(camera.mPosition, {0, 1.9896f, 3.8756f}); // off: the formula, through the wall

    Config::system.cameraInWorld = true;
    camera.update(&world);
    const glm::vec3 plain = plainEye(camera, marble);
    EXPECT_LT(camera.mPosition.z, 2.25f - 0.2f);
    EXPECT_GT(camera.mPosition.z, 1.0f);
    // Still on the line from the marble to where the eye would be, looking the same way.
    const glm::vec3 along = glm::normalize(camera.mPosition - marble->getPosition());
    expectNear(along, glm::normalize(plain - marble->getPosition()));
    EXPECT_FLOAT_EQ(camera.mYaw, 0.0f);

    // Nothing in between (the wall behind the eye): the formula again.
    world.getWorld()->removeRigidBody(bodies.back().get());
    bodies.pop_back();
    box({0, 1, 6}, {5, 5, 0.25f});
    camera.update(&world);
    expectNear(camera.mPosition, plain);
}

TEST_F(CameraWorldTest, TheEyeStaysAboveTheGroundAndTheZoomWithinItsBounds) {
    Config::system.cameraInWorld = true;
    Camera camera;
    auto marble = std::make_shared<Player>();
    marble->setPosition(glm::vec3(0, 0.5f, 0));
    camera.setTarget(marble);
    box({0, -0.5f, 0}, {50, 0.5f, 50}); // ground with its top at y 0

    // Looking up from below: the formula puts the eye under the ground.
    camera.mPitch = -0.6f;
    ASSERT_LT(plainEye(camera, marble).y, 0.0f);
    camera.update(&world);
    EXPECT_GE(camera.mPosition.y, Camera::kClearance - 1e-4f);

    // With the eye above the ground and nothing in between, the formula holds.
    camera.mPitch = 0.25f;
    camera.update(&world);
    expectNear(camera.mPosition, plainEye(camera, marble));

    for (auto [set, kept] :
         {std::pair{100.0f, Camera::kMaxDistance}, std::pair{0.1f, Camera::kMinDistance},
          std::pair{-4.0f, Camera::kMinDistance}, std::pair{6.0f, 6.0f}}) {
        camera.mDistance = set;
        camera.update(&world);
        EXPECT_EQ(camera.mDistance, kept) << set;
    }
    // Off, the zoom has no bounds.
    Config::system.cameraInWorld = false;
    camera.mDistance = 100.0f;
    camera.update(&world);
    EXPECT_EQ(camera.mDistance, 100.0f);
}

TEST_F(CameraTest, BelowTheFallDepthTheCameraStaysAndWatchesTheMarble) {
    Config::system.cameraInWorld = true; // as the shipped settings have it
    Camera camera;
    auto marble = std::make_shared<Player>();
    camera.setTarget(marble);
    camera.mFallDepth = -3.0f;
    marble->setPosition(glm::vec3(0, -2.9f, 0)); // not yet
    camera.update();
    const glm::vec3 eye = camera.mPosition;
    EXPECT_FALSE(camera.mWatching);

    marble->setPosition(glm::vec3(0.5f, -8.0f, -1.0f));
    camera.update();
    EXPECT_TRUE(camera.mWatching);
    expectNear(camera.mPosition, eye);
    expectNear(camera.getForward(), glm::normalize(marble->getPosition() - eye));

    // Back at the spawn point: following again with the pitch it had.
    marble->setPosition(glm::vec3(0, 0, 0));
    camera.update();
    EXPECT_FALSE(camera.mWatching);
    EXPECT_FLOAT_EQ(camera.mPitch, 0.25f);
    expectNear(camera.mPosition, {0, 1.9896f, 3.8756f});
}

TEST_F(CameraTest, WithTheBuiltInSettingsTheCameraFollowsTheMarbleBelowTheFallDepth) {
    Camera camera;
    auto marble = std::make_shared<Player>();
    camera.setTarget(marble);
    camera.mFallDepth = -3.0f;
    // Far below the level the eye keeps its place behind and above the marble.
    for (const float y : {-2.9f, -8.0f, -50.0f}) {
        marble->setPosition(glm::vec3(0.5f, y, -1.0f));
        camera.update();
        EXPECT_FALSE(camera.mWatching) << y;
        EXPECT_FLOAT_EQ(camera.mPitch, 0.25f) << y;
        expectNear(camera.mPosition, glm::vec3(0.5f, y, -1.0f) + glm::vec3(0, 1.9896f, 3.8756f));
    }
    // Switched on during the fall (a settings reload): it stops and watches; off again, it
    // follows with the pitch it had.
    Config::system.cameraInWorld = true;
    camera.update();
    EXPECT_TRUE(camera.mWatching);
    Config::system.cameraInWorld = false;
    camera.update();
    EXPECT_FALSE(camera.mWatching);
    EXPECT_FLOAT_EQ(camera.mPitch, 0.25f);
    expectNear(camera.mPosition, glm::vec3(0.5f, -50.0f, -1.0f) + glm::vec3(0, 1.9896f, 3.8756f));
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

// The camera at the origin looking along -z in the default 1280 x 720 window: near 0.25, far 1000,
// the right edge of the view at x = 1.245 |z|.
class CullingTest : public CameraTest {
  protected:
    void SetUp() override {
        camera.mPosition = glm::vec3(0.0f);
        camera.mYaw = 0.0f;
        camera.mPitch = 0.0f;
    }
    // An object at `centre` whose model has bounding radius `radius` (none when negative).
    static std::shared_ptr<GameObject> sphere(const glm::vec3& centre, float radius,
                                              const glm::vec3& scale = glm::vec3(1.0f)) {
        auto object = std::make_shared<GameObject>();
        if (radius >= 0.0f) {
            auto model = std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{});
            model->mRadius = radius;
            object->mModel = model;
        }
        object->setLocalPosition(centre);
        object->mScale = scale;
        return object;
    }
    Camera camera;
};

struct CullCase {
    const char* what;
    glm::vec3 centre;
    float radius;
    glm::vec3 scale;
    bool visible;
};

TEST_F(CullingTest, ObjectsOutsideTheFrustumAreMarkedAndTheRestKept) {
    const CullCase cases[] = {
        {"in front", {0, 0, -10}, 1, glm::vec3(1), true},
        {"behind", {0, 0, 10}, 1, glm::vec3(1), false},
        {"beside", {100, 0, -10}, 1, glm::vec3(1), false},
        {"above", {0, 50, -10}, 1, glm::vec3(1), false},
        {"below", {0, -50, -10}, 1, glm::vec3(1), false},
        {"beyond the far plane", {0, 0, -1002}, 1, glm::vec3(1), false},
        {"straddling the right plane", {13, 0, -10}, 1, glm::vec3(1), true},
        {"just outside the right plane", {14.5f, 0, -10}, 1, glm::vec3(1), false},
        {"straddling the left plane", {-13, 0, -10}, 1, glm::vec3(1), true},
        {"enclosing the camera", {0, 0, 0.5f}, 1, glm::vec3(1), true},
        // Inside every side plane (they meet at the eye), but wholly behind the near plane.
        {"at the eye, smaller than the near distance", {0, 0, 0}, 0.2f, glm::vec3(1), false},
        // distance -1 plus radius 1 is 0: touching from outside counts as outside.
        {"touching the far plane from outside", {0, 0, -1001}, 1, glm::vec3(1), false},
        {"just inside the far plane", {0, 0, -1000.5f}, 1, glm::vec3(1), true},
        // Behind the eye by 2: only three times the model's radius reaches into the view.
        {"radius 1 behind", {0, 0, 2}, 1, glm::vec3(1), false},
        {"scaled by 3 on y", {0, 0, 2}, 1, {1, 3, 1}, true},
        {"scaled by -3 on y", {0, 0, 2}, 1, {1, -3, 1}, true},
        {"without a model, in front", {0, 0, -10}, -1, glm::vec3(1), true},
        {"without a model, behind", {0, 0, 10}, -1, glm::vec3(1), false},
    };
    std::vector<std::shared_ptr<GameObject>> objects;
    for (const CullCase& c : cases) {
        objects.push_back(sphere(c.centre, c.radius, c.scale));
        objects.back()->mInView = !c.visible; // every flag must be written
    }
    camera.cull(objects);
    ASSERT_EQ(camera.mPlanes.size(), 6u);
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->mInView, cases[i].visible) << cases[i].what;
        EXPECT_EQ(camera.isVisible(*objects[i]), cases[i].visible) << cases[i].what;
    }

    // Culling off: everything is drawn, and the planes still follow the camera.
    camera.mCulling = false;
    camera.mPosition = glm::vec3(0.0f, 0.0f, 50.0f);
    camera.cull(objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_TRUE(objects[i]->mInView) << cases[i].what;
    }
    ASSERT_EQ(camera.mPlanes.size(), 6u);
    EXPECT_FLOAT_EQ(camera.mPlanes[0].w, 50.0f - 0.25f); // near plane: -z > -(50 - 0.25)
}

TEST_F(CullingTest, TheSphereStandsWhereTheParentAndTheAnimationsPutTheObject) {
    // Each object's own position lies behind the camera; what is added to it brings it in front,
    // and the other way round.
    auto parent = std::make_shared<GameObject>();
    parent->setLocalPosition({0, 0, -20});
    auto child = sphere({0, 0, 10}, 1);
    child->setParent(parent);
    auto moved = sphere({0, 0, 10}, 1);
    moved->mPositionAnimation = std::make_shared<Animation>();
    moved->mPositionAnimation->mValue = glm::vec3(0, 0, -20);
    auto movedAway = sphere({0, 0, -10}, 1);
    movedAway->mPositionAnimation = std::make_shared<Animation>();
    movedAway->mPositionAnimation->mValue = glm::vec3(0, 0, 20);
    const std::vector<std::shared_ptr<GameObject>> objects{child, moved, movedAway};
    camera.cull(objects);
    EXPECT_TRUE(child->mInView) << "child of an object in front";
    EXPECT_TRUE(moved->mInView) << "animated into the view";
    EXPECT_FALSE(movedAway->mInView) << "animated out of the view";
}

TEST_F(CullingTest, PlanesFaceInwardsThroughTheEdgesOfTheNearRectangle) {
    camera.mPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    camera.mYaw = 0.7f;
    camera.mPitch = -0.3f;
    camera.buildFrustum();
    ASSERT_EQ(camera.mPlanes.size(), 6u);
    const glm::vec3 f = camera.getForward();
    const glm::vec3 u = camera.getUp();
    const glm::vec3 r = camera.getRight();
    const glm::vec3 c = camera.mPosition + f * 0.25f;
    const auto distance = [&](int plane, const glm::vec3& p) {
        return glm::dot(glm::vec3(camera.mPlanes[size_t(plane)]), p) +
               camera.mPlanes[size_t(plane)].w;
    };
    // Near, far, right, left, top, bottom: each passes through its point and has the view's
    // centre line on its inner side.
    const glm::vec3 on[6] = {c,
                             camera.mPosition + f * 1000.0f,
                             c + r * camera.mNearHalfWidth,
                             c - r * camera.mNearHalfWidth,
                             c + u * camera.mNearHalfHeight,
                             c - u * camera.mNearHalfHeight};
    for (int plane = 0; plane < 6; ++plane) {
        EXPECT_NEAR(glm::length(glm::vec3(camera.mPlanes[size_t(plane)])), 1.0f, 1e-5f) << plane;
        EXPECT_NEAR(distance(plane, on[plane]), 0.0f, 1e-3f) << plane;
        EXPECT_GT(distance(plane, camera.mPosition + f * 10.0f), 0.0f) << plane;
    }
    // The eye lies on the four side planes.
    for (int plane = 2; plane < 6; ++plane) {
        EXPECT_NEAR(distance(plane, camera.mPosition), 0.0f, 1e-5f) << plane;
    }
}

TEST_F(CullingTest, F8TogglesCullingAndReportsItOnTheOverlayWhileHelpIsShown) {
    TextRenderer& overlay = TextRenderer::instance();
    overlay.mTexts.clear();
    camera.toggleCulling();
    EXPECT_FALSE(camera.mCulling);
    EXPECT_EQ(overlay.mTexts.count("debug"), 0u);
    overlay.mHelpVisible = true;
    camera.toggleCulling();
    EXPECT_TRUE(camera.mCulling);
    EXPECT_EQ(overlay.mTexts.at("debug").text, "View frustum culling on");
    EXPECT_EQ(console.out(), "View frustum culling off\nView frustum culling on\n");
    overlay.mHelpVisible = false;
    overlay.mTexts.clear();
}

} // namespace
