/*
 * Works out where a level object stands, how it is turned and scaled, keeps its rigid body in step
 * and draws it. An update advances the animations first, then reads the world position and
 * rotation through the parent chain and hands them to the body. The body leads only while nothing
 * drives the position: getPosition then reports the body's origin, whereas a parent or a position
 * animation makes the body follow. Drawing takes its pose from the body whenever there is one, so
 * a stored position or rotation that has not reached the body does not show.
 */
#include "scene/GameObject.h"

#include "config/Config.h"
#include "gl/Shader.h"
#include "scene/Animation.h"
#include "scene/ExplicitAnimation.h"
#include "scene/Model.h"
#include "scene/PhysicsObject.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace {

// Degrees to radians in double precision, rounded to float once: 90 degrees give 1.5707963.
constexpr double kDegreesToRadians = 0.017453292;

// Skips names the program lacks (the lookup already reported them).
void setUniform(const Shader& shader, const char* name, const glm::vec3& value) {
    // The glUniform calls write to the program in use, not to the one queried here, so the same
    // shader must be bound already.
    const GLint location = shader.getUniformLocation(name);
    if (location != -1) {
        glUniform3fv(location, 1, glm::value_ptr(value));
    }
}

void setUniform(const Shader& shader, const char* name, float value) {
    const GLint location = shader.getUniformLocation(name);
    if (location != -1) {
        glUniform1f(location, value);
    }
}

void setUniform(const Shader& shader, const char* name, const glm::mat4& value) {
    const GLint location = shader.getUniformLocation(name);
    if (location != -1) {
        glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
    }
}

} // namespace

GameObject::~GameObject() = default;

// The displacements must advance before the body is moved, and the rotation before it is turned,
// because getPosition and getRotation add the current mValue of each animation.
void GameObject::update(float seconds, const glm::vec3& playerPosition) {
    if (mPositionAnimation) {
        mPositionAnimation->update(seconds);
    }
    if (mPosPosAnimation) {
        mPosPosAnimation->updateFromPosition(playerPosition);
    }
    // A box body sits at the middle of the box rather than at the model's origin: position (5, 0,
    // 0) with a box centre of (0, 1, 0) puts the body at (5, 1, 0).
    if (mPhysicsObject && positionDriven()) {
        moveBody(getPosition() + boxCenter());
    }
    if (mRotationAnimation) {
        mRotationAnimation->update(seconds);
    }
    // A position animation alone does not pass this test, so such a body keeps the rotation it
    // has.
    if (mPhysicsObject && (mParent || mRotationAnimation)) {
        turnBody(getRotation());
    }
    if (mScaleAnimation) {
        mScaleAnimation->update(seconds);
    }
}

unsigned GameObject::render(const std::shared_ptr<Shader>& shader) {
    if (!mModel || !shader) {
        return 0;
    }
    setUniform(*shader, "modelMatrix", getModelMatrix());
    if (mAmbientSet) {
        setUniform(*shader, "material.ambient", mAmbient);
    }
    if (mDiffuseSet) {
        setUniform(*shader, "material.diffuse", mDiffuse);
    }
    if (mSpecularSet) {
        setUniform(*shader, "material.specular", mSpecular);
    }
    if (mShininessSet) {
        setUniform(*shader, "material.shininess", mShininess);
    }
    // The uniform is written for opaque objects too, because the program keeps the value of the
    // object drawn before. With transparency switched off in the configuration, an alpha of 0.5 is
    // drawn as 1 in a single pass. Each flag given to draw is true where the object has no
    // override of its own.
    if (mAlpha >= 1.0f || !Config::system.transparency) {
        setUniform(*shader, "alpha", 1.0f);
        return mModel->draw(shader, !mAmbientSet, !mDiffuseSet, !mSpecularSet, !mShininessSet);
    }
    setUniform(*shader, "alpha", mAlpha);
    // Inner side first, so the outer side blends over it.
    glCullFace(GL_FRONT);
    const unsigned inner =
        mModel->draw(shader, !mAmbientSet, !mDiffuseSet, !mSpecularSet, !mShininessSet);
    // Back faces are culled again for the second pass, and this state stays set for whatever is
    // drawn next.
    glCullFace(GL_BACK);
    const unsigned outer =
        mModel->draw(shader, !mAmbientSet, !mDiffuseSet, !mSpecularSet, !mShininessSet);
    return inner + outer;
}

std::shared_ptr<Model> GameObject::getModel() {
    return mModel;
}

void GameObject::setModel(std::shared_ptr<Model> model) {
    mModel = std::move(model);
}

std::shared_ptr<GameObject> GameObject::getParent() {
    return mParent;
}

void GameObject::setParent(std::shared_ptr<GameObject> parent) {
    mParent = std::move(parent);
}

// A result of 65 means more than 64 ancestors or a parent loop, without telling which.
int GameObject::parentDepth() const {
    int depth = 0;
    for (const GameObject* o = mParent.get(); o && depth <= kMaxParentDepth; o = o->mParent.get()) {
        ++depth;
    }
    return depth;
}

// Starts with this object itself, so count is at least 1 and callers may index count - 1. The
// limit is tested before each write, so the last slot filled is 64 in an array of 65.
GameObject::Chain GameObject::chain() {
    Chain result;
    for (GameObject* o = this; o && result.count <= kMaxParentDepth; o = o->mParent.get()) {
        result.objects[result.count++] = o;
    }
    return result;
}

glm::mat4 GameObject::getModelMatrix() {
    glm::vec3 origin;
    glm::quat rotation;
    if (!readBodyPose(origin, rotation)) {
        origin = getPosition();
        rotation = getRotation();
    }
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), origin) * glm::mat4_cast(rotation);
    matrix = glm::scale(matrix, getScale());
    // Vertices meet this shift before scale and rotation, so the box turns about its own middle.
    // It also undoes the centre added to the body's origin: with centre (0, 1, 0), an unrotated
    // body at (5, 1, 0) and scale 1, the vertex (0, 0, 0) lands on (5, 0, 0).
    if (mCollision == "box") {
        matrix = glm::translate(matrix, -boxCenter());
    }
    return matrix;
}

// The chain is walked from the top down, without recursion, so that a query costs one pass over
// a bounded number of ancestors; the sums are taken in the same order as always.
glm::vec3 GameObject::getPosition() {
    // Local positions (1, 0, 0), (0, 2, 0) and (0, 0, 3) from the top down, without animations or
    // bodies, add up to (1, 2, 3).
    const Chain objects = chain();
    glm::vec3 position = objects.objects[objects.count - 1]->positionBelow(nullptr);
    for (int i = objects.count - 2; i >= 0; --i) {
        position = objects.objects[i]->positionBelow(&position);
    }
    return position;
}

glm::vec3 GameObject::positionBelow(const glm::vec3* parentPosition) {
    // A driven object must not read its body here: update places the body at getPosition plus the
    // box centre, so reading it back would add the centre again on every update.
    if (mPhysicsObject && !positionDriven()) {
        glm::vec3 origin;
        glm::quat rotation;
        if (readBodyPose(origin, rotation)) {
            return origin;
        }
    }
    glm::vec3 position = mPosition;
    if (parentPosition) {
        position += *parentPosition;
    }
    if (mPositionAnimation) {
        position += mPositionAnimation->mValue;
    }
    if (mPosPosAnimation) {
        position += mPosPosAnimation->mValue;
    }
    return position;
}

void GameObject::setPosition(float x, float y, float z) {
    setPosition(glm::vec3(x, y, z));
}

// With a parent or a position animation the body stays at this place only until the next update,
// which moves it to the full world position.
void GameObject::setPosition(const glm::vec3& position) {
    mPosition = position;
    if (mPhysicsObject) {
        moveBody(position + boxCenter());
    }
}

// Writing through this reference changes the stored position without moving the body.
glm::vec3& GameObject::getLocalPosition() {
    return mPosition;
}

void GameObject::setLocalPosition(const glm::vec3& position) {
    mPosition = position;
}

glm::quat GameObject::getRotation() {
    const Chain objects = chain();
    glm::quat rotation = objects.objects[objects.count - 1]->rotationBelow(nullptr);
    for (int i = objects.count - 2; i >= 0; --i) {
        rotation = objects.objects[i]->rotationBelow(&rotation);
    }
    return rotation;
}

glm::quat GameObject::rotationBelow(const glm::quat* parentRotation) {
    glm::quat rotation(mRotation);
    if (parentRotation) {
        // Quaternion products do not commute, so the order own, parent, animation is part of the
        // result and must stay the same at every level of the chain.
        rotation = rotation * *parentRotation;
    }
    if (mRotationAnimation) {
        rotation = rotation * glm::quat(mRotationAnimation->mValue);
    }
    return rotation;
}

void GameObject::setRotation(float x, float y, float z) {
    setRotation(glm::vec3(x, y, z));
}

void GameObject::setRotation(const glm::vec3& angles) {
    mRotation = angles;
    if (mPhysicsObject) {
        turnBody(glm::quat(angles));
    }
}

void GameObject::setRotationDegrees(float x, float y, float z) {
    setRotationDegrees(glm::vec3(x, y, z));
}

void GameObject::setRotationDegrees(const glm::vec3& degrees) {
    mRotation = glm::vec3(glm::dvec3(degrees) * kDegreesToRadians);
}

glm::vec3& GameObject::getLocalRotation() {
    return mRotation;
}

void GameObject::setLocalRotation(const glm::vec3& angles) {
    mRotation = angles;
}

glm::vec3 GameObject::getScale() {
    // The animated value is a sum, not a factor: scale (1, 1, 1) with value (0.5, 0, 0) gives
    // (1.5, 1, 1). The parent's scale is not inherited.
    if (mScaleAnimation) {
        return mScale + mScaleAnimation->mValue;
    }
    return mScale;
}

void GameObject::setScale(float x, float y, float z) {
    setScale(glm::vec3(x, y, z));
}

void GameObject::setScale(const glm::vec3& scale) {
    mScale = scale;
}

glm::vec3& GameObject::getLocalScale() {
    return mScale;
}

void GameObject::setLocalScale(const glm::vec3& scale) {
    mScale = scale;
}

void GameObject::setPositionAnimation(std::shared_ptr<Animation> animation) {
    mPositionAnimation = std::move(animation);
}

void GameObject::setRotationAnimation(std::shared_ptr<Animation> animation) {
    mRotationAnimation = std::move(animation);
}

void GameObject::setScaleAnimation(std::shared_ptr<Animation> animation) {
    mScaleAnimation = std::move(animation);
}

void GameObject::setPosPosAnimation(std::shared_ptr<ExplicitAnimation> animation) {
    mPosPosAnimation = std::move(animation);
}

void GameObject::setPhysicsObject(std::shared_ptr<PhysicsObject> physicsObject) {
    mPhysicsObject = std::move(physicsObject);
}

bool GameObject::positionDriven() const {
    return mParent || mPositionAnimation || mPosPosAnimation;
}

// The centre comes from the model, so a box body placed before the model is set is placed without
// it.
glm::vec3 GameObject::boxCenter() const {
    if (mCollision == "box" && mModel) {
        return mModel->mCenter;
    }
    return glm::vec3(0.0f);
}

// The rigid body belongs to the physics layer; these are the object's only ways to touch it.
bool GameObject::readBodyPose(glm::vec3& origin, glm::quat& rotation) const {
    // Without a body both outputs stay untouched, and the caller has to fill them itself, as
    // getModelMatrix does.
    if (!mPhysicsObject) {
        return false;
    }
    origin = mPhysicsObject->getOrigin();
    rotation = mPhysicsObject->getRotation();
    return true;
}

// Neither this method nor turnBody tests for a body; callers check mPhysicsObject first.
void GameObject::moveBody(const glm::vec3& origin) {
    mPhysicsObject->setPosition(origin.x, origin.y, origin.z);
}

void GameObject::turnBody(const glm::quat& rotation) {
    mPhysicsObject->setRotation(rotation);
}
