/*
 * Checks that a game object and its rigid body agree on the pose in both directions. Setters and
 * update push a pose into the body, while the position and model matrix of an object with a body
 * can be read back from it. Box bodies sit at the centre of the bounding box, so an offset is
 * added on the way in and taken out again when drawing. Each test prepares its object first and
 * then hands it to the physics world, which creates the body.
 */
#include "physics/PhysicsWorld.h"
#include "scene/Animation.h"
#include "scene/GameObject.h"
#include "scene/PhysicsObject.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The w of 1 makes the matrix's translation count.
glm::vec3 transformPoint(const glm::mat4& matrix, const glm::vec3& point) {
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// A two-keyframe loop from (0, 0, 0) to `to` over one second.
std::shared_ptr<Animation> loopTo(const glm::vec3& to) {
    auto animation = std::make_shared<Animation>();
    animation->addKeyframe(std::make_shared<Keyframe>());
    auto second = std::make_shared<Keyframe>();
    second->mValue = to;
    animation->addKeyframe(second);
    return animation;
}

// Objects whose rigid bodies the physics world made; the pose hand-offs go through them.
class GameObjectBodyTest : public GlTest {
  protected:
    // The base set-up has to be called by hand because this override replaces it; the world is
    // initialised before a test adds bodies.
    void SetUp() override {
        GlTest::SetUp();
        world.init();
    }

    std::shared_ptr<GameObject> platform(const std::string& collision, const glm::vec3& position) {
        auto object = std::make_shared<GameObject>();
        // Bounding box centred at (0, 1, 0).
        object->setModel(testmodels::box({-1, 0, -1}, {1, 2, 1}));
        object->mCollision = collision;
        object->setPosition(position);
        return object;
    }

    TempWorkdir dir;
    PhysicsWorld world;
};

} // namespace

TEST_F(GameObjectBodyTest, BoxBodyStandsOnTheCentreAndDrawsLikeAPlainObject) {
    auto box = platform("box", {4, 0, 0});
    world.addBox(box);
    ASSERT_NE(box->getPhysicsObject(), nullptr);
    expectNear(box->getPhysicsObject()->getOrigin(), {4, 1, 0});
    expectNear(box->getPosition(), {4, 1, 0}); // the body's origin

    // The plain object has no collision kind, because a "box" without a body is drawn with its
    // centre at the position instead.
    auto plain = platform("", {4, 0, 0});
    for (const glm::vec3& corner : {glm::vec3(-1, 0, -1), glm::vec3(1, 2, 1)}) {
        expectNear(transformPoint(box->getModelMatrix(), corner),
                   transformPoint(plain->getModelMatrix(), corner));
    }

    // Moving it later keeps the centre offset.
    box->setPosition(0, 3, 0);
    expectNear(box->getPhysicsObject()->getOrigin(), {0, 4, 0});
    expectNear(transformPoint(box->getModelMatrix(), {0, 0, 0}), {0, 3, 0});
}

TEST_F(GameObjectBodyTest, AnimatedKinematicBodyFollowsEachUpdate) {
    auto lift = platform("box", {2, 0, 0});
    lift->setPositionAnimation(loopTo({0, 4, 0}));
    lift->setRotationAnimation(loopTo({0, glm::half_pi<float>(), 0}));
    world.addBox(lift);

    lift->update(0.5f, glm::vec3(0.0f));
    expectNear(lift->getPosition(), {2, 2, 0}); // driven: computed, not read from the body
    // Half of the loop lifts the object by 2, and the box centre adds 1 more. The turn is about y,
    // on which the centre lies, so it does not shift the body.
    expectNear(lift->getPhysicsObject()->getOrigin(), {2, 3, 0});
    const glm::quat turned = lift->getPhysicsObject()->getRotation();
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(turned, lift->getRotation())), 1.0f, 1e-5f);
    // Drawn from the body's pose: the box's centre at the body's origin.
    expectNear(transformPoint(lift->getModelMatrix(), {0, 1, 0}), {2, 3, 0});
}

TEST_F(GameObjectBodyTest, ChildBodyFollowsItsParent) {
    auto parent = std::make_shared<GameObject>();
    parent->setPosition(0, 5, 0);
    parent->setRotation(0, glm::half_pi<float>(), 0);
    auto child = platform("sphere", {1, 0, 0});
    child->setParent(parent);
    world.addSphere(child);

    // Only the child is updated after the move, so its update must fetch the parent's new pose
    // itself.
    parent->setPosition(0, 6, 0);
    child->update(1.0f / 60.0f, glm::vec3(0.0f));
    // The parent's quarter turn does not swing the offset, which would give (0, 6, -1), and a
    // sphere body gets no centre offset, which would give y = 7.
    expectNear(child->getPhysicsObject()->getOrigin(), {1, 6, 0});
    EXPECT_NEAR(std::abs(glm::dot(child->getPhysicsObject()->getRotation(), parent->getRotation())),
                1.0f, 1e-5f);
}

// The two setters differ: the one in degrees changes only the stored angles, while setRotation
// also writes the body's rotation.
TEST_F(GameObjectBodyTest, RotationInDegreesLeavesTheBodyAlone) {
    auto box = platform("box", {0, 0, 0});
    world.addBox(box);
    box->setRotationDegrees(90, 0, 0);
    EXPECT_EQ(box->getLocalRotation(), glm::vec3(1.5707963f, 0, 0));
    // glm::quat takes w first, so this is the identity.
    EXPECT_EQ(box->getPhysicsObject()->getRotation(), glm::quat(1, 0, 0, 0));

    box->setRotation(glm::vec3(1.5707963f, 0, 0));
    EXPECT_NEAR(std::abs(glm::dot(box->getPhysicsObject()->getRotation(),
                                  glm::quat(glm::vec3(1.5707963f, 0, 0)))),
                1.0f, 1e-6f);
}
