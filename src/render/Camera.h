#pragma once

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <vector>

class GameObject;
class btCollisionWorld;
class PhysicsWorld;
class Player;

// The single viewpoint of the game: a perspective projection and a view from a position and two
// angles (radians). It either follows the marble from behind and above at `mDistance`, or, without
// a target, flies freely (the editor). Lives as long as the game; not recreated on level changes.
class Camera {
  public:
    // The selection's material before it was highlighted by the editor.
    struct SavedMaterial {
        glm::vec3 ambient{1.0f};
        glm::vec3 diffuse{1.0f};
        glm::vec3 specular{1.0f};
        float shininess = 32.0f;
    };

    // Sets the projection for a window of `system.width` by `system.height` pixels.
    Camera();

    // Recomputes the projection for a viewport in pixels and returns it. A zero or negative size
    // (a minimised window) keeps the last projection.
    glm::mat4 setProjection(int width, int height);
    glm::mat4 getProjection() const { return mProjection; }

    // Rx(pitch) * Ry(yaw): the rotation part of the view.
    glm::mat4 getRotation() const;
    glm::mat4 getView() const;
    // Unit axes of the camera in world space.
    glm::vec3 getForward() const;
    glm::vec3 getUp() const;
    glm::vec3 getRight() const;

    // Free flight: x along `getRight`, y along `getUp`, z along `getForward`, dt in seconds. A
    // combined input longer than 1 is normalised; shorter (analogue) input moves slower.
    void move(float x, float y, float z, float dt);
    // Follows the target: behind its facing direction, `mDistance` away, lifted by the pitch.
    // Does nothing in free mode. Called once per update step after the level update. With
    // `system.camera-in-world` the camera stays in the world: once the target is below
    // `mFallDepth` it stays where it is and looks at the target until it is back; the distance is
    // kept within [kMinDistance, kMaxDistance]; and with the level's `world` the eye is pulled in
    // along its line to the marble in front of the first static or animated body in between, and
    // never sinks below the surface under it. The world is only read. Off, the camera follows
    // wherever the target goes, exactly at its distance.
    void update(const PhysicsWorld* world = nullptr);
    // Look input (mouse or stick, already scaled by time for a stick). In follow mode the pitch is
    // clamped into [mPitchMin, mPitchMax] and the camera follows at once; the horizontal amount
    // turns the marble, which is the input's business. In free mode both angles change freely.
    void look(float horizontal, float vertical);

    // Back to following with the pitch it had before it watched a fall (a new level starts).
    void stopWatching();

    // The follow distance's bounds while the camera stays in the world.
    static constexpr float kMinDistance = 1.5f;
    static constexpr float kMaxDistance = 15.0f;
    // How far the eye keeps from a surface it is pulled in front of or lifted above.
    static constexpr float kClearance = 0.3f;

    std::shared_ptr<Player> getTarget() const { return mTarget; }
    // An empty target switches to free flight; a non-empty one (following) clears the selection.
    void setTarget(std::shared_ptr<Player> player);

    // View frustum culling, once per update step after `update`: rebuilds the planes and sets
    // every object's `mInView`, to whether its bounding sphere may touch the view when culling is
    // on, else to true. The list is only read.
    void cull(const std::vector<std::shared_ptr<GameObject>>& objects);
    // Rebuilds `mPlanes` in place from the position, axes, clipping distances and the near-plane
    // rectangle: near, far, right, left, top, bottom, each with its normal pointing inwards.
    void buildFrustum();
    // The sphere test against `mPlanes`: centre at the object's position, radius its model's
    // times the largest absolute scale component (0 without a model). Touching a plane from
    // outside counts as outside.
    bool isVisible(GameObject& object) const;
    // F8: flips `mCulling` and reports "View frustum culling on" (or "off").
    void toggleCulling();

    std::shared_ptr<GameObject> getSelection() const { return mSelection; }
    // The editor's click at window pixel (x, y), from the top-left corner: the object whose body
    // the ray through that pixel hits first in `world` becomes the selection, highlighted green,
    // and its name and the hit point are printed. Returns the new selection; empty, with nothing
    // changed, while following or when the ray hits nothing. A body without an object reports the
    // hit without a name and leaves nothing selected.
    std::shared_ptr<GameObject> pick(int x, int y, const PhysicsWorld& world);
    // Releases the editor's selection, giving it back its own material and override flags.
    // Without a selection nothing happens.
    void deselect();
    // Gives `object` the selection's own material and override flags, as `deselect` gives them
    // back (the ones saved when the selection was made).
    void applySavedLook(GameObject& object) const;
    // Makes `object` the editor's selection, highlighted as a pick does, after releasing the
    // previous one; nothing is printed. An empty pointer only releases.
    void select(const std::shared_ptr<GameObject>& object);
    // Where the ray through window pixel (x, y), from the eye to the far plane, first meets a
    // body of `world`; false when it meets none. In either camera mode.
    bool pointAt(int x, int y, const PhysicsWorld& world, glm::vec3& point) const;

    glm::mat4 mProjection{1.0f};
    glm::vec3 mPosition{0.0f};
    std::vector<glm::vec4> mPlanes;
    std::shared_ptr<Player> mTarget;
    float mDistance = 4.0f;
    float mPitchMin = -1.5707964f;
    float mPitchMax = 1.5707964f;
    std::shared_ptr<GameObject> mSelection;
    SavedMaterial mSavedMaterial;
    std::array<bool, 4> mSavedMaterialFlags{};
    float mFov = 0.0f;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mAspect = 1.0f;
    float mNearHalfWidth = 0.0f;
    float mNearHalfHeight = 0.0f;
    float mYaw = 0.0f;
    float mPitch = 0.25f;
    float mSpeed = 20.0f;
    float mLookRate = 0.005f;
    bool mCulling = true;
    // Height below which the followed marble counts as fallen off (set by each level from its
    // bounds); the lowest float means never.
    float mFallDepth = -3.4028235e38f;
    // Whether the camera watches a fallen marble, and the follow pitch it keeps for its return.
    bool mWatching = false;
    float mFollowPitch = 0.0f;

  private:
    // The closest body the ray through window pixel (x, y) meets, with the point; null for none.
    const void* castRay(int x, int y, const PhysicsWorld& world, glm::vec3& point) const;
    // The eye in front of the solid bodies between it and `marble`, and above the surface under it.
    void keepInWorld(const glm::vec3& marble, btCollisionWorld& world);
};
