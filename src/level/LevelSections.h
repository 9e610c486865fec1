#pragma once

#include <json/value.h>
#include <string>

class Camera;
class DirectionalLight;
class JsonRead;
class PhysicsWorld;
class Player;
struct PlayerSettings;
struct SettingRange;

// The members of a level file besides its objects: "world", "player" and "camera". A section
// counts only when present (not missing, not the empty string) and a JSON object; its keys are
// applied when present and of the right kind, anything else is left as it was.
class LevelSections {
  public:
    // "name" (display name, when not empty), "gravity" (handed to the world before it is
    // initialised), "light-animation" (angles in degrees: a one-keyframe animation of the
    // light), "light" (the light's colour) and "sky" (the name of a sky folder below
    // "res/textures/skybox/": lower-case letters, digits, "-" and "_"; another name is an error
    // and keeps the day's sky, which `sky` leaves empty).
    static void applyWorld(const Json::Value& root, const JsonRead& read, std::string& displayName,
                           PhysicsWorld& world, DirectionalLight& light, std::string& sky);

    // "spawn", "yaw" (degrees), "mass" on the marble; "acceleration", "jump" and "jumpcooldown"
    // on `settings`, the level's own copy of the player settings. A marble value outside the
    // range of its setting is taken as the nearest inside, with an error.
    static void applyPlayer(const Json::Value& root, const JsonRead& read, Player& player,
                            PlayerSettings& settings);

    // "pitch" (degrees), clamped into the camera's pitch range; only while the camera follows a
    // target.
    static void applyCamera(const Json::Value& root, const JsonRead& read, Camera& camera);

    // Sets the camera's pitch to `radians`, clamped into its range while it follows a target.
    static void setPitch(Camera& camera, float radians);

  private:
    // Brings `value` of member `key` into `range`, logging what was used instead.
    static void keepInRange(const JsonRead& read, const char* key, const SettingRange& range,
                            float& value);
};
