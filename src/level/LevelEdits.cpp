/*
 * Moves single objects out of and back into a running level while keeping two lists in step:
 * `mSources`, the records of entries read from files, and `mAdded`, the objects that have no such
 * record. detach() collects the entry's members and then marks or drops the bookkeeping; attach()
 * takes the same object and members and reverses that. Objects are matched by address in both
 * lists.
 */
#include "level/LevelEdits.h"

#include "game/Level.h"
#include "level/JsonSourceEdit.h"
#include "scene/GameObject.h"

#include <algorithm>

bool LevelEdits::fromObject(const std::string& key) {
    static const char* const kKeys[] = {"object",      "position", "rotation",   "scale",
                                        "collectible", "win",      "checkpoint", "powerup"};
    return std::find_if(std::begin(kKeys), std::end(kKeys),
                        [&key](const char* k) { return key == k; }) != std::end(kKeys);
}

ObjectSource* LevelEdits::sourceOf(Level& level, const GameObject& object) {
    for (ObjectSource& source : level.mSources) {
        // A record whose object is gone locks to null, which never equals the address of a live
        // object, so it is passed over.
        if (source.object.lock().get() == &object) {
            return &source;
        }
    }
    return nullptr;
}

LevelEdits::Members LevelEdits::membersOf(const Level& level, const GameObject& object) {
    Members members;
    for (const AddedEntry& added : level.mAdded) {
        if (added.object.get() == &object) {
            return added.members;
        }
    }
    for (const ObjectSource& source : level.mSources) {
        if (source.object.lock().get() != &object) {
            continue;
        }
        const auto text = level.mSourceTexts.find(source.file);
        if (text == level.mSourceTexts.end()) {
            break;
        }
        for (auto& member : JsonSourceEdit(text->second).members(source.entry)) {
            if (!fromObject(member.first)) {
                members.push_back(std::move(member));
            }
        }
        break;
    }
    return members;
}

int LevelEdits::detach(Level& level, const std::shared_ptr<GameObject>& object, Members& members) {
    // Has to run before the erase below: the members of an added object are held in its `mAdded`
    // element.
    members = membersOf(level, *object);
    // Also an object the run took out (a jewel collected) leaves the files.
    const int index = level.takeObject(object);
    // The record stays in `mSources` and is only marked, so that attach() can find it again.
    if (ObjectSource* source = sourceOf(level, *object)) {
        source->removed = true;
    }
    level.mAdded.erase(
        std::remove_if(level.mAdded.begin(), level.mAdded.end(),
                       [&object](const AddedEntry& added) { return added.object == object; }),
        level.mAdded.end());
    return index;
}

void LevelEdits::attach(Level& level, const std::shared_ptr<GameObject>& object, std::size_t index,
                        const Members& members) {
    if (ObjectSource* source = sourceOf(level, *object)) {
        level.insertObject(object, index);
        source->removed = false;
        return;
    }
    // Added objects stand after every object read from the files, in the order of `mAdded`,
    // as they will when their entries, written at the end of the level file, are read again.
    std::size_t firstAdded = 0;
    for (std::size_t i = 0; i < level.mObjects.size(); ++i) {
        if (sourceOf(level, *level.mObjects[i])) {
            firstAdded = i + 1;
        }
    }
    // With file objects at 0 and 1, `firstAdded` is 2: an index of 0 is raised to 2, an index of 4
    // stays.
    level.insertObject(object, std::max(index, firstAdded));
    if (std::any_of(level.mAdded.begin(), level.mAdded.end(),
                    [&object](const AddedEntry& added) { return added.object == object; })) {
        return;
    }
    // Counts the added objects that stand before this one in `mObjects`, which is its place in
    // `mAdded`. For file object A, added X, this object, added Y, the count is 1 and it goes
    // between X and Y.
    std::size_t before = 0;
    for (const std::shared_ptr<GameObject>& listed : level.mObjects) {
        if (listed == object) {
            break;
        }
        if (std::any_of(level.mAdded.begin(), level.mAdded.end(),
                        [&listed](const AddedEntry& added) { return added.object == listed; })) {
            ++before;
        }
    }
    level.mAdded.insert(level.mAdded.begin() + static_cast<std::ptrdiff_t>(before),
                        {object, members});
}
