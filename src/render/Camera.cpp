/*
 * Turns a position, yaw and pitch into view and projection matrices, and uses the same values for
 * picking and for culling against the view frustum. With a target, update places the eye behind
 * and above the marble; without one, move and look steer it freely and pick can select an object.
 * setProjection stores the window size and near-plane half sizes that castRay and buildFrustum
 * rely on, so the constructor runs it first. A selection is shown by overwriting the object's
 * material, which deselect puts back.
 */
#include "render/Camera.h"

#include "config/Config.h"
#include "game/Player.h"
#include "physics/PhysicsWorld.h"
#include "render/TextRenderer.h"
#include "scene/GameObject.h"
#include "scene/Model.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

Camera::Camera() {
    setProjection(Config::system.width, Config::system.height);
}

glm::mat4 Camera::setProjection(int width, int height) {
    // A size of 0, as a minimised window can report, keeps the last projection; the aspect could
    // not be formed from it.
    if (width <= 0 || height <= 0) {
        return mProjection;
    }
    mWidth = static_cast<float>(width);
    mHeight = static_cast<float>(height);
    mAspect = mWidth / mHeight;
    // Degrees to radians, for the vertical angle glm::perspective expects: 60 becomes about 1.047.
    mFov = Config::system.fov * 0.017453292f;
    mProjection =
        glm::perspective(mFov, mAspect, Config::system.nearPlane, Config::system.farPlane);
    // Half the near plane's size in world units: a 90 degree angle and a near plane at 0.1 give
    // tan(45 degrees) * 0.1 = 0.1, and at 16:9 a half width of about 0.178.
    mNearHalfHeight = std::tan(mFov * 0.5f) * Config::system.nearPlane;
    mNearHalfWidth = mNearHalfHeight * mAspect;
    return mProjection;
}

// Rotates from world to eye: yaw about y acts first, then pitch about x. A positive pitch looks
// down, a positive yaw to the right.
glm::mat4 Camera::getRotation() const {
    return glm::rotate(glm::rotate(glm::mat4(1.0f), mPitch, glm::vec3(1.0f, 0.0f, 0.0f)), mYaw,
                       glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::mat4 Camera::getView() const {
    return getRotation() * glm::inverse(glm::translate(glm::mat4(1.0f), mPosition));
}

// The inverse carries the eye's -z axis back into the world: (0, 0, -1) with both angles 0, (1, 0,
// 0) at a yaw of 90 degrees.
glm::vec3 Camera::getForward() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f));
}

glm::vec3 Camera::getUp() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
}

glm::vec3 Camera::getRight() const {
    return glm::vec3(glm::inverse(getRotation()) * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

void Camera::move(float x, float y, float z, float dt) {
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        return;
    }
    glm::vec3 v = getForward() * z + getRight() * x + getUp() * y;
    // Diagonal input (1 and 1 give a length of 1.41) is cut to 1 so that it is no faster than a
    // single direction; smaller input keeps its size.
    if (glm::length(v) > 1.0f) {
        v = glm::normalize(v);
    }
    mPosition += v * mSpeed * dt;
}

namespace {

// The nearest static or animated body hit on the way from `from` to `to`: the fraction of the way
// (1 without a hit) and the hit point. Loose bodies (crates, the marble) and bodies without a
// contact response (jewels) are passed through.
class SolidRay : public btCollisionWorld::ClosestRayResultCallback {
  public:
    SolidRay(const btVector3& from, const btVector3& to)
        : btCollisionWorld::ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // PhysicsWorld makes bodies of mass 0 kinematic and takes the contact response from jewels
        // and power-ups, so these two flags tell walls and floors from the rest.
        if (object == nullptr || !object->isStaticOrKinematicObject() ||
            !object->hasContactResponse()) {
            return false;
        }
        return btCollisionWorld::ClosestRayResultCallback::needsCollision(proxy);
    }
};

glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}

} // namespace

void Camera::update(const PhysicsWorld* world) {
    if (!mTarget) {
        return;
    }
    const glm::vec3 p = mTarget->getPosition();
    const bool inWorld = Config::system.cameraInWorld;
    if (inWorld && p.y < mFallDepth) {
        // Fallen off: stay and look at the marble on its way down.
        if (!mWatching) {
            mWatching = true;
            // Saved once, at the start of the fall, because the angles below overwrite mPitch;
            // stopWatching restores it.
            mFollowPitch = mPitch;
        }
        const glm::vec3 to = p - mPosition;
        const float length = glm::length(to);
        // With the marble at the eye there is no direction to look in, so the last angles stay.
        if (length > 1e-4f) {
            const glm::vec3 d = to / length;
            // Undoes getForward, whose y is -sin(pitch): a marble straight below has d.y = -1 and
            // gives a pitch of +90 degrees. The clamp keeps a rounded value just past 1 from
            // turning asin into NaN.
            mPitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f));
            mYaw = std::atan2(d.x, -d.z);
        }
        return;
    }
    // Has to come before mPitch is used below, which after a fall still holds the watching angle.
    stopWatching();
    if (inWorld) {
        mDistance = std::clamp(mDistance, kMinDistance, kMaxDistance);
    }
    const glm::vec3 front = mTarget->getFront();
    // The level share of the distance; the height takes the sine. A distance of 4 at a pitch of 30
    // degrees puts the eye 3.46 behind the marble and 2 + 1 = 3 above it.
    const float k = std::cos(mPitch) * mDistance;
    mPosition.x = p.x - front.x * k;
    mPosition.z = p.z - front.z * k;
    // One unit above the marble's centre line.
    mPosition.y = p.y + std::sin(mPitch) * mDistance + 1.0f;
    mYaw = -mTarget->mYaw;
    if (inWorld && world != nullptr && world->getWorld() != nullptr) {
        keepInWorld(p, *world->getWorld());
    }
}

void Camera::stopWatching() {
    if (mWatching) {
        mWatching = false;
        mPitch = mFollowPitch;
    }
}

void Camera::keepInWorld(const glm::vec3& marble, btCollisionWorld& world) {
    // Pulled in along the line to the marble, in front of what stands in between.
    const glm::vec3 line = mPosition - marble;
    const float length = glm::length(line);
    if (length > 1e-4f) {
        // Cast from the marble outwards, so the nearest hit is the obstacle closest to the marble
        // and nothing solid is left between it and the eye.
        const btVector3 from(marble.x, marble.y, marble.z);
        const btVector3 to(mPosition.x, mPosition.y, mPosition.z);
        SolidRay between(from, to);
        world.rayTest(from, to, between);
        if (between.hasHit()) {
            // With a length of 5 and a hit at 0.6 the wall is 3 away, and the eye stops at 3 -
            // kClearance. The lower limit of 0 keeps a very close wall from pushing the eye
            // through to the marble's other side.
            const float reach = std::max(0.0f, between.m_closestHitFraction * length - kClearance);
            mPosition = marble + line * (reach / length);
        }
    }
    // Never below the surface under the eye: a ray from the marble's height (or the eye's, if
    // higher) down to just under the eye.
    const float top = std::max(marble.y, mPosition.y);
    // Uses the position after the pull-in, so the two rays cannot change places. Starting no lower
    // than the marble finds a floor the eye has sunk beneath.
    const btVector3 from(mPosition.x, top, mPosition.z);
    const btVector3 to(mPosition.x, mPosition.y - kClearance, mPosition.z);
    SolidRay below(from, to);
    world.rayTest(from, to, below);
    if (below.hasHit()) {
        // Only ever raises the eye; one that is already kClearance above the surface keeps its
        // height.
        mPosition.y = std::max(mPosition.y, toGlm(below.m_hitPointWorld).y + kClearance);
    }
}

void Camera::look(float horizontal, float vertical) {
    if (mTarget) {
        // With a target the heading comes from the player, so `horizontal` has no effect here. The
        // pitch limits hold only in this branch; the free camera turns without them.
        mPitch = std::clamp(mPitch + mLookRate * vertical, mPitchMin, mPitchMax);
        update();
    } else {
        mYaw += mLookRate * horizontal;
        mPitch += mLookRate * vertical;
    }
}

void Camera::setTarget(std::shared_ptr<Player> player) {
    // pick does nothing while a marble is followed, so an object selected before must not stay
    // green.
    if (player) {
        deselect();
    }
    mTarget = std::move(player);
}

// Writes `point` only on a hit. The plain Bullet callback is used instead of SolidRay, so loose
// bodies and jewels are hit too.
const void* Camera::castRay(int x, int y, const PhysicsWorld& world, glm::vec3& point) const {
    btDiscreteDynamicsWorld* bullet = world.getWorld();
    if (!bullet) {
        return nullptr;
    }
    // The ray from the eye through the pixel's point on the near plane.
    const float nx = (2.0f * static_cast<float>(x)) / mWidth - 1.0f;
    // Pixel rows count downwards, hence the changed sign: in an 800 by 600 window pixel (400, 0)
    // gives nx = 0 and ny = 1, the middle of the top edge.
    const float ny = -((2.0f * static_cast<float>(y)) / mHeight - 1.0f);
    const glm::vec3 centre = mPosition + getForward() * Config::system.nearPlane;
    const glm::vec3 near =
        centre + getUp() * (mNearHalfHeight * ny) + getRight() * (mNearHalfWidth * nx);
    const glm::vec3 direction = glm::normalize(near - mPosition);
    const glm::vec3 end = mPosition + direction * Config::system.farPlane;

    const btVector3 from(mPosition.x, mPosition.y, mPosition.z);
    const btVector3 to(end.x, end.y, end.z);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    bullet->rayTest(from, to, hit);
    if (!hit.hasHit()) {
        return nullptr;
    }
    point = glm::vec3(hit.m_hitPointWorld.x(), hit.m_hitPointWorld.y(), hit.m_hitPointWorld.z());
    return hit.m_collisionObject;
}

bool Camera::pointAt(int x, int y, const PhysicsWorld& world, glm::vec3& point) const {
    return castRay(x, y, world, point) != nullptr;
}

std::shared_ptr<GameObject> Camera::pick(int x, int y, const PhysicsWorld& world) {
    if (mTarget) {
        return nullptr;
    }
    glm::vec3 at;
    // castRay turned a btCollisionObject pointer into void, so the cast back must name that same
    // type; upcast then finds the rigid body.
    const auto* body = static_cast<const btCollisionObject*>(castRay(x, y, world, at));
    if (!body) {
        return nullptr;
    }
    const std::shared_ptr<GameObject> object = world.getObject(btRigidBody::upcast(body));
    std::string line = (object ? object->mName : std::string()) + " hit at";
    TextRenderer::appendPoint(line, at);
    // Done before setHit, because deselect also clears the overlay's hit. The second deselect,
    // inside select, then finds no selection and returns without touching the new hit.
    deselect();
    std::cout << line << std::endl;
    if (TextRenderer* overlay = TextRenderer::existing()) {
        overlay->setHit(at);
    }
    select(object);
    return mSelection;
}

void Camera::select(const std::shared_ptr<GameObject>& object) {
    // Restores the old selection before anything is saved: picking the same object twice would
    // otherwise save the green as its own look.
    deselect();
    mSelection = object;
    if (!mSelection) {
        return;
    }
    GameObject& selected = *mSelection;
    mSavedMaterial = {selected.mAmbient, selected.mDiffuse, selected.mSpecular,
                      selected.mShininess};
    mSavedMaterialFlags = {selected.mAmbientSet, selected.mDiffuseSet, selected.mSpecularSet,
                           selected.mShininessSet};
    selected.mAmbientSet = true;
    selected.mAmbient = glm::vec3(0.0f, 1.0f, 0.0f);
}

void Camera::deselect() {
    if (!mSelection) {
        return;
    }
    applySavedLook(*mSelection);
    mSelection.reset();
    if (TextRenderer* overlay = TextRenderer::existing()) {
        overlay->clearSelection();
        overlay->clearHit();
    }
}

void Camera::applySavedLook(GameObject& object) const {
    object.mAmbient = mSavedMaterial.ambient;
    object.mDiffuse = mSavedMaterial.diffuse;
    object.mSpecular = mSavedMaterial.specular;
    object.mShininess = mSavedMaterial.shininess;
    // The flags stand in the order select stored them: ambient, diffuse, specular, shininess.
    // Change both places together.
    object.mAmbientSet = mSavedMaterialFlags[0];
    object.mDiffuseSet = mSavedMaterialFlags[1];
    object.mSpecularSet = mSavedMaterialFlags[2];
    object.mShininessSet = mSavedMaterialFlags[3];
}

// Marks the objects and removes none. Call it after the eye's last move, as the planes are built
// from the current position and angles.
void Camera::cull(const std::vector<std::shared_ptr<GameObject>>& objects) {
    buildFrustum();
    for (const std::shared_ptr<GameObject>& object : objects) {
        object->mInView = !mCulling || isVisible(*object);
    }
}

void Camera::buildFrustum() {
    const glm::vec3 p = mPosition;
    const glm::vec3 f = getForward();
    const glm::vec3 u = getUp();
    const glm::vec3 r = getRight();
    const float nearDistance = Config::system.nearPlane;
    const float farDistance = Config::system.farPlane;
    const glm::vec3 c = p + f * nearDistance;

    // Six entries, rewritten in place each time.
    mPlanes.resize(6);
    // Stores a plane as (normal, w) so that dot(normal, x) + w is the signed distance, positive
    // inside the frustum. A near plane at z = -0.1 facing -z has w = -0.1; a point at z = -5 gives
    // 5 - 0.1 = 4.9.
    const auto plane = [](const glm::vec3& normal, const glm::vec3& point) {
        return glm::vec4(normal, -glm::dot(normal, point));
    };
    mPlanes[0] = plane(f, c);
    mPlanes[1] = plane(-f, p + f * farDistance);
    const glm::vec3 right = c + r * mNearHalfWidth;
    // Each side plane runs through the eye and one edge of the near plane. The order of the cross
    // product turns the normal inwards; swapped operands would cull what is in view.
    mPlanes[2] = plane(glm::normalize(glm::cross(u, right - p)), right);
    const glm::vec3 left = c - r * mNearHalfWidth;
    mPlanes[3] = plane(glm::normalize(glm::cross(left - p, u)), left);
    const glm::vec3 top = c + u * mNearHalfHeight;
    mPlanes[4] = plane(glm::normalize(glm::cross(top - p, r)), top);
    const glm::vec3 bottom = c - u * mNearHalfHeight;
    mPlanes[5] = plane(glm::normalize(glm::cross(r, bottom - p)), bottom);
}

bool Camera::isVisible(GameObject& object) const {
    const glm::vec3 centre = object.getPosition();
    const glm::vec3 scale = glm::abs(object.mScale);
    // The largest axis scales the bounding sphere: radius 1 with scale (1, 3, 2) gives 3. An
    // object without a model is tested as a point.
    const float radius =
        object.mModel ? object.mModel->mRadius * std::max({scale.x, scale.y, scale.z}) : 0.0f;
    for (const glm::vec4& plane : mPlanes) {
        // Out once the whole sphere lies behind one plane. A sphere outside near a corner can
        // still pass, which costs only a needless draw.
        if (glm::dot(glm::vec3(plane), centre) + plane.w + radius <= 0.0f) {
            return false;
        }
    }
    return true;
}

// The objects' mInView marks change with the next cull, not here.
void Camera::toggleCulling() {
    mCulling = !mCulling;
    TextRenderer::reportStatus(mCulling ? "View frustum culling on" : "View frustum culling off");
}
