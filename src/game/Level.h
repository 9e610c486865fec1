#pragma once

#include "base/MapNodePool.h"
#include "game/ObjectSource.h"
#include "game/RunEvent.h"
#include "game/SimulationSettings.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class btCollisionObject;
class Camera;
class DebugDrawer;
class GameObject;
class Light;
class PhysicsWorld;
class Player;
class RunListener;
class Shader;

// One playable level while it runs: its objects, physics world and light, the run's clock and
// whether it has been won. Built by the level loader (or as the default level) and replaced as a
// whole on every level switch. Times in seconds. The rules draw, print and play nothing: what a
// step produces for the player comes out as events for the attached listener; the drawing
// operations are defined with the renderer (render/LevelRender.cpp).
class Level {
  public:
    // `objects` holds every object in load order, the marble last.
    Level(std::string name, std::string file, std::shared_ptr<Camera> camera,
          std::shared_ptr<Player> player, std::vector<std::shared_ptr<GameObject>> objects,
          std::shared_ptr<PhysicsWorld> physicsWorld, std::shared_ptr<Light> light);
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // One fixed update step while the game is not paused: objects, physics, the rules, the
    // marble's sounds, the clock and the lights. The debug drawer may be empty. The step's events
    // replace the last step's in `events()`, and the listener, if any, is called with them.
    void update(float step, const std::shared_ptr<DebugDrawer>& debugDrawer);
    // Attaches `listener` (not owned; null detaches) and lets it show the level at once. The
    // loader attaches the game's presenter to every level it builds for play; replay checks and
    // the ghost attach none.
    void setListener(RunListener* listener);
    RunListener* listener() const { return mListener; }
    // What the last `update` produced, in order, the marble's inputs since the step before first.
    // Valid until the next `update`.
    const RunEvents& events() const { return mEvents; }
    // The rules of a run, read from the marble's contacts after the physics step: jewels, win
    // objects, impulse objects, checkpoints, power-ups, trapdoors, teleporters and switches. Run
    // by `update`.
    void processContacts();
    // The best time known for this level, set by the loader when the records hold one.
    void setRecordTime(float seconds);
    // The level's number in the level index, from 1; set by the loader and shown on the overlay.
    void setNumber(unsigned number);
    // Height below which the marble has fallen off: `kFallMargin` under the lowest solid body of
    // the level (the marble's own and loose ones aside); the lowest float for a level without one.
    float fallDepth() const { return mFallDepth; }
    static constexpr float kFallMargin = 2.0f;

    // Drawing, once per frame with the window's OpenGL context current.
    // The shadow pass: every object's geometry, whatever its visibility, with `depthShader`, which
    // must be in use with its "lightSpaceMatrix" set.
    void renderDepth(const std::shared_ptr<Shader>& depthShader);
    // The scene pass with `sceneShader` and the shadow map texture `shadowMap`: opaque objects
    // first, then transparent ones farthest first without writing depth, lit by every light.
    // With `skyboxShader` the sky is drawn between the two, where only the pixels no opaque object
    // covers are shaded for it. Stores the triangles drawn in `mTriangleCount`. Leaves no program
    // in use.
    void render(unsigned int shadowMap, const std::shared_ptr<Shader>& sceneShader,
                const std::shared_ptr<Shader>& skyboxShader = nullptr);
    // The sky around the level with the "skybox" program `skyboxShader`, before any object: a
    // cube map on a unit cube that turns with the camera (and with an animated light) but never
    // moves with it, at depth 1.0 behind everything. Its geometry and the shared cube map are set
    // up by the first call; a cube map that could not be loaded is tried again by the next level.
    void renderSkybox(const std::shared_ptr<Shader>& skyboxShader);
    // The mipmap level of a sky with faces of `faceSize` texels that matches its texel density
    // at the centre of a view `viewportHeight` pixels high with `projection`: 0 when the sky is
    // magnified. The sky passes it to its program, so that no pixel works out its own level.
    static float skyLod(int faceSize, int viewportHeight, const glm::mat4& projection);
    // Whether a sphere of `radius` around the origin of `model` lies wholly outside the clip box
    // of the affine light-space matrix `lightSpace`: such an object casts no shadow into the map.
    static bool outsideShadowVolume(const glm::mat4& lightSpace, const glm::mat4& model,
                                    float radius);
    // Makes the objects between the camera and the marble see-through (alpha 0.4) for this
    // frame, after restoring those of the previous pass. Run by `render`.
    void lineOfSight();
    // The light-space matrix of `light` with its shadow volume centred `system.light-offset`
    // units in front of the camera, so the shadow map covers the view wherever the camera goes.
    glm::mat4 getLightSpaceMatrix(Light& light) const;

    // The editor's changes to the objects of a running level, made at once without building it
    // again. `insertObject` puts `object` (with its body, if it has one) into the level at index
    // `index` of `mObjects` (clamped so that the marble stays last) and counts a jewel;
    // `takeObject` takes it out again, body included, and returns the index it had, or -1 when
    // it was not in the level. Both keep the roles' lists (trapdoors, switches) in step.
    void insertObject(const std::shared_ptr<GameObject>& object, std::size_t index);
    int takeObject(const std::shared_ptr<GameObject>& object);
    // Gives `object`, one of the level's, `flags`: its body lets the marble pass through jewels
    // and power-ups, and the jewel count follows.
    void setFlags(GameObject& object, const ObjectFlags& flags);

    std::vector<std::shared_ptr<GameObject>> getObjects() const { return mObjects; }
    // Indices into `mOpaque` in the order the last scene pass drew them, nearest first.
    const std::vector<std::size_t>& opaqueOrder() const { return mOpaqueOrder; }
    std::shared_ptr<PhysicsWorld> getPhysicsWorld() const { return mPhysicsWorld; }

    std::string mName;
    std::string mFile;
    std::shared_ptr<Camera> mCamera;
    std::shared_ptr<Player> mPlayer;
    std::shared_ptr<PhysicsWorld> mPhysicsWorld;
    std::vector<std::shared_ptr<GameObject>> mObjects;
    std::vector<std::shared_ptr<GameObject>> mOpaque;
    std::map<float, std::vector<std::shared_ptr<GameObject>>> mTransparent;
    std::vector<std::shared_ptr<Light>> mLights;
    float mTime = 0.0f;
    float mRecordTime;
    bool mFinished = false;
    std::uint32_t mTriangleCount = 0;
    std::map<std::shared_ptr<GameObject>, float> mSavedAlpha;
    // The two maps above are filled anew each frame from these.
    MapNodePool<decltype(mTransparent)> mTransparentNodes;
    MapNodePool<decltype(mSavedAlpha)> mSavedAlphaNodes;
    unsigned int mSkyboxVAO = 0;
    unsigned int mSkyboxVBO = 0;
    unsigned int mSkyboxTexture = 0;
    // The level's sky: a folder below "res/textures/skybox/", empty for the day's sky there.
    std::string mSky;
    // Where the objects read from files came from, in reading order, and the text of each file
    // as it was read (by path). Both empty for the built-in default level. The editor writes
    // changed transforms back with them.
    std::vector<ObjectSource> mSources;
    std::map<std::string, std::string> mSourceTexts;
    // The level file's path as it was opened (a key of `mSourceTexts`); empty for the built-in
    // level. Objects the editor added, in the order they were added, go into its "objects".
    std::string mLevelPath;
    std::vector<AddedEntry> mAdded;

    // Hash of the level file and the objects files it was built from (0 for the built-in level);
    // a replay recorded on other content is out of date.
    std::uint64_t mContentHash = 0;
    // What this run is played with: the settings the loader was handed, with the level file's
    // marble values. A replay of the run records these.
    SimulationSettings mSettings;
    // Whether a finish is offered to the records (off for every replay).
    bool mKeepsRecords = true;
    // The finish set a new record that was stored; set by the listener that offered it.
    bool mNewRecord = false;
    unsigned mNumber = 0;     // in the level index, from 1; 0 when not played from the index
    int mJewels = 0;          // jewels the level began with
    int mJewelsCollected = 0; // of them, collected so far
    bool mFallen = false;     // the marble is below the fall depth
    // The checkpoint the marble respawns at, once it touched one.
    std::shared_ptr<GameObject> mCheckpoint;
    // How long a dropped trapdoor stays away, and how far it sinks out of sight meanwhile.
    static constexpr float kTrapdoorAway = 3.0f;
    static constexpr float kTrapdoorSink = 6.0f;
    // Drawn with the transparent objects when set: the ghost of the level's best run. It is no
    // object of the level and casts no shadow.
    std::shared_ptr<GameObject> mGhost;

  private:
    // Moves what the marble reported into this step's events, keeping their order.
    void takeMarbleEvents();
    // Trapdoors counting down or away, and power-ups on their way back, by `step` seconds.
    void advanceReactions(float step);
    // The marble respawns on top of `checkpoint` from now on, facing its heading.
    void reachCheckpoint(const std::shared_ptr<GameObject>& checkpoint);
    // The objects driven by switches named `name` start their animations.
    void releaseSwitch(const std::string& name);

    // A trapdoor of the level: idle, counting down from the marble's first touch, or away.
    struct Trapdoor {
        std::shared_ptr<GameObject> object;
        glm::vec3 home{0.0f}; // its local position
        enum class State { Idle, Armed, Away } state = State::Idle;
        float left = 0.0f; // seconds until it drops, or until it is back
    };
    std::vector<Trapdoor> mTrapdoors;
    // Power-ups taken that come back, with the seconds until they do.
    struct Returning {
        std::shared_ptr<GameObject> object;
        float left = 0.0f;
    };
    std::vector<Returning> mReturning;
    // Objects whose animations wait for a switch; every one of them, released or not.
    std::vector<std::shared_ptr<GameObject>> mSwitchDriven;
    // Where the marble stood when the level was built: what a waiting position-driven
    // animation sees.
    glm::vec3 mStartMarble{0.0f};

    float mFallDepth;
    RunListener* mListener = nullptr;
    // This step's events; reserved once, cleared at the start of every step.
    RunEvents mEvents;

    // Uniform locations of the sky's program, looked up again only when it was rebuilt.
    struct SkyUniforms {
        unsigned int program = 0;
        int view = -1, projection = -1, skybox = -1, lod = -1;
    };
    SkyUniforms mSkyUniforms;
    bool mSkyboxTried = false;
    // Edge of the sky's cube-map faces in texels (0 without a sky).
    int mSkyboxFaceSize = 0;

    // The scene pass's drawing order of `mOpaque`, nearest first, and the distances it sorts by.
    std::vector<std::size_t> mOpaqueOrder;
    std::vector<float> mOpaqueDistance;

    // Scratch lists of the contact pass, kept to spare the allocations each step.
    std::vector<btCollisionObject*> mBodiesToRemove;
    std::vector<std::shared_ptr<GameObject>> mObjectsToRemove;
    std::vector<glm::vec3> mPoints;
};
