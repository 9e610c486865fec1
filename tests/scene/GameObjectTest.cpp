/*
 * Checks how a game object without a physics body combines its own values, its animations and its
 * parents into a position, rotation, scale and model matrix. Displacements and scales from
 * animations are added to the stored values, which stay unchanged, while rotations are multiplied,
 * so their order matters. Parents contribute through a walk up the chain that stops after a fixed
 * number of ancestors. Most tests use animations with a preset value, so the combining can be
 * checked apart from the timing.
 */
#include "scene/GameObject.h"
#include "config/Config.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <vector>

namespace {

// Compares each component on its own, so a failure names the axis; the tolerance covers the
// rounding of sines and cosines.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An animation that holds `value` until updated (no keyframes are needed to read it).
std::shared_ptr<Animation> fixedValue(const glm::vec3& value) {
    auto animation = std::make_shared<Animation>();
    animation->mValue = value;
    return animation;
}

// A model without meshes whose bounding box is centred at `center`.
std::shared_ptr<Model> modelCenteredAt(const glm::vec3& center) {
    auto model = std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{});
    model->mCenter = center;
    return model;
}

glm::vec3 transformPoint(const glm::mat4& matrix, const glm::vec3& point) {
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// A quarter turn in radians.
const float kQuarter = glm::half_pi<float>();

} // namespace

TEST(GameObjectTest, StartsWithTheDocumentedValues) {
    GameObject object;
    EXPECT_EQ(object.mScale, glm::vec3(1.0f));
    EXPECT_EQ(object.mAmbient, glm::vec3(1.0f));
    EXPECT_EQ(object.mShininess, 32.0f);
    EXPECT_EQ(object.mRestitution, 0.2f);
    EXPECT_TRUE(object.mConvexReduce);
    EXPECT_TRUE(object.mInView);
    EXPECT_EQ(object.mAlpha, 1.0f);
    EXPECT_EQ(object.getPosition(), glm::vec3(0.0f));
    EXPECT_EQ(object.getModelMatrix(), glm::mat4(1.0f));
}

// The offset is added unturned: (0, 5, 0) + (1, 0, 0) is (1, 5, 0), where a full parent transform
// would give (0, 5, -1). Only the child's own geometry turns, so its point (1, 0, 0) lands at (1,
// 5, 0) + (0, 0, -1).
TEST(GameObjectTest, ParentRotationTurnsTheChildButNotItsOffset) {
    auto parent = std::make_shared<GameObject>();
    parent->setPosition(0, 5, 0);
    parent->setRotation(0, kQuarter, 0);
    auto child = std::make_shared<GameObject>();
    child->setParent(parent);
    child->setPosition(1, 0, 0);

    expectNear(child->getPosition(), {1, 5, 0});
    // The child's own rotation is none, so it faces where the parent faces.
    expectNear(child->getRotation() * glm::vec3(1, 0, 0), {0, 0, -1});
    expectNear(transformPoint(child->getModelMatrix(), {1, 0, 0}), {1, 5, -1});
}

TEST(GameObjectTest, PositionsAddUpAlongTheParentChain) {
    auto root = std::make_shared<GameObject>();
    root->setPosition(10, 0, 0);
    // The root's animated displacement is inherited too: z is 3 from here plus 1 from the leaf.
    root->setPositionAnimation(fixedValue({0, 0, 3}));
    auto middle = std::make_shared<GameObject>();
    middle->setParent(root);
    middle->setPosition(0, 2, 0);
    auto leaf = std::make_shared<GameObject>();
    leaf->setParent(middle);
    leaf->setPosition(1, 1, 1);
    expectNear(leaf->getPosition(), {11, 3, 4});
}

// Chains the level loader would refuse, made by code: a position or rotation query follows the
// nearest ancestors only, and finishes even in a loop.
TEST(GameObjectTest, QueriesFollowABoundedNumberOfAncestors) {
    std::vector<std::shared_ptr<GameObject>> chain;
    for (int i = 0; i < 1000; ++i) {
        auto object = std::make_shared<GameObject>();
        object->setPosition(1, 0, 0);
        object->setRotation(0, 0.01f, 0);
        if (!chain.empty()) {
            object->setParent(chain.back());
        }
        chain.push_back(object);
    }
    // The object itself counts along with its ancestors, so kMaxParentDepth + 1 positions of (1,
    // 0, 0) are summed.
    const float followed = GameObject::kMaxParentDepth + 1;
    // For a longer chain the depth stops one above the limit, which tells "too deep" from "exactly
    // at the limit".
    EXPECT_EQ(chain.back()->parentDepth(), GameObject::kMaxParentDepth + 1);
    EXPECT_EQ(chain.back()->getPosition(), glm::vec3(followed, 0, 0));
    // All turns share the y axis, so the angles simply add up: 65 * 0.01 = 0.65 radians.
    EXPECT_NEAR(glm::angle(chain.back()->getRotation()), 0.01f * followed, 1e-4f);
    // The same chain through the whole of its first 65 objects.
    EXPECT_EQ(chain[64]->getPosition(), glm::vec3(followed, 0, 0));
    EXPECT_EQ(chain[10]->getPosition(), glm::vec3(11, 0, 0));
    while (!chain.empty()) {
        chain.pop_back(); // from the leaf up: each release frees one object
    }

    auto a = std::make_shared<GameObject>();
    auto b = std::make_shared<GameObject>();
    a->setPosition(1, 0, 0);
    b->setPosition(0, 1, 0);
    a->setParent(b);
    b->setParent(a);
    // The walk visits 65 objects, starting with a and alternating: 33 times a and 32 times b.
    EXPECT_EQ(a->getPosition(), glm::vec3(33, 32, 0));
    EXPECT_TRUE(std::isfinite(glm::angle(b->getRotation())));
    // Breaks the ring, so that the two objects no longer refer to each other.
    a->setParent(nullptr);
}

// Both displacement animations count at once: (1, 1, 1) + (0, 2, 0) + (0, 0, -4) is (1, 3, -3).
// The local position leaves them out.
TEST(GameObjectTest, AnimatedDisplacementsAddToThePosition) {
    GameObject object;
    object.setPosition(1, 1, 1);
    object.setPositionAnimation(fixedValue({0, 2, 0}));
    expectNear(object.getPosition(), {1, 3, 1});

    auto gate = std::make_shared<ExplicitAnimation>();
    gate->mValue = {0, 0, -4};
    object.setPosPosAnimation(gate);
    expectNear(object.getPosition(), {1, 3, -3});
    EXPECT_EQ(object.getLocalPosition(), glm::vec3(1, 1, 1));
}

TEST(GameObjectTest, RotationAppliesOwnAnglesAfterTheAnimation) {
    // Own rotation a quarter turn about x, animated a quarter turn about y: the animation acts
    // first on a vector, then the object's own rotation.
    GameObject object;
    object.setRotation(kQuarter, 0, 0);
    object.setRotationAnimation(fixedValue({0, kQuarter, 0}));
    // The turn about y takes +x to -z, then the turn about x takes -z to +y. In the other order
    // the result would be (0, 0, -1).
    expectNear(object.getRotation() * glm::vec3(1, 0, 0), {0, 1, 0});
}

// Swapping the order would show: y first leaves (0, 1, 0) alone, and x then gives (0, 0, 1).
TEST(GameObjectTest, EulerAnglesTurnXFirst) {
    GameObject object;
    object.setRotation(kQuarter, kQuarter, 0);
    // Rz * Ry * Rx: x turns (0, 1, 0) to (0, 0, 1), then y turns that to (1, 0, 0).
    expectNear(object.getRotation() * glm::vec3(0, 1, 0), {1, 0, 0});
}

// Covers both overloads, three numbers and a vector; the getter returns radians.
TEST(GameObjectTest, RotationDegreesAreStoredInRadians) {
    GameObject object;
    object.setRotationDegrees(90, 0, 0);
    EXPECT_EQ(object.getLocalRotation(), glm::vec3(1.5707963f, 0, 0));
    object.setRotationDegrees(glm::vec3(0, 180, -45));
    expectNear(object.getLocalRotation(), {0, glm::pi<float>(), -glm::quarter_pi<float>()});
}

// The sum is per axis, 1 + 0.5 on x, and the model matrix uses it: x = 2 is drawn at 2 * 1.5 = 3.
TEST(GameObjectTest, ScaleAnimationAddsToTheScale) {
    GameObject object;
    object.setScaleAnimation(fixedValue({0.5f, 0, 0}));
    EXPECT_EQ(object.getScale(), glm::vec3(1.5f, 1, 1));
    EXPECT_EQ(object.getLocalScale(), glm::vec3(1, 1, 1));
    expectNear(transformPoint(object.getModelMatrix(), {2, 2, 2}), {3, 2, 2});
}

// For "box" the centre is subtracted before scaling, then the position is added: (1, 2, 0) - (0,
// 1, 0) is (1, 1, 0), times (2, 3, 1) is (2, 3, 0), plus (4, 0, 0) is (6, 3, 0). Other kinds keep
// the model's origin at the position, so the sphere's centre stays 1 above it.
TEST(GameObjectTest, BoxObjectsDrawTheirBoundingBoxCentreAtThePosition) {
    struct Case {
        const char* collision;
        glm::vec3 scale;
        glm::vec3 modelPoint;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"box", {1, 1, 1}, {0, 1, 0}, {4, 0, 0}}, {"box", {2, 3, 1}, {0, 1, 0}, {4, 0, 0}},
        {"box", {2, 3, 1}, {1, 2, 0}, {6, 3, 0}}, {"sphere", {1, 1, 1}, {0, 1, 0}, {4, 1, 0}},
        {"", {1, 1, 1}, {0, 0, 0}, {4, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.collision) + " " + std::to_string(c.modelPoint.x));
        GameObject object;
        object.setModel(modelCenteredAt({0, 1, 0}));
        object.mCollision = c.collision;
        object.setScale(c.scale);
        object.setPosition(4, 0, 0);
        expectNear(transformPoint(object.getModelMatrix(), c.modelPoint), c.expected);
    }
}

TEST(GameObjectTest, UpdateAdvancesEveryAnimationOnce) {
    // Starts at a default keyframe of zero, so half a second into the loop the value is half of
    // `to`.
    auto makeLoop = [](const glm::vec3& to) {
        auto animation = std::make_shared<Animation>();
        auto first = std::make_shared<Keyframe>();
        auto second = std::make_shared<Keyframe>();
        second->mValue = to;
        animation->addKeyframe(first);
        animation->addKeyframe(second);
        return animation;
    };
    auto gate = std::make_shared<ExplicitAnimation>();
    gate->addKeyframe(std::make_shared<Keyframe>());
    auto raised = std::make_shared<Keyframe>();
    raised->mValue = {0, 0, 8};
    gate->addKeyframe(raised);
    gate->mMax = {10, 0, 0};
    gate->mMin = {0, 0, 0};
    // Called once both keyframes and both limits are in place.
    gate->setSegment();

    GameObject object;
    object.setPositionAnimation(makeLoop({0, 4, 0}));
    object.setRotationAnimation(makeLoop({0, kQuarter, 0}));
    object.setScaleAnimation(makeLoop({2, 0, 0}));
    object.setPosPosAnimation(gate);
    // The passed position is halfway between the gate's limits on x, 0 and 10.
    object.update(0.5f, {5, 0, 0});

    // y is half of the loop's 4, and z is half of the gate's 8. Both animations feed the same
    // position.
    expectNear(object.getPosition(), {0, 2, 4});
    expectNear(object.getScale(), {2, 1, 1});
    expectNear(object.getRotation() * glm::vec3(1, 0, 0),
               glm::quat(glm::vec3(0, kQuarter / 2, 0)) * glm::vec3(1, 0, 0));
}

// The missing model decides the result: no triangles are counted even with a null shader and a
// half-transparent alpha.
TEST(GameObjectTest, WithoutModelNothingIsDrawn) {
    GameObject object;
    object.mAlpha = 0.5f;
    EXPECT_EQ(object.render(nullptr), 0u);
}
