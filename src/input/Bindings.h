#pragma once

#include "config/Config.h"
#include "input/KeyLatch.h"

#include <SFML/Window/Keyboard.hpp>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

// What a key does, whoever reads it: play, the menus or the command keys.
enum class InputAction {
    // Play: steering and jumping the marble, the follow camera's zoom, the free camera.
    Forward,
    Back,
    Left,
    Right,
    TurnLeft,
    TurnRight,
    Jump,
    UsePowerUp, // the power-up the marble holds
    ZoomIn,
    ZoomOut,
    FreeCamera,
    FlyFast,
    FlyUp,
    FlyDown,
    Pause,
    Quit,
    CapturePointer,
    Restart,
    // Play: levels 1 to 10 (also from every menu), the debug drawer and the screen texture.
    Level1,
    Level2,
    Level3,
    Level4,
    Level5,
    Level6,
    Level7,
    Level8,
    Level9,
    Level10,
    DebugDrawer,
    ScreenTexture,
    // Audio.
    NextSong,
    SoundUp,
    SoundDown,
    MusicUp,
    MusicDown,
    Mute,
    // The command keys, in the order they are handled.
    ReloadShaders,
    Help,
    PerformanceOutput,
    Wireframe,
    MagFilter,
    MinFilter,
    Anisotropy,
    PostProcessing,
    Culling,
    Transparency,
    Multisampling,
    ReloadSettings,
    ReloadAssets,
    Ghost,
    // While a replay plays and the camera follows its marble: faster (2x, 4x), back to 1x.
    ReplayFaster,
    ReplayNormal,
    // The editor, read only in the free camera, where the play keys do not reach the marble.
    EditorAdd,
    EditorPaletteNext,
    EditorPalettePrevious,
    EditorDuplicate,
    EditorRemove,
    EditorUndo,
    EditorRedo,
    EditorGrid,
    EditorFlags,
    EditorSave,
    // Window and full screen (`system.fullscreen-keys`): F11 alone, or Return while Alt is held.
    FullScreen,
    FullScreenChord,
    FullScreenModifier,
    // The menus.
    MenuUp,
    MenuDown,
    MenuPageUp,
    MenuPageDown,
    MenuAccept,
    MenuBack,
    MenuResume, // closes the pause menu, besides `MenuBack`
    MenuLeft,   // the options screen: the value of the selected row down...
    MenuRight,  // ...and up
    Count
};

// The table from keys to actions: up to `kMaxKeys` keys per action, in the order they are tried.
// Built with the game's own keys; the input mapping owns one and everything that reads keys by
// action asks it. Main thread only.
class Bindings {
  public:
    static constexpr std::size_t kMaxKeys = 2;
    static constexpr std::size_t kActions = static_cast<std::size_t>(InputAction::Count);
    using Keys = std::array<sf::Keyboard::Key, kMaxKeys>; // Unknown: no key

    // The game's own keys.
    Bindings();

    // Binds `action` to `keys` (at most `kMaxKeys`; the rest are ignored), replacing its keys.
    void bind(InputAction action, std::initializer_list<sf::Keyboard::Key> keys);
    const Keys& keysOf(InputAction action) const { return mKeys[static_cast<std::size_t>(action)]; }

    // True while some key of `action` is held on `device`.
    bool held(const InputDevice& device, InputAction action) const;
    // True once per press of a key of `action` (see `KeyLatch::keyPressedOnce`); the keys are
    // tried in order and the first one pressed ends the look, so later ones stay unlatched.
    bool pressedOnce(KeyLatch& latch, InputAction action) const;
    // How many keys of `action` are held (a held jump pushes once per key held).
    int heldCount(const InputDevice& device, InputAction action) const;

    // An action of play the player may rebind: its `controls.*` setting, what the options screen
    // calls it, and where the settings hold its keys.
    struct Rebindable {
        InputAction action;
        const char* setting; // "controls.jump"
        const char* label;   // "Jump"
        ControlSettings::Keys ControlSettings::*keys;
    };
    static constexpr std::size_t kRebindable = 11;
    static const std::array<Rebindable, kRebindable>& rebindable();

    // A key's name in the settings and on screen ("Space", "LShift", "Num1"); empty for Unknown.
    static const char* keyName(sf::Keyboard::Key key);
    // The key of that name, or Unknown.
    static sf::Keyboard::Key keyNamed(const std::string& name);
    // The keys of `action` as the options screen shows them: "W / Up"; "none".
    std::string keysText(InputAction action) const;
    // What an action is called in messages: "mute", "level 1".
    static const char* describe(InputAction action);
    // What `key` already does besides `action`, among the actions that must not share keys (a
    // key of two once-per-press actions would act for the first alone): its description, or
    // null when it is free. The free camera's flight and editor keys, the replay's speed, the
    // menus and the full screen chord share keys with play by design (they act in other modes)
    // and do not count; the editor's number pad and F12 (its save) do.
    const char* takenBy(sf::Keyboard::Key key, InputAction action) const;

    // Gives the rebindable actions the keys `controls` names, over the game's own keys; an action
    // it names no keys for keeps the game's own. An unknown name, or a key that another action
    // already has, is reported with the setting and its file, and that action keeps the game's
    // own keys. The free camera's up follows the jump's keys, and the pause menu's closing key
    // the pause's, once they are rebound.
    void applyControls(const ControlSettings& controls);
    // The options screen's rebinding: `key` becomes the first key of `action`, its second stays
    // (unless it is `key`). Refused, returning what already has the key, when another action
    // does; null when done.
    const char* rebind(InputAction action, sf::Keyboard::Key key);
    // The settings' form of `action`'s keys, for the player's file.
    ControlSettings::Keys keysSetting(InputAction action) const;

    // The level key `index` (0 to 9).
    static InputAction levelKey(unsigned index) {
        return static_cast<InputAction>(static_cast<unsigned>(InputAction::Level1) + index);
    }

  private:
    // The keys that follow a rebound jump and pause.
    void follow();

    std::array<Keys, kActions> mKeys;
};
