/*
 * Builds a level's objects from parsed JSON, following entries that pull in further files. An
 * array is walked in order, and an entry that names an objects file has that file read completely
 * before its own object is filled in, so the reading is recursive and depth first. All files share
 * the object list and the table of names, so an entry can have a parent from another file that was
 * read earlier. A stack of open files stops inclusion cycles. Within an entry, the transform,
 * physical values and role are set before the body is made, and the finished object is recorded
 * last.
 */
#include "level/ObjectsReader.h"

#include "base/ContentHash.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "level/AnimationReader.h"
#include "level/JsonRead.h"
#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

ObjectsReader::ObjectsReader(std::vector<std::shared_ptr<GameObject>>& objects,
                             std::map<std::string, std::shared_ptr<GameObject>>& named,
                             AnimationReader& animations)
    : mObjects(objects), mNamed(named), mAnimations(animations) {}

void ObjectsReader::loadObjects(const Json::Value& array,
                                const std::shared_ptr<PhysicsWorld>& world, const JsonRead& read) {
    if (!array.isArray()) {
        return;
    }
    // The index counts skipped entries too, so it stays the position in the file's array: for an
    // object, a number and another object, the two objects get 0 and 2.
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& entry = array[i];
        if (!entry.isObject()) {
            read.error("Object entry " + std::to_string(i) + " is not a JSON object");
            continue;
        }
        loadEntry(entry, i, world, read);
    }
}

void ObjectsReader::loadEntry(const Json::Value& entry, Json::ArrayIndex index,
                              const std::shared_ptr<PhysicsWorld>& world, const JsonRead& read) {
    auto object = std::make_shared<GameObject>();

    std::string text;
    // The included objects are registered and appended first, so this entry can name one of them
    // as its parent.
    if (read.text(entry, "object", text)) {
        loadObjectsFile(text, world);
    }
    if (read.text(entry, "name", text)) {
        object->mName = text;
        // A repeated name replaces the earlier object in the table; entries read later find the
        // newer one.
        mNamed[text] = object;
    }
    if (read.text(entry, "parent", text)) {
        // Only names registered so far are found, so a parent has to come earlier in reading order
        // than its children.
        auto parent = mNamed.find(text);
        if (parent == mNamed.end()) {
            read.console().errorOnce("Level loader: Unknown parent " + text);
        } else if (parent->second == object) {
            // Name and parent are applied in this order, so an entry can name itself as its
            // parent; the endless parent chain would overflow every position query.
            read.error("\"" + text + "\" is named as its own parent");
        } else if (parent->second->parentDepth() >= GameObject::kMaxParentDepth) {
            // Every position query walks the chain; a bounded depth keeps that cheap.
            const std::string named = object->mName.empty() ? "" : " (\"" + object->mName + "\")";
            read.error("Object entry " + std::to_string(index) + named + " would be more than " +
                       std::to_string(GameObject::kMaxParentDepth) +
                       " parents deep; it is placed without its parent \"" + text + "\"");
        } else {
            object->setParent(parent->second);
        }
    }
    if (read.text(entry, "model", text)) {
        object->setModel(ModelLoader::getModel(text, read.console()));
    }
    read.boolean(entry, "collectible", object->mCollectible);
    read.boolean(entry, "win", object->mWin);

    glm::vec3 vector;
    if (read.vector(entry, "position", vector)) {
        object->setPosition(vector);
    }
    if (read.vector(entry, "rotation", vector)) {
        object->setRotationDegrees(vector);
    }
    if (read.vector(entry, "scale", vector)) {
        object->setScale(vector);
    }
    if (read.vector(entry, "ambient", object->mAmbient)) {
        // The flag tells a value given by the entry from the field's default; the flags below do
        // the same.
        object->mAmbientSet = true;
    }
    if (read.vector(entry, "diffuse", object->mDiffuse)) {
        object->mDiffuseSet = true;
    }
    if (read.vector(entry, "specular", object->mSpecular)) {
        object->mSpecularSet = true;
    }
    if (read.number(entry, "shininess", object->mShininess)) {
        object->mShininessSet = true;
    }
    read.number(entry, "alpha", object->mAlpha);
    read.number(entry, "mass", object->mMass);
    read.number(entry, "restitution", object->mRestitution);
    if (read.vector(entry, "impulse", object->mImpulse)) {
        object->mHasImpulse = true;
    }
    readRole(*object, entry, read);

    // An entry without "collision" gets no body. The reduction setting must be final before the
    // object is handed to the world.
    if (read.text(entry, "collision", object->mCollision)) {
        object->mConvexReduce = mConvexReduce;
        bool reduce = true;
        if (read.flag(entry, "convex-reduce", reduce)) {
            // An entry can switch reduction off but not on: with the level's setting false, the
            // result is false whatever the entry says.
            object->mConvexReduce = mConvexReduce && reduce;
        }
        world->addBodyOfItsKind(object);
    }

    mAnimations.readAnimations(object, entry, read);
    // The transform is read back from the object, not the entry, so the record also holds the
    // defaults of keys the entry left out.
    mSources.push_back({object, read.file(), index, object->getLocalPosition(),
                        object->getLocalRotation(), object->getLocalScale(),
                        ObjectFlags::of(*object), false});
    mObjects.push_back(object);
}

void ObjectsReader::readRole(GameObject& object, const Json::Value& entry, const JsonRead& read) {
    ObjectRole& role = object.mRole;
    read.boolean(entry, "checkpoint", role.checkpoint);
    std::string text;
    if (read.text(entry, "powerup", text) && !ObjectRole::powerUpFromKey(text, role.powerUp)) {
        read.error("Unknown power-up \"" + text + "\"");
    }
    // Times that are no time of play are left out: the object keeps its plain role.
    float seconds = 0.0f;
    // A respawn time must be above zero, while a trapdoor may have a delay of exactly 0. Both are
    // capped: 7200 becomes 3600.
    if (read.number(entry, "respawn", seconds) && std::isfinite(seconds) && seconds > 0.0f) {
        role.respawn = std::min(seconds, kMaxRoleSeconds);
    }
    if (read.number(entry, "trapdoor", seconds) && std::isfinite(seconds) && seconds >= 0.0f) {
        role.trapdoor = std::min(seconds, kMaxRoleSeconds);
    }
    glm::vec3 point;
    // The point is read into a local first, so the role changes only when all three coordinates
    // are finite.
    if (read.vector(entry, "teleport", point) && std::isfinite(point.x) && std::isfinite(point.y) &&
        std::isfinite(point.z)) {
        role.teleports = true;
        role.teleport = point;
    }
    read.text(entry, "trigger", role.trigger);
    if (read.text(entry, "triggered-by", role.triggeredBy)) {
        role.waiting = true;
    }
}

void ObjectsReader::loadObjectsFile(const std::string& name,
                                    const std::shared_ptr<PhysicsWorld>& world) {
    // A relative name is one of the game's data files, as the level files and models are: the
    // working folder's in the portable layout, the data folder's in the installed one.
    const std::string path = SetPaths::objectsFile(name);
    if (path.empty()) {
        mConsole->error("Level loader: Objects file outside its set: " + name);
        return;
    }
    const std::string key = fileKey(path);
    // Only files still being read are refused. A file that includes itself through another is
    // caught, but two entries may include the same file one after the other.
    if (std::find(mOpenFiles.begin(), mOpenFiles.end(), key) != mOpenFiles.end()) {
        mConsole->error("Level loader: Objects file is already being read: " + path);
        return;
    }
    Json::Value root;
    std::string errors;
    std::string text;
    const JsonRead::FileStatus status = JsonRead::parseFile(path, root, errors, &text);
    // This comes before the status is looked at, so the hash is fed for a file that failed to
    // parse as well.
    if (mContentHash) {
        mContentHash->addText(text);
    }
    switch (status) {
    case JsonRead::FileStatus::CannotOpen:
        mConsole->error("Level loader: Could not open objects file: " + path);
        return;
    case JsonRead::FileStatus::ParseFailed:
        mConsole->error("Level loader: Failed to load objects file: " + path);
        mConsole->error(errors);
        return;
    case JsonRead::FileStatus::Ok:
        break;
    }
    // The included file gets a reader of its own, so errors and source records name this file and
    // not the one that included it.
    JsonRead read(path, *mConsole);
    if (!root.isObject()) {
        read.error("Root is not a JSON object");
        return;
    }
    const Json::Value& objects = JsonRead::member(root, "objects");
    if (!objects.isArray()) {
        mConsole->error("Level loader: No objects array found in: " + path);
        return;
    }
    mTexts[path] = text;
    // The key must be on the stack while the entries are read, as they may include files
    // themselves. Each nested read removes its own key before returning, so the pop below takes
    // this one.
    mOpenFiles.push_back(key);
    loadObjects(objects, world, read);
    mOpenFiles.pop_back();
}

// Uses the same key form as the check in `loadObjectsFile`, so a differently spelled path to the
// level file is still recognised.
void ObjectsReader::beginFile(const std::string& path) {
    mOpenFiles.push_back(fileKey(path));
}

// Removes the innermost entry, whichever it is, so it belongs after all the includes of the file
// given to `beginFile` are finished. With nothing open it does nothing.
void ObjectsReader::endFile() {
    if (!mOpenFiles.empty()) {
        mOpenFiles.pop_back();
    }
}

std::string ObjectsReader::fileKey(const std::string& path) {
    std::error_code error;
    // Resolves different spellings to one key: "a/../b.json" and "b.json" compare equal. The error
    // code keeps a file system failure from throwing; the path as given then serves as the key.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}
