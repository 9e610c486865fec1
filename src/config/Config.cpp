/*
 * Fills the process-wide settings from JSON files and writes chosen ones back to the player's own
 * file. A table of sections ties each JSON key to a pointer into a set of settings; loading,
 * comparing and saving all walk that table. Loading applies the shipped file, then the player's
 * over it, checks the ranges after each, and hands on the sound and music lists last. Saving
 * builds a second set from the built-in defaults and the shipped file, and stores a setting only
 * where it differs from that set. A value that is missing or cannot be converted leaves its
 * setting as it was.
 */
#include "config/Config.h"

#include "base/AtomicFile.h"
#include "base/JsonFile.h"
#include "config/AudioLists.h"
#include "config/GamePaths.h"
#include "core/Log.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <json/json.h>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using Target = std::variant<int*, float*, bool*, std::string*, glm::vec2*, glm::vec3*, glm::vec4*,
                            std::vector<int>*, ControlSettings::Keys*>;

// The pointer's type picks the conversion, in Apply for reading and in ToJson for writing. Nothing
// is owned here, so the setting must outlive the binding.
struct Binding {
    const char* key;
    Target target;
};

// `missingText` is logged with the file's name appended, so it has to end where that name can
// follow.
struct Section {
    const char* name;
    const char* missingText;
    std::vector<Binding> bindings;
};

// One whole set of settings: the process-wide one, or a copy to compare it with.
struct Settings {
    // These are references, so bindings made from a temporary Settings still point at the caller's
    // objects.
    PathSettings& p;
    SystemSettings& s;
    JoystickSettings& j;
    PlayerSettings& pl;
    AudioSettings& a;
    ControlSettings& c;
};

// Refers to Config's own members, so whatever is applied through it changes the live settings at
// once.
Settings processSettings() {
    return {Config::paths,  Config::system, Config::joystick,
            Config::player, Config::audio,  Config::controls};
}

// The sections of `settings` in the order they are applied; keys within a section in file order.
std::vector<Section> sections(const Settings& settings) {
    // Only the addresses depend on `settings`: two calls give the same sections and keys at the
    // same indexes. savePlayerSettings relies on that when it pairs two tables by position.
    PathSettings& p = settings.p;
    SystemSettings& s = settings.s;
    JoystickSettings& j = settings.j;
    PlayerSettings& pl = settings.pl;
    AudioSettings& a = settings.a;
    ControlSettings& c = settings.c;
    return {
        {"paths",
         "Config: No paths found in: ",
         {{"resource", &p.resource},
          {"textures", &p.textures},
          {"models", &p.models},
          {"levels", &p.levels},
          {"records", &p.records},
          {"replays", &p.replays},
          {"sounds", &p.sounds},
          {"music", &p.music},
          {"default-diffuse", &p.defaultDiffuse},
          {"default-specular", &p.defaultSpecular},
          {"default-normal", &p.defaultNormal},
          {"font", &p.font}}},
        {"system",
         "Config: No system values found in: ",
         {{"title", &s.title},
          {"width", &s.width},
          {"height", &s.height},
          {"fullscreen", &s.fullscreen},
          {"vsync", &s.vsync},
          {"transparency", &s.transparency},
          {"line-of-sight", &s.lineOfSight},
          {"fov", &s.fov},
          {"near-plane", &s.nearPlane},
          {"far-plane", &s.farPlane},
          {"look-sensitivity", &s.lookSensitivity},
          {"invert-look", &s.invertLook},
          {"turn-rate", &s.turnRate},
          {"camera-in-world", &s.cameraInWorld},
          {"respawn-ahead", &s.respawnAhead},
          {"shadow-size", &s.shadowSize},
          {"light-near", &s.lightNear},
          {"light-far", &s.lightFar},
          {"light-size", &s.lightSize},
          {"light-offset", &s.lightOffset},
          {"font-size", &s.fontSize},
          {"font-color", &s.fontColor},
          {"text-output", &s.textOutput},
          {"text-position", &s.textPosition},
          {"post-processing", &s.postProcessing},
          {"gamma", &s.gamma},
          {"exposure", &s.exposure},
          {"blur-amount", &s.blurAmount},
          {"blur-factor", &s.blurFactor},
          {"anisotropy", &s.anisotropy},
          {"anisotropy-max", &s.anisotropyMax},
          {"anisotropy-color-only", &s.anisotropyColorOnly},
          {"msaa-samples", &s.msaaSamples},
          {"msaa-samples-max", &s.msaaSamplesMax},
          {"light-values", &s.lightValues},
          {"light-direction", &s.lightDirection},
          {"convex-reduce", &s.convexReduce},
          {"win-delay", &s.winDelay},
          {"menus", &s.menus},
          {"extended-hud", &s.extendedHud},
          {"fullscreen-keys", &s.fullscreenKeys},
          {"game-hud", &s.gameHud},
          {"updates-per-second", &s.updatesPerSecond},
          {"physics-substeps", &s.physicsSubsteps},
          {"render-scale", &s.renderScale},
          {"target-fps", &s.targetFps}}},
        {"joystick",
         "Config: No joystick values found in: ",
         {{"enabled", &j.enabled},
          {"axis-move-player-x", &j.axisMovePlayerX},
          {"axis-move-player-z", &j.axisMovePlayerZ},
          {"axis-look-x", &j.axisLookX},
          {"axis-look-y", &j.axisLookY},
          {"axis-move-camera-x", &j.axisMoveCameraX},
          {"axis-move-camera-z", &j.axisMoveCameraZ},
          {"axis-move-camera-up", &j.axisMoveCameraUp},
          {"axis-move-camera-down", &j.axisMoveCameraDown},
          {"axis-zoom-in", &j.axisZoomIn},
          {"axis-zoom-out", &j.axisZoomOut},
          {"dead-zone", &j.deadZone},
          {"buttons-jump", &j.buttonsJump},
          {"buttons-restart", &j.buttonsRestart},
          {"buttons-editor", &j.buttonsEditor},
          {"buttons-pause", &j.buttonsPause},
          {"buttons-exit", &j.buttonsExit},
          {"buttons-powerup", &j.buttonsPowerUp}}},
        {"player",
         "Config: No player values found in: ",
         {{"spawn", &pl.spawn},
          {"jump-impulse", &pl.jumpImpulse},
          {"jump-force", &pl.jumpForce},
          {"jump-cooldown", &pl.jumpCooldown},
          {"impulse-cooldown", &pl.impulseCooldown},
          {"acceleration", &pl.acceleration},
          {"mass", &pl.mass},
          {"restitution", &pl.restitution},
          {"damping-linear", &pl.dampingLinear},
          {"damping-angular", &pl.dampingAngular},
          {"friction", &pl.friction},
          {"friction-rolling", &pl.frictionRolling}}},
        {"audio",
         "Config: No audio values found in: ",
         {{"volume-sound", &a.volumeSound},
          {"volume-music", &a.volumeMusic},
          {"volume-roll", &a.volumeRoll},
          {"max-velocity-impact", &a.maxVelocityImpact},
          {"max-velocity-roll", &a.maxVelocityRoll},
          {"mute", &a.mute}}},
        {"controls",
         "Config: No controls found in: ",
         {{"forward", &c.forward},
          {"back", &c.back},
          {"left", &c.left},
          {"right", &c.right},
          {"turn-left", &c.turnLeft},
          {"turn-right", &c.turnRight},
          {"jump", &c.jump},
          {"power-up", &c.powerUp},
          {"restart", &c.restart},
          {"pause", &c.pause},
          {"free-camera", &c.freeCamera}}},
    };
}

// Sections the spec'd file has; a file without the newer ones is not missing anything.
bool optionalSection(const Section& section) {
    return std::strcmp(section.name, "controls") == 0;
}

// A JSON number as a finite 32-bit float. Numbers beyond the float range (and the infinities the
// reader makes of overflowing literals) fail: no setting can work with them.
bool finiteFloat(const Json::Value& value, float& out) {
    // Null and booleans pass as well as numbers: null and false become 0, true becomes 1. Text
    // fails.
    if (!value.isConvertibleTo(Json::realValue)) {
        return false;
    }
    const double number = value.asDouble();
    // Tested while still a double: 1e39 is finite here but beyond the largest float, about 3.4e38,
    // and casting it would be undefined.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return false;
    }
    out = static_cast<float>(number);
    return true;
}

// Reads `count` leading components of an array as floats; an index past the end reads as 0.
// Fails, leaving `out` alone, when an element is not a number a float can hold.
template <typename Vec> bool readTuple(const Json::Value& value, Vec& out) {
    // Filled aside, so that a bad third element cannot leave the setting with two new components
    // and one old.
    Vec result(0.0f);
    for (Json::ArrayIndex i = 0; i < Json::ArrayIndex(Vec::length()); ++i) {
        // For a vec3, [1, 2] gives (1, 2, 0), because the missing element reads as null and null
        // converts to 0. A fourth element is never looked at.
        if (!finiteFloat(value[i], result[int(i)])) {
            return false;
        }
    }
    out = result;
    return true;
}

// Applies one member to its setting. Returns false for a value that cannot convert, in which case
// the setting keeps its previous value.
struct Apply {
    const Json::Value& value;
    // Kept with key names only, so that a later message about a name can say which file gave it.
    const std::string& file;

    bool operator()(int* out) const {
        // A fraction within the int range passes and is cut, so 2.7 gives 2; a number beyond that
        // range fails.
        if (!value.isConvertibleTo(Json::intValue)) {
            return false;
        }
        *out = value.asInt();
        return true;
    }
    bool operator()(float* out) const { return finiteFloat(value, *out); }
    bool operator()(bool* out) const {
        // Numbers pass too, 0 as false and 1 as true; a text such as "yes" fails.
        if (!value.isConvertibleTo(Json::booleanValue)) {
            return false;
        }
        *out = value.asBool();
        return true;
    }
    bool operator()(std::string* out) const {
        if (!value.isConvertibleTo(Json::stringValue)) {
            return false;
        }
        std::string text = value.asString();
        // A null member converts to empty text. It keeps the previous value and still counts as
        // valid, so nothing is logged.
        if (!text.empty()) {
            *out = text;
        }
        return true;
    }
    // For the vectors, anything but an array is passed over as valid and changes nothing; only an
    // array with an unusable element fails.
    bool operator()(glm::vec2* out) const { return !value.isArray() || readTuple(value, *out); }
    bool operator()(glm::vec3* out) const { return !value.isArray() || readTuple(value, *out); }
    bool operator()(glm::vec4* out) const { return !value.isArray() || readTuple(value, *out); }
    bool operator()(std::vector<int>* out) const {
        if (!value.isArray()) {
            return true; // a non-array keeps the previous list, silently
        }
        // Collected aside, so one bad element rejects the whole list and the previous one stands.
        // An empty array is valid and clears the list.
        std::vector<int> list;
        for (const Json::Value& element : value) {
            if (!element.isConvertibleTo(Json::intValue)) {
                return false;
            }
            list.push_back(element.asInt());
        }
        *out = std::move(list);
        return true;
    }
    // One key name, or a list of one or two; the names themselves are the input's to check.
    bool operator()(ControlSettings::Keys* out) const {
        std::vector<std::string> names;
        if (value.isString()) {
            // Cannot be empty when it comes through applySection, which skips empty texts before
            // visiting.
            names.push_back(value.asString());
        } else if (value.isArray() && !value.empty() && value.size() <= 2) {
            for (const Json::Value& element : value) {
                if (!element.isString() || element.asString().empty()) {
                    return false;
                }
                names.push_back(element.asString());
            }
        } else {
            // Numbers, an empty list and a list of three or more names end here, and the previous
            // keys stay.
            return false;
        }
        // Names and file change together, so the file recorded is the one that gave the names in
        // force.
        out->names = std::move(names);
        out->file = file;
        return true;
    }
};

// Only logs; whether the old value is kept or a default restored is decided by the caller.
void invalid(const std::string& key, const std::string& file) {
    Log::error("Config: Invalid value for " + key + " in: " + file);
}

// `partial` files (the player's own over the shipped one) need not give every section. `quiet`
// applies without a word: the file was read and reported on before.
void applySection(const Json::Value& root, const Section& section, const std::string& file,
                  bool partial, bool quiet = false) {
    // An absent section comes back as the empty text given as default, so a section written as ""
    // counts as absent too. `root` must be an object, which both callers have checked.
    const Json::Value& value = root.get(section.name, "");
    if (value == Json::Value("")) {
        if (!partial && !quiet && !optionalSection(section)) {
            Log::message(section.missingText + file);
        }
        return;
    }
    if (!value.isObject()) {
        if (!quiet) {
            Log::error("Config: Section " + std::string(section.name) +
                       " is not an object in: " + file);
        }
        return;
    }
    for (const Binding& binding : section.bindings) {
        const Json::Value* member = value.find(binding.key, binding.key + strlen(binding.key));
        // An empty text means "not given" whatever the setting's type, so "width": "" is skipped
        // and not reported as invalid.
        if (member == nullptr || *member == Json::Value("")) {
            continue;
        }
        // The visit stands first in the condition so that the value is applied under `quiet` too;
        // `quiet` only holds back the message.
        if (!std::visit(Apply{*member, file}, binding.target) && !quiet) {
            invalid(std::string(section.name) + "." + binding.key, file);
        }
    }
}

// "Config: system.blur-amount must be from 0 to 8, using 8 in: config.json"
template <typename Value>
void outOfRange(const char* key, const std::string& span, const Value& used,
                const std::string& file) {
    std::ostringstream text;
    text << "Config: " << key << " must be " << span;
    // Decided at compile time, since x, y and z do not exist on the plain numbers this is also
    // used with.
    if constexpr (std::is_same_v<Value, glm::vec3>) {
        text << " in each component, using [" << used.x << ", " << used.y << ", " << used.z << "]";
    } else {
        text << ", using " << used;
    }
    text << " in: " << file;
    Log::error(text.str());
}

// Holds `value` within `range`, taking the nearest value inside (NaN counts as below).
template <typename Value>
void keepWithin(Value& value, const SettingRange& range, const std::string& file) {
    if (range.contains(static_cast<float>(value))) {
        return;
    }
    // The comparison is made in float and the result cast back, so an int setting receives a whole
    // number.
    value = static_cast<Value>(range.nearest(static_cast<float>(value)));
    // Logged after the assignment, so the message shows the value as it is now stored.
    outOfRange(range.key, range.span(), value, file);
}

// The picture's settings that could make a frame take seconds or leave nothing to see.
void checkPictureRanges(const std::string& file) {
    SystemSettings& system = Config::system;
    keepWithin(system.blurAmount, PictureRanges::kBlurAmount, file);
    keepWithin(system.fov, PictureRanges::kFov, file);
    keepWithin(system.nearPlane, PictureRanges::kNearPlane, file);
    // The smallest far plane allowed, derived from the near plane and therefore computed after
    // that one has been corrected. With a factor of 2, a near plane of 0.5 asks for a far plane of
    // at least 1.
    const float farthest = SystemSettings::kMinFarToNear * system.nearPlane;
    // The negated test also catches NaN, for which a plain "less than" would be false.
    if (!(system.farPlane >= farthest)) {
        system.farPlane = farthest;
        outOfRange("system.far-plane", "at least twice system.near-plane", farthest, file);
    }
}

// The simulation's values outside their ranges are taken as the nearest value inside.
void checkSimulationRanges(const std::string& file) {
    // forEach passes each setting with its range, and the generic lambda takes vectors and plain
    // numbers alike.
    SimulationRanges::forEach(
        Config::player, Config::system.updatesPerSecond,
        [&file](const SettingRange& range, auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, glm::vec3>) {
                // Each component is held to the same range on its own, but the vector is reported
                // once, as a whole.
                const glm::vec3 used(range.nearest(value.x), range.nearest(value.y),
                                     range.nearest(value.z));
                // A vector already inside comes back unchanged and is neither rewritten nor
                // logged.
                if (used != value) {
                    outOfRange(range.key, range.span(), used, file);
                    value = used;
                }
            } else {
                keepWithin(value, range, file);
            }
        });
    // Handled apart because forEach is given only the player's settings and the update rate.
    keepWithin(Config::system.physicsSubsteps, SimulationRanges::kPhysicsSubsteps, file);
}

// Values the main loop and the blur buffers cannot work with fall back to their defaults.
void checkRanges(const std::string& file) {
    checkPictureRanges(file);
    checkSimulationRanges(file);
    // The fallbacks are the built-in defaults, not the shipped file's values: a player's
    // blur-factor of 0 ends at the built-in one even where the shipped file gave another.
    const SystemSettings defaults;
    if (Config::system.blurFactor < 1) {
        invalid("system.blur-factor", file);
        Config::system.blurFactor = defaults.blurFactor;
    }
    float& scale = Config::system.renderScale;
    // Negated so that NaN enters as well. A scale of 0.1 then takes the lower end and 3 takes 1;
    // NaN is not below the lower end, so it takes 1 too.
    if (!(scale >= SystemSettings::kMinRenderScale && scale <= 1.0f)) {
        // A scale outside the range is taken as its nearest end; one that is no number at all
        // cannot be, and keeps the full size.
        const float used =
            scale < SystemSettings::kMinRenderScale ? SystemSettings::kMinRenderScale : 1.0f;
        std::ostringstream text;
        text << "Config: system.render-scale must be from 0.25 to 1, using " << used
             << " in: " << file;
        Log::error(text.str());
        scale = used;
    }
    // A turn of more than ten full turns a second, or a backwards one, is no keyboard turn.
    if (!(Config::system.turnRate >= 0.0f && Config::system.turnRate <= 3600.0f)) {
        // Goes back to the default instead of the nearest end, unlike the render scale above.
        invalid("system.turn-rate", file);
        Config::system.turnRate = defaults.turnRate;
    }
    // Zero is accepted; negative, infinite and NaN rates are refused.
    if (!(Config::system.targetFps >= 0.0f) || std::isinf(Config::system.targetFps)) {
        invalid("system.target-fps", file);
        Config::system.targetFps = defaults.targetFps;
    }
}

// Reads a member as text as the JSON library converts it; empty when absent or unconvertible.
std::string readText(const Json::Value& object, const char* key) {
    // Indexing a const object does not add an absent member but yields null, which converts to
    // empty text. `object` must be a JSON object, as both list readers check beforehand.
    const Json::Value& v = object[key];
    return v.isConvertibleTo(Json::stringValue) ? v.asString() : std::string();
}

float readNumber(const Json::Value& object, const char* key, float fallback) {
    const Json::Value& v = object[key];
    // Null has to be caught here: finiteFloat would take it as 0, and an effect without a volume
    // would be silent.
    if (v.isNull()) {
        return fallback;
    }
    float number = fallback;
    // A text or an overflowing number also gives the fallback, without a message.
    return finiteFloat(v, number) ? number : fallback;
}

// A bad element costs only itself; the others are still taken, in the order of the list.
std::vector<AudioLists::Effect> readSounds(const Json::Value& list, const std::string& file) {
    std::vector<AudioLists::Effect> effects;
    for (const Json::Value& element : list) {
        if (!element.isObject()) {
            Log::error("Config: Invalid sounds element in: " + file);
            continue;
        }
        const std::string name = readText(element, "name");
        const std::string sound = readText(element, "file");
        // Skipped without a word, unlike an element that is no object at all.
        if (name.empty() || sound.empty()) {
            continue;
        }
        // An absent `loop` is null, which converts to false; a text does not convert and counts as
        // false as well.
        const Json::Value& loop = element["loop"];
        effects.push_back({name, sound, readNumber(element, "volume", 1.0f),
                           loop.isConvertibleTo(Json::booleanValue) && loop.asBool()});
    }
    return effects;
}

// Works as readSounds does, except that a song needs nothing but its file.
std::vector<AudioLists::Song> readMusic(const Json::Value& list, const std::string& file) {
    std::vector<AudioLists::Song> songs;
    for (const Json::Value& element : list) {
        if (!element.isObject()) {
            Log::error("Config: Invalid music element in: " + file);
            continue;
        }
        const std::string song = readText(element, "file");
        if (song.empty()) {
            continue;
        }
        songs.push_back({song, readNumber(element, "volume", 1.0f)});
    }
    return songs;
}

// Reads one settings file into `root`; false, with the reason logged, when it cannot be used.
// A missing player's file is no problem and says nothing; one that is there but cannot be read
// (a folder, a pipe, a read error) is said to be so, whoever's it is.
bool readFile(const std::string& file, bool optional, Json::Value& root) {
    std::string errors;
    switch (JsonFile::parse(file, root, errors)) {
    case JsonFile::Status::CannotOpen:
        // An absent optional file logs nothing, an absent required one logs one line, and a file
        // that is there but cannot be read logs two.
        if (!optional || !errors.empty()) {
            Log::error("Config: Could not load config: " + file);
        }
        if (!errors.empty()) {
            // The reason is worded to follow the path, as in "config.json is a folder, not a
            // file".
            Log::error("Config: " + file + " " + errors);
        }
        return false;
    case JsonFile::Status::ParseFailed:
        Log::error("Config: Failed to parse config: " + file);
        Log::error(errors);
        return false;
    case JsonFile::Status::Ok:
        break;
    }
    // A file holding [1, 2] parses well but has no named sections; the lookups that follow need an
    // object.
    if (!root.isObject()) {
        Log::error("Config: The file is not a JSON object: " + file);
        return false;
    }
    return true;
}

// The settings of one file over the current ones; a `partial` file need not give every section.
void applySettings(const Json::Value& root, const std::string& file, bool partial) {
    for (const Section& section : sections(processSettings())) {
        applySection(root, section, file, partial);
    }
    // Run after each file, so a bad shipped value is corrected and blamed on the shipped file
    // before the player's file is laid over it.
    checkRanges(file);
}

// A setting's value as the settings file writes it.
struct ToJson {
    Json::Value operator()(const int* v) const { return Json::Value(*v); }
    Json::Value operator()(const float* v) const { return Json::Value(static_cast<double>(*v)); }
    Json::Value operator()(const bool* v) const { return Json::Value(*v); }
    Json::Value operator()(const std::string* v) const { return Json::Value(*v); }
    template <int N, typename T> Json::Value tuple(const glm::vec<N, T>& v) const {
        Json::Value list(Json::arrayValue);
        for (int i = 0; i < N; ++i) {
            list.append(static_cast<double>(v[i]));
        }
        return list;
    }
    Json::Value operator()(const glm::vec2* v) const { return tuple(*v); }
    Json::Value operator()(const glm::vec3* v) const { return tuple(*v); }
    Json::Value operator()(const glm::vec4* v) const { return tuple(*v); }
    Json::Value operator()(const std::vector<int>* v) const {
        Json::Value list(Json::arrayValue);
        for (const int element : *v) {
            list.append(element);
        }
        return list;
    }
    Json::Value operator()(const ControlSettings::Keys* v) const {
        // One name is written as a plain text and two as a list, the two forms Apply reads back.
        if (v->names.size() == 1) {
            return Json::Value(v->names.front());
        }
        Json::Value list(Json::arrayValue);
        for (const std::string& name : v->names) {
            list.append(name);
        }
        return list;
    }
};

// Whether two targets of the same kind (the same key of two sets of settings) hold one value.
bool sameValue(const Target& a, const Target& b) {
    return std::visit(
        [&b](auto* x) {
            // std::get throws when `b` holds another kind of pointer, so both targets must come
            // from the same place in two tables.
            const auto* y = std::get<decltype(x)>(b);
            if constexpr (std::is_same_v<decltype(x), ControlSettings::Keys*>) {
                // The file the names came from is left out: the same keys given by two files are
                // equal.
                return x->names == y->names;
            } else {
                // Compares the values pointed at, not the addresses, and floats exactly. Equal
                // numbers in two files went through the same conversion, so they do match.
                return *x == *y;
            }
        },
        a);
}

} // namespace

// Does not reset anything first: a setting that neither file gives keeps its current value, even
// one left by an earlier load. With `lists` null, the sound and music lists are still read and
// their errors logged, but nobody receives them.
void Config::load(AudioLists* lists) {
    const GamePaths& paths = GamePaths::current();
    const std::string shippedFile = paths.shippedConfig();
    const std::string& userFile = paths.userConfig();
    Json::Value shipped;
    Json::Value user;
    const bool haveShipped = readFile(shippedFile, false, shipped);
    // Both files are read before either is applied, so when neither can be used the settings stay
    // untouched. An empty path means there is no player's file to look for.
    const bool haveUser = !userFile.empty() && readFile(userFile, true, user);
    if (!haveShipped && !haveUser) {
        return;
    }
    if (haveShipped) {
        applySettings(shipped, shippedFile, false);
    }
    // Laid over key by key: a player's file that gives only system.fov leaves the other shipped
    // values standing.
    if (haveUser) {
        applySettings(user, userFile, true);
    }

    // A list the player's file gives replaces the shipped one; one it gives wrongly is reported
    // and the shipped one plays.
    const auto list = [&](const char* name, const Json::Value*& chosen, std::string& from) {
        // A player's file without the list is passed over in silence, whereas the shipped file is
        // expected to have it.
        if (haveUser && user.isMember(name)) {
            if (user[name].isArray()) {
                // Points into `user` or `shipped`, so neither may be changed or destroyed until
                // the list has been read below.
                chosen = &user[name];
                from = userFile;
                return;
            }
            Log::error("Config: No " + std::string(name) + " array found in: " + userFile);
        }
        if (haveShipped) {
            // Indexing adds a null member when the list is absent; null is no array, so the
            // absence is reported below. The addition stays in this local copy and reaches no
            // file.
            if (shipped[name].isArray()) {
                chosen = &shipped[name];
                from = shippedFile;
                return;
            }
            Log::error("Config: No " + std::string(name) + " array found in: " + shippedFile);
        }
    };
    const Json::Value* sounds = nullptr;
    std::string soundsFile;
    list("sounds", sounds, soundsFile);
    // Still null when neither file gives a usable list, and then takeEffects is not called at all.
    // An empty array is different: it is handed on as an empty list.
    if (sounds != nullptr) {
        const std::vector<AudioLists::Effect> effects = readSounds(*sounds, soundsFile);
        if (lists != nullptr) {
            lists->takeEffects(effects);
        }
    }
    const Json::Value* music = nullptr;
    std::string musicFile;
    list("music", music, musicFile);
    if (music != nullptr) {
        const std::vector<AudioLists::Song> songs = readMusic(*music, musicFile);
        if (lists != nullptr) {
            lists->takeSongs(songs);
        }
    }
}

// Restores the built-in defaults only; no file is read until load is called. The objects are
// assigned to in place, so pointers to the settings remain valid.
void Config::reset() {
    paths = PathSettings{};
    system = SystemSettings{};
    joystick = JoystickSettings{};
    player = PlayerSettings{};
    audio = AudioSettings{};
    controls = ControlSettings{};
}

// Brings the player's file in line with the current values of the settings named in `keys`, each
// written as "section.member", such as "system.fov". A setting that equals what the player would
// have without the file is taken out of it, so a later change of the shipped value still takes
// effect. On failure the reason is in `problem`, which is left alone on success.
bool Config::savePlayerSettings(const std::vector<std::string>& keys, std::string& problem) {
    const GamePaths& paths = GamePaths::current();
    const std::string& file = paths.userConfig();
    // Reports to the caller and to the log in one step; its false is what each failing exit
    // returns.
    const auto fail = [&problem, &file](const std::string& why) {
        problem = why;
        Log::error("Config: Could not save the player's settings " + file + ": " + why);
        return false;
    };
    if (file.empty()) {
        return fail("there is no home folder to keep them in");
    }
    // What the settings would be without the player's file: the built-in defaults under the
    // shipped file, read again as the player may have changed it meanwhile.
    PathSettings p;
    SystemSettings s;
    JoystickSettings j;
    PlayerSettings pl;
    AudioSettings a;
    ControlSettings c;
    // Points at the six locals above, which start as the built-in defaults and must outlive this
    // table.
    const std::vector<Section> base = sections({p, s, j, pl, a, c});
    Json::Value shipped;
    std::string errors;
    // When the shipped file cannot be used, the comparison is with the built-in defaults alone,
    // and that is no reason to fail.
    if (JsonFile::parse(paths.shippedConfig(), shipped, errors) == JsonFile::Status::Ok &&
        shipped.isObject()) {
        for (const Section& section : base) {
            applySection(shipped, section, paths.shippedConfig(), false, true);
        }
    }

    // The player's file as it is, kept but for the keys given.
    Json::Value root(Json::objectValue);
    bool changed = false; // the file must be written
    errors.clear();
    switch (JsonFile::parse(file, root, errors)) {
    case JsonFile::Status::Ok:
        if (root.isObject()) {
            break;
        }
        // Valid JSON that is no object, such as a bare list, cannot hold sections and is treated
        // like a file that does not parse.
        [[fallthrough]];
    case JsonFile::Status::ParseFailed: {
        // Moved before anything is written, so the player's text survives under its new name even
        // if the write later fails.
        const std::string aside = AtomicFile::moveAside(file);
        if (aside.empty()) {
            return fail("it cannot be read as settings, nor be moved aside");
        }
        Log::error("Config: The player's settings " + file +
                   " could not be read as settings; it is kept as " + aside);
        // Starts afresh, since `root` may hold a value that is no object or part of a file that
        // failed to parse.
        root = Json::Value(Json::objectValue);
        // Nothing is left at the file's own name, so a new one is written even if none of the keys
        // needs an entry.
        changed = true;
        break;
    }
    case JsonFile::Status::CannotOpen:
        // The file is there but cannot be read, so saving stops rather than replace content it has
        // not seen.
        if (!errors.empty()) {
            return fail(errors);
        }
        // No file yet. `changed` stays false, so none is created unless some key needs an entry.
        root = Json::Value(Json::objectValue);
        break;
    }

    const std::vector<Section> current = sections(processSettings());
    for (const std::string& key : keys) {
        // "system.fov" splits into "system" and "fov". Without a dot the member is empty and
        // matches no key, so such an entry is passed over in silence, as an unknown name is.
        const std::size_t dot = key.find('.');
        const std::string name = key.substr(0, dot);
        const std::string member = dot == std::string::npos ? "" : key.substr(dot + 1);
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (name != current[i].name) {
                continue;
            }
            for (std::size_t k = 0; k < current[i].bindings.size(); ++k) {
                if (member != current[i].bindings[k].key) {
                    continue;
                }
                const Target& now = current[i].bindings[k].target;
                // Indexing adds an absent section as null. Null, or anything else that is no
                // object, becomes an empty object before members are looked up in it.
                Json::Value& section = root[name];
                if (!section.isObject()) {
                    section = Json::Value(Json::objectValue);
                }
                // If the shipped fov is 70 and the current one is 70 again, a 90 in the player's
                // file is removed; if the current one is 80, then 80 is written.
                if (sameValue(now, base[i].bindings[k].target)) {
                    if (section.isMember(member)) {
                        section.removeMember(member);
                        changed = true;
                    }
                } else {
                    section[member] = std::visit(ToJson{}, now);
                    // The file's earlier value is not compared, so a key that differs from the
                    // base leads to a write each time.
                    changed = true;
                }
                // Has to be the last step for this key: removing the section destroys what the
                // reference `section` names.
                if (section.empty()) {
                    root.removeMember(name);
                }
            }
        }
    }
    // Also keeps an absent file absent when each given key is at its base value, instead of
    // creating one with an empty object.
    if (!changed) {
        return true; // the file holds the values already
    }
    // The folder must exist before the write, which creates its temporary file beside the target.
    if (!GamePaths::makePrivateFolders(std::filesystem::path(file).parent_path().string(),
                                       errors)) {
        return fail(errors);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "    ";
    // Six significant digits hide a float's binary tail: 0.1f widened to double is about
    // 0.1000000015 and is written as 0.1. Longer values are rounded, so 1234.567 is stored as
    // 1234.57.
    writer["precision"] = 6;
    const std::string text = Json::writeString(writer, root) + "\n";
    // With the default options a symbolic link at this name is followed and stays in place, and a
    // folder that refuses new files makes the save fail instead of rewriting the file where it is.
    if (AtomicFile::write(file, text) != AtomicFile::Result::Ok) {
        return fail("the file cannot be written");
    }
    return true;
}

// The two parts are joined as plain text without a separator, so one must end or the other begin
// with it. The setting is read at each call, so a reload counts from the next call on.
std::string resourcePath(const std::string& subPath) {
    return GamePaths::current().data(Config::paths.resource + subPath);
}
