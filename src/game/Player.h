#pragma once

#include "config/Config.h"
#include "game/ContactMap.h"
#include "game/InputEvent.h"
#include "game/RunEvent.h"
#include "scene/GameObject.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

// The marble: a GameObject with the model "marble.obj", a sphere body, and the control law that
// turns input into forces and impulses. Owned by its level (made anew for every level switch);
// the input calls `move`, `jump` and `holdJump`, the level calls `update`, `applyImpulse` and
// `updateSounds` once per fixed update. Angles in radians, times in seconds.
class Player : public GameObject {
  public:
    // Objects touched after a physics step, each with the world positions of its touching points.
    using Contacts = ContactMap;

    // Takes the process-wide player settings (see `useSettings`) and the model "marble.obj"; the
    // level then makes the body with `PhysicsWorld::addSphere` and calls `setupBody` and `respawn`.
    Player();
    ~Player() override;

    // Per-update bookkeeping before the physics step: timers, contacts, velocity, falling out.
    void update(float seconds, const glm::vec3& position) override;
    // Pushes the marble relative to its heading with the current stick or key values (-1..1).
    void move(float strafe, float forward);
    // Starts a jump if the marble touches anything; the input calls it only while `mJumpTime` is
    // not above 0.
    void jump();
    // While a jump still pushes, adds the jump force once per update.
    void holdJump();
    // A kick from an impulse object; the same source kicks only once per `player.impulse-cooldown`.
    void applyImpulse(glm::vec3 impulse, const std::shared_ptr<GameObject>& source);
    // Back to `mSpawn` at rest, facing `mSpawnYaw` when a checkpoint set one; the rotation of the
    // body stays. Counted in `mRespawns`.
    void respawn();
    // Uses the power-up the marble holds, if any: super jump (only while it touches something,
    // else it keeps it), super speed, glide or time stop. Reported as `PowerUpUsed`.
    void usePowerUp();
    // Moves the marble to `position` with its velocity kept (a teleporter).
    void teleport(const glm::vec3& position);
    // Gives the body the marble's material values from `mSettings`.
    void setupBody();
    // The values this marble plays with from now on, and the spawn point and mass it starts
    // from; the process-wide settings are never read after construction.
    void useSettings(const PlayerSettings& settings);
    // The speeds of rolling and impacts against what the marble touches, reported as events for
    // the sounds' loudness.
    void updateSounds();

    // Replays one recorded input: sets the heading or makes the call it stands for (restarts are
    // the caller's). The call is logged again like any other.
    void applyInput(const InputEvent& event);
    // Starts a fresh log of the inputs that reach the marble, from its present heading on.
    void beginInputLog();
    // Hands over the inputs logged since the last call, in order, ending with the heading if it
    // changed, and starts the next step's log. `out` is replaced; its storage is reused.
    void takeInputEvents(std::vector<InputEvent>& out);

    glm::mat4 getYawMatrix() const;
    // The heading: (-sin yaw, 0, -cos yaw).
    glm::vec3 getFront() const;
    // (cos yaw, 0, -sin yaw).
    glm::vec3 getRight() const;

    // What the controls, kicks and body set-up use; set by the level loader from its settings.
    PlayerSettings mSettings;
    float mYaw = 0.0f;
    float mJumpTime = 0.0f;
    float mImpulseTime = 0.0f;
    bool mJumpForceApplied = false;
    std::shared_ptr<GameObject> mLastImpulseSource;
    bool mNotMoved = true;
    glm::vec3 mSpawn;
    // How often the marble was put back at its spawn point, its level's start included; the game
    // tells a fall's respawn by it.
    unsigned mRespawns = 0;
    // The heading a respawn turns the marble to, once a checkpoint gave one.
    bool mHasSpawnYaw = false;
    float mSpawnYaw = 0.0f;
    // The power-up held, and what is left of one that lasts, in seconds.
    ObjectRole::PowerUp mPowerUp = ObjectRole::PowerUp::None;
    float mGlideLeft = 0.0f;
    float mTimeStopLeft = 0.0f;
    // Power-up strengths: the super jump's impulse in jump impulses, the super speed's push in
    // units per second along the heading, the share of gravity while gliding, and how long
    // gliding and the stopped clock last.
    static constexpr float kSuperJumpFactor = 2.0f;
    static constexpr float kSuperSpeed = 12.0f;
    static constexpr float kGlideGravity = 0.3f;
    static constexpr float kGlideSeconds = 4.0f;
    static constexpr float kTimeStopSeconds = 5.0f;
    glm::vec3 mPreviousVelocity{0.0f};
    Contacts mContacts;
    Contacts mPreviousContacts;
    // What the marble did that the player hears (jumps, kicks, rolling, impacts), in order since
    // its level last took them: the level moves them into its step's events, so no sound is
    // played here.
    RunEvents mEvents;
    // The inputs of the current step, as `takeInputEvents` hands them over.
    std::vector<InputEvent> mInputEvents;

  private:
    // Logs the heading when it changed since it was last logged, so every logged move is
    // replayed with the heading it was made with. The heading is written directly by the input.
    void logYaw();
    // Gives the body its gravity times `share` of the gravity it had before the glide.
    void setGravityShare(float share);
    float mLoggedYaw = 0.0f;
    glm::vec3 mGravity{0.0f}; // the body's gravity before a glide
};
