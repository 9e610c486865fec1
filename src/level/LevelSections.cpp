/*
 * Applies a level file's settings for the world, the player and the camera to objects that already
 * exist. Each of the three apply methods looks up its own section and returns early when there is
 * none, so they don't depend on one another's results. Values are overwritten one key at a time,
 * which lets whatever the caller set beforehand act as the default. Angles arrive in degrees and
 * are converted to radians here.
 */
#include "level/LevelSections.h"

#include "config/Config.h"
#include "game/Player.h"
#include "level/JsonRead.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/Animation.h"
#include "scene/DirectionalLight.h"
#include "scene/Keyframe.h"

#include <algorithm>
#include <memory>
#include <sstream>

void LevelSections::applyWorld(const Json::Value& root, const JsonRead& read,
                               std::string& displayName, PhysicsWorld& world,
                               DirectionalLight& light, std::string& sky) {
    const Json::Value* section = read.section(root, "world");
    if (section == nullptr) {
        return;
    }
    read.text(*section, "name", displayName);
    // One variable serves three reads in turn. Each use stands behind the success of its own read,
    // so a gravity vector can't end up as the light's colour when "light" is absent.
    glm::vec3 vector;
    if (read.vector(*section, "gravity", vector)) {
        world.setGravity(vector);
    }
    // The three angles become the value of a single keyframe, in radians: 180 in the file is
    // stored as about 3.1416.
    if (read.vector(*section, "light-animation", vector)) {
        auto keyframe = std::make_shared<Keyframe>();
        keyframe->mValue = vector * JsonRead::kRadiansPerDegree;
        auto animation = std::make_shared<Animation>();
        animation->addKeyframe(keyframe);
        light.setAnimation(animation);
    }
    if (read.vector(*section, "light", vector)) {
        light.setColor(vector);
    }
    std::string name;
    if (read.text(*section, "sky", name)) {
        // A folder name only: a level file must not reach elsewhere on the disk.
        const bool plain =
            name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            });
        if (plain) {
            sky = name;
        } else {
            read.error("\"sky\" is not the name of a sky");
        }
    }
}

void LevelSections::applyPlayer(const Json::Value& root, const JsonRead& read, Player& player,
                                PlayerSettings& settings) {
    const Json::Value* section = read.section(root, "player");
    if (section == nullptr) {
        return;
    }
    read.vector(*section, "spawn", player.mSpawn);
    float yaw;
    if (read.number(*section, "yaw", yaw)) {
        player.mYaw = yaw * JsonRead::kRadiansPerDegree;
    }
    // The range is checked only after a successful read, so a default that no key replaced is
    // neither changed nor reported.
    if (read.number(*section, "mass", player.mMass)) {
        keepInRange(read, "mass", SimulationRanges::kMass, player.mMass);
    }
    if (read.number(*section, "acceleration", settings.acceleration)) {
        keepInRange(read, "acceleration", SimulationRanges::kAcceleration, settings.acceleration);
    }
    if (read.vector(*section, "jump", settings.jumpImpulse)) {
        // Each component is limited on its own: one bad component leaves the other two as written,
        // and several bad ones log an error each.
        for (int i = 0; i < 3; ++i) {
            keepInRange(read, "jump", SimulationRanges::kJumpImpulse, settings.jumpImpulse[i]);
        }
    }
    if (read.number(*section, "jumpcooldown", settings.jumpCooldown)) {
        keepInRange(read, "jumpcooldown", SimulationRanges::kJumpCooldown, settings.jumpCooldown);
    }
}

void LevelSections::keepInRange(const JsonRead& read, const char* key, const SettingRange& range,
                                float& value) {
    if (range.contains(value)) {
        return;
    }
    // The value is replaced before the message is built, because the text ends with the value now
    // in use.
    value = range.nearest(value);
    std::ostringstream text;
    text << "player " << key << " must be " << range.span() << ", using " << value;
    read.error(text.str());
}

void LevelSections::applyCamera(const Json::Value& root, const JsonRead& read, Camera& camera) {
    const Json::Value* section = read.section(root, "camera");
    // The target has to be set before this runs, otherwise the level's pitch is dropped.
    if (section == nullptr || !camera.getTarget()) {
        return;
    }
    float pitch;
    if (read.number(*section, "pitch", pitch)) {
        setPitch(camera, pitch * JsonRead::kRadiansPerDegree);
    }
}

void LevelSections::setPitch(Camera& camera, float radians) {
    // The limits count only for a camera with a target; a free one takes the angle as given. With
    // limits of -1 and 1, for example, 1.2 becomes 1 while following and stays 1.2 without a
    // target.
    if (!camera.getTarget()) {
        camera.mPitch = radians;
    } else if (radians > camera.mPitchMax) {
        camera.mPitch = camera.mPitchMax;
    } else if (radians < camera.mPitchMin) {
        camera.mPitch = camera.mPitchMin;
    } else {
        camera.mPitch = radians;
    }
}
