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
    members = membersOf(level, *object);
    const int index = level.takeObject(object);
    if (index < 0) {
        return index;
    }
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
    level.insertObject(object, index);
    if (ObjectSource* source = sourceOf(level, *object)) {
        source->removed = false;
        return;
    }
    const bool listed =
        std::any_of(level.mAdded.begin(), level.mAdded.end(),
                    [&object](const AddedEntry& added) { return added.object == object; });
    if (!listed) {
        level.mAdded.push_back({object, members});
    }
}
