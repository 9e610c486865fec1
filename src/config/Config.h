#pragma once

#include "config/SettingRange.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

// Section "paths": folders and files, relative to the working directory (in an installed game:
// the data folder, and the player's data folder for records and replays; see GamePaths).
struct PathSettings {
    std::string resource = "res/";
    std::string textures = "textures/";
    std::string models = "models/";
    std::string levels = "levels/";
    std::string records = "records.json";
    std::string replays = "replays/"; // folder of the best runs, joined to the level file name
    std::string sounds = "sounds/";
    std::string music = "music/";
    std::string defaultDiffuse = "default_diffuse.png";
    std::string defaultSpecular = "default_specular.png";
    std::string defaultNormal = "default_normal.png";
    std::string font = "res/fonts/Lato-Regular.ttf";
};

// Section "system": window, rendering, overlay and simulation.
struct SystemSettings {
    static constexpr float kMinRenderScale = 0.25f;
    // The far plane lies at least this many times as far as the near plane.
    static constexpr float kMinFarToNear = 2.0f;
    std::string title = "Pebblerun";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool transparency = true;
    bool lineOfSight = true;
    float fov = 70.0f; // degrees, vertical
    float nearPlane = 0.25f;
    float farPlane = 1000.0f;
    float lookSensitivity = 0.003f; // radians per pixel
    // Mouse and stick looks tilt the camera the other way: pushing up looks down.
    bool invertLook = false;
    float turnRate = 120.0f; // degrees per second of the Q and E keys
    // The follow camera stays in the world: pulled in front of geometry, above the ground, its
    // zoom bounded, and it does not follow a marble that fell below the level (it watches it
    // fall). Off, it follows exactly at its distance, wherever the marble goes.
    bool cameraInWorld = false;
    // After a fall the marble comes back facing the way it started, as after a restart, so the
    // camera looks ahead. Off, it keeps the heading it fell with.
    bool respawnAhead = false;
    int shadowSize = 2048;
    float lightNear = 1.0f;
    float lightFar = 100.0f;
    float lightSize = 25.0f;
    float lightOffset = 20.0f;
    int fontSize = 24;
    glm::vec4 fontColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool textOutput = true;
    glm::vec2 textPosition{64.0f, 64.0f};
    bool postProcessing = true;
    float gamma = 0.1f;
    float exposure = 0.1f; // the built-in exposure is the built-in gamma
    int blurAmount = 2;
    int blurFactor = 4;
    int anisotropy = 16;
    int anisotropyMax = 16;
    // Anisotropic filtering on colour maps alone: normal and specular maps and the sky stay at 1,
    // which a software renderer pays for on every lookup. Off, every texture gets the level.
    bool anisotropyColorOnly = false;
    int msaaSamples = 8;
    int msaaSamplesMax = 16;
    glm::vec3 lightValues{1.0f, 1.0f, 1.0f};
    glm::vec3 lightDirection{-0.5f, -1.0f, -0.75f};
    bool convexReduce = true;
    float winDelay = 5.0f; // seconds
    // The front end: a main menu, a title screen with the level list, a pause menu and a finish
    // screen. Off,
    // the game starts in the first level and Escape quits.
    bool menus = false;
    // The HUD's extras beyond its plain texts: the level's number in its line ("Level 1: "), the
    // turning keys as an eleventh help line and the render scale on the statistics line.
    bool extendedHud = false;
    // F11 and Alt+Return switch between the window and full screen. Off, neither key does
    // anything but what Return always did (the next song).
    bool fullscreenKeys = false;
    // The HUD laid out as a game's: the time large at the bottom centre with the record and par
    // beside it, the jewels as a picture and a count, the status lines in one column across the
    // middle. Off, the lines stand in rows at `system.text-position`.
    bool gameHud = false;
    float updatesPerSecond = 60.0f;
    int physicsSubsteps = 10;
    // Fraction of the window's size at which the scene and its post-processing are drawn, 0.25 to
    // 1; the composite is scaled up to the window.
    float renderScale = 1.0f;
    // Frames per second the render quality adapts to hold; 0 leaves the quality as set.
    float targetFps = 0.0f;
};

// Section "joystick": axis and button numbers as SFML's joystick interface counts them.
struct JoystickSettings {
    bool enabled = true;
    int axisMovePlayerX = 0;
    int axisMovePlayerZ = 1;
    int axisLookX = 2;
    int axisLookY = 3;
    int axisMoveCameraX = 0;
    int axisMoveCameraZ = 1;
    int axisMoveCameraUp = 5;
    int axisMoveCameraDown = 4;
    int axisZoomIn = 4;
    int axisZoomOut = 5;
    float deadZone = 0.1f;
    std::vector<int> buttonsJump{0, 1, 4, 5};
    std::vector<int> buttonsRestart{9};
    std::vector<int> buttonsEditor{8};
    std::vector<int> buttonsPause{3};
    std::vector<int> buttonsExit{2};
    std::vector<int> buttonsPowerUp{6}; // uses the power-up the marble holds
};

// Section "player": the marble's physics.
struct PlayerSettings {
    glm::vec3 spawn{0.0f, 0.0f, 0.0f};
    glm::vec3 jumpImpulse{0.0f, 5.0f, 0.0f};
    glm::vec3 jumpForce{0.0f, 5.0f, 0.0f};
    float jumpCooldown = 0.5f;    // seconds
    float impulseCooldown = 0.5f; // seconds
    float acceleration = 15.0f;
    float mass = 1.0f;
    float restitution = 1.0f;
    float dampingLinear = 0.2f;
    float dampingAngular = 0.2f;
    float friction = 1.0f;
    float frictionRolling = 1.0f;
};

// Ranges of the picture's settings beyond which a frame cannot be drawn usefully: more blur passes
// take seconds a frame, a field of view or near plane outside them leaves no view to cull or
// project. A value outside is taken as the nearest inside, with a message.
struct PictureRanges {
    static constexpr SettingRange kBlurAmount{"system.blur-amount", 0.0f, 8.0f}; // pass pairs
    static constexpr SettingRange kFov{"system.fov", 1.0f, 179.0f};              // degrees
    static constexpr SettingRange kNearPlane{"system.near-plane", 0.001f, 1000.0f};
};

// The ranges of the numeric settings a run's simulation depends on. Outside them a run hangs (an
// update rate near 0 asks for enormous steps) or the marble ends at NaN (a negative mass). The
// settings file, the marble values of a level file and the settings a replay recorded are all held
// to them. Vectors are ranged component by component.
struct SimulationRanges {
    static constexpr SettingRange kUpdatesPerSecond{"system.updates-per-second", 10.0f, 1000.0f};
    static constexpr SettingRange kPhysicsSubsteps{"system.physics-substeps", 1.0f, 100.0f};
    static constexpr SettingRange kSpawn{"player.spawn", -10000.0f, 10000.0f};
    static constexpr SettingRange kJumpImpulse{"player.jump-impulse", -1000.0f, 1000.0f};
    static constexpr SettingRange kJumpForce{"player.jump-force", -1000.0f, 1000.0f};
    static constexpr SettingRange kJumpCooldown{"player.jump-cooldown", 0.0f, 60.0f};
    static constexpr SettingRange kImpulseCooldown{"player.impulse-cooldown", 0.0f, 60.0f};
    static constexpr SettingRange kAcceleration{"player.acceleration", 0.0f, 1000.0f};
    static constexpr SettingRange kMass{"player.mass", 0.01f, 1000.0f};
    static constexpr SettingRange kRestitution{"player.restitution", 0.0f, 1.0f};
    static constexpr SettingRange kDampingLinear{"player.damping-linear", 0.0f, 1.0f};
    static constexpr SettingRange kDampingAngular{"player.damping-angular", 0.0f, 1.0f};
    static constexpr SettingRange kFriction{"player.friction", 0.0f, 100.0f};
    static constexpr SettingRange kFrictionRolling{"player.friction-rolling", 0.0f, 100.0f};

    // Calls `visit(range, value)` for every ranged value of `player` in file order (vectors as
    // `glm::vec3&`, the others as `float&`), then for `updatesPerSecond`. The physics substeps, an
    // integer, are left to the caller.
    template <typename Visit>
    static void forEach(PlayerSettings& player, float& updatesPerSecond, Visit&& visit) {
        visit(kSpawn, player.spawn);
        visit(kJumpImpulse, player.jumpImpulse);
        visit(kJumpForce, player.jumpForce);
        visit(kJumpCooldown, player.jumpCooldown);
        visit(kImpulseCooldown, player.impulseCooldown);
        visit(kAcceleration, player.acceleration);
        visit(kMass, player.mass);
        visit(kRestitution, player.restitution);
        visit(kDampingLinear, player.dampingLinear);
        visit(kDampingAngular, player.dampingAngular);
        visit(kFriction, player.friction);
        visit(kFrictionRolling, player.frictionRolling);
        visit(kUpdatesPerSecond, updatesPerSecond);
    }
};

// Section "audio": volumes from 0 to 1, speeds in units per second.
struct AudioSettings {
    float volumeSound = 1.0f;
    float volumeMusic = 1.0f;
    float volumeRoll = 0.2f;
    float maxVelocityImpact = 10.0f;
    float maxVelocityRoll = 20.0f;
    // All sound silenced from the start, as the mute key does.
    bool mute = false;
};

// Section "controls": keys of play the player rebound, each as one key name or a list of up to
// two ("jump": "J", "forward": ["I", "Up"]), in the names `Bindings` knows. An action with no
// names keeps the game's own keys. The input applies them after every load.
struct ControlSettings {
    struct Keys {
        std::vector<std::string> names;
        std::string file; // the settings file that gave them, for its messages
    };
    Keys forward, back, left, right, turnLeft, turnRight, jump, powerUp, restart, pause, freeCamera;
};

// The process-wide settings. They hold their built-in defaults from program start; `load` applies
// "config.json" (from the working directory, or the game's data folder in an installed game) over
// the current values. Parts of the game read and write them directly, e.g. `Config::system.width`.
class AudioLists;

class Config {
  public:
    static inline PathSettings paths{};
    static inline SystemSettings system{};
    static inline JoystickSettings joystick{};
    static inline PlayerSettings player{};
    static inline AudioSettings audio{};
    static inline ControlSettings controls{};

    // Reads "config.json" and applies it; an installed game then applies the player's own
    // settings file over it (any subset of keys; a "sounds" or "music" list it gives replaces the
    // shipped one). The lists go to `lists` (for play, the audio player's `AudioListPlayer`); with
    // none they are only checked, for the commands that play nothing (a replay check, a
    // recording). Never throws; every problem is logged with the path of the file that has it,
    // the lists' problems also without a taker.
    static void load(AudioLists* lists);

    // Puts every setting back to its built-in default (used by tests and tools).
    static void reset();

    // Keeps the current values of `keys` ("system.width", "controls.jump") in the player's own
    // settings file (`GamePaths::userConfig`): a key whose value differs from what the shipped
    // file and the built-in defaults give is written, one that does not is removed, and the file's
    // other members stay as they were. Written whole with the atomic writer; a file that cannot
    // be read as settings is moved aside first, so nothing of it is lost. True when the file holds
    // the values; otherwise false with the reason logged and put in `problem`.
    static bool savePlayerSettings(const std::vector<std::string>& keys, std::string& problem);
};

// `paths.resource` immediately followed by `subPath`, with no separator added; in an installed
// game a relative result is taken from the game's data folder (see GamePaths).
std::string resourcePath(const std::string& subPath);
