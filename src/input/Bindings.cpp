/*
 * Keeps a table from actions to keys and answers both ways: which keys an action has, and which
 * action already holds a key. The constructor fills the table with the game's own keys. Settings
 * then go over it through `applyControls`, and a single choice by the player through `rebind`;
 * both ask `takenBy` for clashes and end in `follow`, which carries jump and pause over to the
 * actions tied to them. Queries take the device or the latch from the caller, so the key table is
 * the only state kept here. The two name tables are indexed by enum value and must stay in the
 * order of their enums.
 */
#include "input/Bindings.h"

#include "core/Log.h"

Bindings::Bindings() {
    Keys none;
    // Empty slots must hold `Unknown` explicitly: key 0 is A, so a zeroed slot would read as the A
    // key. An action with no `bind` below simply has no keys.
    none.fill(sf::Keyboard::Unknown);
    mKeys.fill(none);
    using K = sf::Keyboard;
    bind(InputAction::Forward, {K::W, K::Up});
    bind(InputAction::Back, {K::S, K::Down});
    bind(InputAction::Left, {K::A, K::Left});
    bind(InputAction::Right, {K::D, K::Right});
    bind(InputAction::TurnLeft, {K::Q});
    bind(InputAction::TurnRight, {K::E});
    bind(InputAction::Jump, {K::Space, K::RControl});
    // V also duplicates in the editor. Such pairs are allowed only where `sharesKeys` exempts one
    // of the two actions, so a key added here for an action of play should be checked against the
    // others.
    bind(InputAction::UsePowerUp, {K::V});
    bind(InputAction::ZoomIn, {K::PageUp});
    bind(InputAction::ZoomOut, {K::PageDown});
    bind(InputAction::FreeCamera, {K::F});
    bind(InputAction::FlyFast, {K::LShift, K::Numpad0});
    bind(InputAction::FlyUp, {K::Space, K::RControl});
    bind(InputAction::FlyDown, {K::X, K::RShift});
    bind(InputAction::Pause, {K::P, K::Pause});
    bind(InputAction::Quit, {K::Escape});
    bind(InputAction::CapturePointer, {K::LControl});
    bind(InputAction::Restart, {K::T});
    // In the order of the levels, not of the digits: index 0 is Num1 and index 9 is Num0, which
    // gives level 10 the 0 key.
    const K::Key levels[] = {K::Num1, K::Num2, K::Num3, K::Num4, K::Num5,
                             K::Num6, K::Num7, K::Num8, K::Num9, K::Num0};
    for (unsigned level = 0; level < 10; ++level) {
        // `levelKey` adds the index to `Level1`, so the ten level actions must stay next to each
        // other in `InputAction`.
        bind(levelKey(level), {levels[level]});
    }
    bind(InputAction::DebugDrawer, {K::Divide});
    bind(InputAction::ScreenTexture, {K::Multiply});
    bind(InputAction::NextSong, {K::Return});
    bind(InputAction::SoundUp, {K::Insert});
    bind(InputAction::SoundDown, {K::Delete});
    bind(InputAction::MusicUp, {K::Home});
    bind(InputAction::MusicDown, {K::End});
    bind(InputAction::Mute, {K::M});
    bind(InputAction::ReloadShaders, {K::R});
    bind(InputAction::Help, {K::F1});
    bind(InputAction::PerformanceOutput, {K::F2});
    bind(InputAction::Wireframe, {K::F3});
    bind(InputAction::MagFilter, {K::F4});
    bind(InputAction::MinFilter, {K::F5});
    bind(InputAction::Anisotropy, {K::F6});
    bind(InputAction::PostProcessing, {K::F7});
    bind(InputAction::Culling, {K::F8});
    bind(InputAction::Transparency, {K::F9});
    bind(InputAction::Multisampling, {K::F10});
    bind(InputAction::ReloadSettings, {K::BackSpace});
    bind(InputAction::ReloadAssets, {K::C});
    bind(InputAction::Ghost, {K::G});
    bind(InputAction::ReplayFaster, {K::Right});
    bind(InputAction::ReplayNormal, {K::Left});
    bind(InputAction::EditorAdd, {K::N});
    bind(InputAction::EditorPaletteNext, {K::RBracket});
    bind(InputAction::EditorPalettePrevious, {K::LBracket});
    bind(InputAction::EditorDuplicate, {K::V});
    bind(InputAction::EditorRemove, {K::K});
    bind(InputAction::EditorUndo, {K::Z});
    bind(InputAction::EditorRedo, {K::Y});
    bind(InputAction::EditorGrid, {K::H});
    bind(InputAction::EditorFlags, {K::J});
    bind(InputAction::EditorSave, {K::F12});
    bind(InputAction::FullScreen, {K::F11});
    bind(InputAction::FullScreenChord, {K::Return});
    bind(InputAction::FullScreenModifier, {K::LAlt, K::RAlt});
    bind(InputAction::MenuUp, {K::Up, K::W});
    bind(InputAction::MenuDown, {K::Down, K::S});
    bind(InputAction::MenuPageUp, {K::PageUp});
    bind(InputAction::MenuPageDown, {K::PageDown});
    bind(InputAction::MenuAccept, {K::Return, K::Space});
    bind(InputAction::MenuBack, {K::Escape});
    // `follow` overwrites this once pause is rebound and restores it from here when pause has the
    // game's own keys again.
    bind(InputAction::MenuResume, {K::P, K::Pause}); // the keys of `Pause`
    bind(InputAction::MenuLeft, {K::Left, K::A});
    bind(InputAction::MenuRight, {K::Right, K::D});
}

void Bindings::bind(InputAction action, std::initializer_list<sf::Keyboard::Key> keys) {
    Keys& slot = mKeys[static_cast<std::size_t>(action)];
    // Cleared first so that a shorter list leaves no old key behind: binding one key to an action
    // that had two empties the second slot.
    slot.fill(sf::Keyboard::Unknown);
    std::size_t i = 0;
    for (const sf::Keyboard::Key key : keys) {
        // The array has no room past `kMaxKeys`; writing on would run into the next action's keys.
        if (i == kMaxKeys) {
            break;
        }
        slot[i++] = key;
    }
}

bool Bindings::held(const InputDevice& device, InputAction action) const {
    for (const sf::Keyboard::Key key : keysOf(action)) {
        // `Unknown` marks an empty slot, so it is sorted out before the device is asked.
        if (key != sf::Keyboard::Unknown && device.isKeyPressed(key)) {
            return true;
        }
    }
    return false;
}

bool Bindings::pressedOnce(KeyLatch& latch, InputAction action) const {
    for (const sf::Keyboard::Key key : keysOf(action)) {
        // The order of the two tests matters: asking the latch can change its state, so it must be
        // asked about real keys only.
        if (key != sf::Keyboard::Unknown && latch.keyPressedOnce(key)) {
            return true;
        }
    }
    return false;
}

// Gives 0 to `kMaxKeys`. With jump on Space and RControl, holding both gives 2, so the same key
// must not stand in both slots or one finger would count twice; `applyControls` and `rebind` see
// to that.
int Bindings::heldCount(const InputDevice& device, InputAction action) const {
    int count = 0;
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != sf::Keyboard::Unknown && device.isKeyPressed(key)) {
            ++count;
        }
    }
    return count;
}

namespace {

using K = sf::Keyboard;

// Names of keys in SFML's order, from A (0) to Pause.
constexpr const char* kKeyNames[] = {
    "A",       "B",       "C",        "D",         "E",         "F",        "G",
    "H",       "I",       "J",        "K",         "L",         "M",        "N",
    "O",       "P",       "Q",        "R",         "S",         "T",        "U",
    "V",       "W",       "X",        "Y",         "Z",         "Num0",     "Num1",
    "Num2",    "Num3",    "Num4",     "Num5",      "Num6",      "Num7",     "Num8",
    "Num9",    "Escape",  "LControl", "LShift",    "LAlt",      "LSystem",  "RControl",
    "RShift",  "RAlt",    "RSystem",  "Menu",      "LBracket",  "RBracket", "Semicolon",
    "Comma",   "Period",  "Quote",    "Slash",     "Backslash", "Tilde",    "Equal",
    "Hyphen",  "Space",   "Return",   "BackSpace", "Tab",       "PageUp",   "PageDown",
    "End",     "Home",    "Insert",   "Delete",    "Add",       "Subtract", "Multiply",
    "Divide",  "Left",    "Right",    "Up",        "Down",      "Numpad0",  "Numpad1",
    "Numpad2", "Numpad3", "Numpad4",  "Numpad5",   "Numpad6",   "Numpad7",  "Numpad8",
    "Numpad9", "F1",      "F2",       "F3",        "F4",        "F5",       "F6",
    "F7",      "F8",      "F9",       "F10",       "F11",       "F12",      "F13",
    "F14",     "F15",     "Pause"};
// Checks the count, not the order. `keyName` and `keyNamed` both use the position as the key's
// value, so two swapped names would compile and then show and accept the wrong keys.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == K::KeyCount, "a name for every key");

// What each action is called in messages, in the order of `InputAction`.
constexpr const char* kActionNames[] = {"roll forward",
                                        "roll back",
                                        "roll left",
                                        "roll right",
                                        "turn left",
                                        "turn right",
                                        "jump",
                                        "use power-up",
                                        "zoom in",
                                        "zoom out",
                                        "free camera",
                                        "fast flight",
                                        "fly up",
                                        "fly down",
                                        "pause",
                                        "quit",
                                        "free the pointer",
                                        "restart",
                                        "level 1",
                                        "level 2",
                                        "level 3",
                                        "level 4",
                                        "level 5",
                                        "level 6",
                                        "level 7",
                                        "level 8",
                                        "level 9",
                                        "level 10",
                                        "physics debug lines",
                                        "screen texture",
                                        "next song",
                                        "sound volume up",
                                        "sound volume down",
                                        "music volume up",
                                        "music volume down",
                                        "mute",
                                        "reload shaders",
                                        "help",
                                        "performance output",
                                        "wireframe",
                                        "texture magnification",
                                        "mipmaps",
                                        "anisotropic filtering",
                                        "bloom and tone mapping",
                                        "view frustum culling",
                                        "transparency",
                                        "multisampling",
                                        "reload settings",
                                        "reload models",
                                        "ghost",
                                        "replay faster",
                                        "replay at 1x",
                                        "the editor's add",
                                        "the editor's next piece",
                                        "the editor's previous piece",
                                        "the editor's duplicate",
                                        "the editor's remove",
                                        "the editor's undo",
                                        "the editor's redo",
                                        "the editor's grid",
                                        "the editor's flags",
                                        "the editor's save",
                                        "full screen",
                                        "full screen",
                                        "full screen",
                                        "menu up",
                                        "menu down",
                                        "menu page up",
                                        "menu page down",
                                        "menu choose",
                                        "menu back",
                                        "resume",
                                        "menu left",
                                        "menu right"};
// As above, only the count is checked: an action inserted in the middle of `InputAction` needs its
// text at the same place here, or the messages after it name the wrong action.
static_assert(sizeof kActionNames / sizeof kActionNames[0] == Bindings::kActions,
              "a name for every action");

// Actions that share keys with play by design: they act in another mode (flight, the editor,
// replays, menus) or only with another key held (Alt+Return).
bool sharesKeys(InputAction action) {
    // The ranges in the default case rest on the order of `InputAction`: anything placed between
    // `EditorAdd` and `EditorSave`, or after `MenuUp`, is exempt without being named here.
    // `FullScreen` itself is not exempt, so F11 cannot be given to an action of play.
    switch (action) {
    case InputAction::FlyFast:
    case InputAction::FlyUp:
    case InputAction::FlyDown:
    case InputAction::ReplayFaster:
    case InputAction::ReplayNormal:
    case InputAction::FullScreenChord:
    case InputAction::FullScreenModifier:
        return true;
    default:
        return (action >= InputAction::EditorAdd && action <= InputAction::EditorSave) ||
               action >= InputAction::MenuUp;
    }
}

// The editor reads these keys itself, while it has a selection.
bool editorKey(sf::Keyboard::Key key) {
    // F12 is bound to `EditorSave` and Numpad0 to `FlyFast`, which `sharesKeys` both exempts, so
    // the search in `takenBy` would miss them. The range relies on SFML numbering the number pad
    // keys in a row.
    return key == K::F12 || (key >= K::Numpad0 && key <= K::Numpad9);
}

} // namespace

const std::array<Bindings::Rebindable, Bindings::kRebindable>& Bindings::rebindable() {
    using C = ControlSettings;
    // Built at the first call and kept, so references to it stay valid. Fewer rows than
    // `kRebindable` would still compile and leave rows with a null setting and member pointer,
    // which `applyControls` would then use; change the count together with the rows.
    static const std::array<Rebindable, kRebindable> actions = {{
        {InputAction::Forward, "controls.forward", "Roll forward", &C::forward},
        {InputAction::Back, "controls.back", "Roll back", &C::back},
        {InputAction::Left, "controls.left", "Roll left", &C::left},
        {InputAction::Right, "controls.right", "Roll right", &C::right},
        {InputAction::TurnLeft, "controls.turn-left", "Turn left", &C::turnLeft},
        {InputAction::TurnRight, "controls.turn-right", "Turn right", &C::turnRight},
        {InputAction::Jump, "controls.jump", "Jump", &C::jump},
        {InputAction::UsePowerUp, "controls.power-up", "Use power-up", &C::powerUp},
        {InputAction::Restart, "controls.restart", "Restart", &C::restart},
        {InputAction::Pause, "controls.pause", "Pause", &C::pause},
        {InputAction::FreeCamera, "controls.free-camera", "Free camera", &C::freeCamera},
    }};
    return actions;
}

const char* Bindings::keyName(sf::Keyboard::Key key) {
    // `Unknown` is negative in SFML, so the lower bound catches it as well as the upper one
    // catches `KeyCount`.
    return key >= 0 && key < K::KeyCount ? kKeyNames[key] : "";
}

// Compares the whole name with its case: "LShift" is found, "lshift" gives `Unknown`.
sf::Keyboard::Key Bindings::keyNamed(const std::string& name) {
    for (int key = 0; key < K::KeyCount; ++key) {
        if (name == kKeyNames[key]) {
            return static_cast<sf::Keyboard::Key>(key);
        }
    }
    return K::Unknown;
}

std::string Bindings::keysText(InputAction action) const {
    std::string text;
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != K::Unknown) {
            // The separator depends on the text so far, not on the slot, so a key found only in
            // the second slot is shown without a leading " / ".
            text += (text.empty() ? "" : " / ") + std::string(keyName(key));
        }
    }
    return text.empty() ? "none" : text;
}

const char* Bindings::describe(InputAction action) {
    const auto index = static_cast<std::size_t>(action);
    // `Count` is a valid enum value but has no text; it gives an empty string instead of a read
    // past the table.
    return index < kActions ? kActionNames[index] : "";
}

// `key` must be a real key. Empty slots hold `Unknown`, so asking about `Unknown` would name the
// first action that has a free slot. With several holders the first in the order of `InputAction`
// is named. The texts returned are literals and outlive the table.
const char* Bindings::takenBy(sf::Keyboard::Key key, InputAction action) const {
    if (editorKey(key)) {
        return "the editor";
    }
    for (std::size_t other = 0; other < kActions; ++other) {
        const auto otherAction = static_cast<InputAction>(other);
        // Skipping `action` itself lets it keep a key it already has, or move its second key to
        // the front.
        if (otherAction == action || sharesKeys(otherAction)) {
            continue;
        }
        for (const sf::Keyboard::Key bound : mKeys[other]) {
            if (bound == key) {
                return describe(otherAction);
            }
        }
    }
    return nullptr;
}

void Bindings::applyControls(const ControlSettings& controls) {
    // A fresh table is the source of the game's own keys, since this one may already hold rebound
    // ones.
    const Bindings own;
    // Marks the actions that hold keys from the settings; only these can be refused below.
    std::array<bool, kRebindable> rebound{};
    for (std::size_t i = 0; i < kRebindable; ++i) {
        const Rebindable& r = rebindable()[i];
        const auto slot = static_cast<std::size_t>(r.action);
        // Reset before the setting is read, so that a setting removed since the last load gives
        // the game's own keys back, and each `continue` below leaves a valid slot. Clashes wait
        // until all choices are in place: with jump on V and power-up on Space, checking one at a
        // time would refuse a swap that is fine as a whole.
        mKeys[slot] = own.mKeys[slot];
        const ControlSettings::Keys& setting = controls.*r.keys;
        if (setting.names.empty()) {
            continue;
        }
        Keys keys;
        keys.fill(K::Unknown);
        bool known = true;
        // Names past `kMaxKeys` are not looked at. The setting replaces both slots: naming only V
        // for jump leaves the second slot empty, and RControl no longer jumps.
        for (std::size_t n = 0; n < setting.names.size() && n < kMaxKeys; ++n) {
            keys[n] = keyNamed(setting.names[n]);
            known = known && keys[n] != K::Unknown;
        }
        // One unknown name refuses the whole setting, even if the other name is good.
        if (!known) {
            Log::error("Config: Invalid value for " + std::string(r.setting) +
                       " in: " + setting.file);
            continue;
        }
        // The same key named twice would count twice in `heldCount`.
        if (keys[1] == keys[0]) {
            keys[1] = K::Unknown;
        }
        mKeys[slot] = keys;
        rebound[i] = true;
    }
    // A refused action takes its own keys back, which may take a key another rebound action
    // chose: check again until every key is where one action alone has it.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < kRebindable; ++i) {
            const Rebindable& r = rebindable()[i];
            const auto slot = static_cast<std::size_t>(r.action);
            if (!rebound[i]) {
                continue;
            }
            for (const sf::Keyboard::Key key : mKeys[slot]) {
                // When two rebound actions ask for the same key, the one earlier in `rebindable`
                // is checked first and gives way; the later one then finds the key free.
                const char* holder = key == K::Unknown ? nullptr : takenBy(key, r.action);
                if (holder == nullptr) {
                    continue;
                }
                // Must come before the message, where `keysText` shows the keys now in use. `key`
                // is a copy, so it still names the refused key afterwards, and the `break` stops
                // the walk over the slot just replaced.
                mKeys[slot] = own.mKeys[slot];
                rebound[i] = false;
                again = true;
                Log::error("Config: " + std::string(r.setting) + " gives " + keyName(key) +
                           ", which is already the key of " + holder + "; using " +
                           keysText(r.action) + " in: " + (controls.*r.keys).file);
                break;
            }
        }
    }
    // Last, because a refusal above can still change the keys of jump or pause.
    follow();
}

const char* Bindings::rebind(InputAction action, sf::Keyboard::Key key) {
    // Asked before anything is written, so a refusal leaves the table as it was.
    if (const char* holder = takenBy(key, action)) {
        return holder;
    }
    Keys& keys = mKeys[static_cast<std::size_t>(action)];
    // With jump on Space and RControl, choosing RControl gives RControl alone, while choosing B
    // gives B and RControl. The old first key is dropped, not moved to the second slot.
    if (keys[1] == key) {
        keys[1] = K::Unknown;
    }
    keys[0] = key;
    follow();
    return nullptr;
}

// Fills in the names only and skips empty slots. `applyControls` reads them back through
// `keyNamed`, and takes an empty list as a wish for the game's own keys.
ControlSettings::Keys Bindings::keysSetting(InputAction action) const {
    ControlSettings::Keys setting;
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != K::Unknown) {
            setting.names.emplace_back(keyName(key));
        }
    }
    return setting;
}

// Compares both slots with the game's own and copies the pair if either differs, so it can run
// after any change and also undoes an earlier copy. Code that changes jump or pause by `bind`
// alone does not get this.
void Bindings::follow() {
    const Bindings own;
    const auto slot = [](InputAction action) { return static_cast<std::size_t>(action); };
    // Flying up is the free camera's jump; the pause menu closes with the key that opens it.
    mKeys[slot(InputAction::FlyUp)] =
        mKeys[slot(InputAction::Jump)] == own.mKeys[slot(InputAction::Jump)]
            ? own.mKeys[slot(InputAction::FlyUp)]
            : mKeys[slot(InputAction::Jump)];
    // With pause on B and the Pause key, both close the menu too; without this the key that opened
    // it would not.
    mKeys[slot(InputAction::MenuResume)] =
        mKeys[slot(InputAction::Pause)] == own.mKeys[slot(InputAction::Pause)]
            ? own.mKeys[slot(InputAction::MenuResume)]
            : mKeys[slot(InputAction::Pause)];
}
