#pragma once

#include "level/LevelEdits.h"
#include "scene/ObjectFlags.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <vector>

class GameObject;
class Level;

// The editor's undo and redo: the changes made to one running level, newest last, each
// undone and redone in place (a transform set back, flags switched back, an object taken out or
// put back), never by building the level again. Keeps the last `kCapacity` changes; a new change
// drops the ones undone before it. Main thread only.
class EditHistory {
  public:
    static constexpr std::size_t kCapacity = 256;

    // An object's local transform: position, Euler angles in radians, scale.
    struct Pose {
        glm::vec3 position{0.0f};
        glm::vec3 rotation{0.0f};
        glm::vec3 scale{1.0f};
        static Pose of(GameObject& object);
        // Sets the transform, the rigid body's position and rotation with it.
        void applyTo(GameObject& object) const;
        bool operator==(const Pose& other) const {
            return position == other.position && rotation == other.rotation && scale == other.scale;
        }
    };

    enum class Kind { Pose, Flags, Add, Remove };

    EditHistory();

    // A change made: `object` went from `before` to `after`.
    void recordPose(const std::shared_ptr<GameObject>& object, const Pose& before,
                    const Pose& after);
    // The newest change, when it is the pose of `object` and was not undone, now ends at
    // `after` (a nudge held over several steps is one change). False otherwise.
    bool amendPose(const std::shared_ptr<GameObject>& object, const Pose& after);
    void recordFlags(const std::shared_ptr<GameObject>& object, const ObjectFlags& before,
                     const ObjectFlags& after);
    // `object` was put into the level at `index` (added, duplicated), or taken out from there.
    void recordAdd(const std::shared_ptr<GameObject>& object, std::size_t index,
                   LevelEdits::Members members);
    void recordRemove(const std::shared_ptr<GameObject>& object, std::size_t index,
                      LevelEdits::Members members);

    // Undoes the newest change not yet undone in `level`, or redoes the oldest one undone. False
    // when there is none; otherwise `kind` and `object` say what it was, `inLevel` whether the
    // object is in the level afterwards.
    bool undo(Level& level, Kind& kind, std::shared_ptr<GameObject>& object, bool& inLevel);
    bool redo(Level& level, Kind& kind, std::shared_ptr<GameObject>& object, bool& inLevel);

    void clear();
    // Changes kept, and of them those not undone.
    std::size_t size() const { return mSteps.size(); }
    std::size_t done() const { return mDone; }

  private:
    struct Step {
        Kind kind;
        std::shared_ptr<GameObject> object;
        Pose before, after;
        ObjectFlags flagsBefore, flagsAfter;
        std::size_t index = 0;
        LevelEdits::Members members;
    };
    void push(Step step);
    // Makes `step` as done (`forward`) or undone in `level`.
    static void apply(Level& level, Step& step, bool forward, bool& inLevel);

    std::vector<Step> mSteps;
    std::size_t mDone = 0;
};
