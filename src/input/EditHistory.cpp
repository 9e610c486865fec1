/*
 * Keeps one linear list of changes and a count of those in effect: steps below the count can be
 * undone, steps from it on redone. The record methods build a step from a change the caller has
 * already made and hand it to push. Undo and redo move the count across one step and let apply
 * carry it out on the level. A step shares ownership of its object, so an object taken out of the
 * level lives on while its step is kept.
 */
#include "input/EditHistory.h"

#include "game/Level.h"
#include "scene/GameObject.h"

#include <utility>

EditHistory::Pose EditHistory::Pose::of(GameObject& object) {
    return {object.getLocalPosition(), object.getLocalRotation(), object.getLocalScale()};
}

void EditHistory::Pose::applyTo(GameObject& object) const {
    object.setPosition(position);
    object.setRotation(rotation);
    object.setScale(scale);
}

EditHistory::EditHistory() {
    mSteps.reserve(kCapacity);
}

void EditHistory::push(Step step) {
    // The undone tail goes first: with five steps and mDone at 3, steps 3 and 4 are dropped and
    // the new one becomes step 3. With nothing undone the range is empty.
    mSteps.erase(mSteps.begin() + static_cast<std::ptrdiff_t>(mDone), mSteps.end());
    if (mSteps.size() == kCapacity) {
        mSteps.erase(mSteps.begin());
    }
    mSteps.push_back(std::move(step));
    mDone = mSteps.size();
}

void EditHistory::recordPose(const std::shared_ptr<GameObject>& object, const Pose& before,
                             const Pose& after) {
    Step step{Kind::Pose, object, before, after, {}, {}, 0, {}};
    push(std::move(step));
}

bool EditHistory::amendPose(const std::shared_ptr<GameObject>& object, const Pose& after) {
    // After an undo the last step is no longer in effect, so amending it would change what a redo
    // does.
    if (mDone == 0 || mDone != mSteps.size()) {
        return false;
    }
    Step& last = mSteps.back();
    if (last.kind != Kind::Pose || last.object != object) {
        return false;
    }
    // The step's before stays, so one undo goes back to where the hold began.
    last.after = after;
    return true;
}

void EditHistory::recordFlags(const std::shared_ptr<GameObject>& object, const ObjectFlags& before,
                              const ObjectFlags& after) {
    push({Kind::Flags, object, {}, {}, before, after, 0, {}});
}

void EditHistory::recordAdd(const std::shared_ptr<GameObject>& object, std::size_t index,
                            LevelEdits::Members members) {
    push({Kind::Add, object, {}, {}, {}, {}, index, std::move(members)});
}

void EditHistory::recordRemove(const std::shared_ptr<GameObject>& object, std::size_t index,
                               LevelEdits::Members members) {
    push({Kind::Remove, object, {}, {}, {}, {}, index, std::move(members)});
}

bool EditHistory::undo(Level& level, Kind& kind, std::shared_ptr<GameObject>& object,
                       bool& inLevel) {
    if (mDone == 0) {
        return false;
    }
    // mDone is one past the newest step in effect, so undo lowers it before indexing, while redo
    // indexes first and raises it after.
    Step& step = mSteps[--mDone];
    apply(level, step, false, inLevel);
    kind = step.kind;
    object = step.object;
    return true;
}

bool EditHistory::redo(Level& level, Kind& kind, std::shared_ptr<GameObject>& object,
                       bool& inLevel) {
    if (mDone == mSteps.size()) {
        return false;
    }
    Step& step = mSteps[mDone++];
    apply(level, step, true, inLevel);
    kind = step.kind;
    object = step.object;
    return true;
}

void EditHistory::apply(Level& level, Step& step, bool forward, bool& inLevel) {
    inLevel = true;
    switch (step.kind) {
    case Kind::Pose:
        (forward ? step.after : step.before).applyTo(*step.object);
        break;
    case Kind::Flags:
        level.setFlags(*step.object, forward ? step.flagsAfter : step.flagsBefore);
        break;
    case Kind::Add:
    case Kind::Remove:
        // Adding forward and removing backward put the object in; the other two take it out.
        if (forward == (step.kind == Kind::Add)) {
            LevelEdits::attach(level, step.object, step.index, step.members);
        } else {
            LevelEdits::Members members;
            LevelEdits::detach(level, step.object, members);
            // If detach hands back nothing, the members recorded earlier stay for the next attach.
            if (!members.empty()) {
                step.members = std::move(members);
            }
            inLevel = false;
        }
        break;
    }
}

void EditHistory::clear() {
    mSteps.clear();
    mDone = 0;
}
