/*
 * Shows the settings as rows under headings and changes them in place. The constructor builds the
 * rows once; mSelectable maps the selection's index to a row number, which leaves the headings
 * out. update turns input into a selection or a call to change, which writes the new value, notes
 * its setting in mChanged and has refreshValues renew the texts and the layout. Key and button
 * rows start a wait instead, during which updateWait alone handles the input until a press is
 * taken or the wait is cancelled. back saves the noted settings and leaves the screen.
 */
#include "menu/OptionsScreen.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "game/GameControl.h"
#include "input/Input.h"
#include "input/MenuActions.h"
#include "menu/FrontEnd.h"
#include "menu/MenuCanvas.h"
#include "menu/MenuStyle.h"
#include "render/Display.h"
#include "render/TextRenderer.h"

#include <SFML/Window/VideoMode.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace MenuStyle;

// The hint's entries, which a narrow panel puts on lines of their own.
constexpr const char* kEntryGap = "    ";
constexpr const char* kHint = "Left / Right: change    Return: set key    Escape: back";
// The widest value a row shows while it waits.
constexpr const char* kPressKey = "Press a key";
constexpr const char* kPressButton = "Press a button";

// The choices of the rows that pick from a list.
constexpr float kTargets[] = {0.0f, 30.0f, 60.0f};
constexpr float kScales[] = {0.25f, 0.5f, 0.75f, 1.0f};
// Must stay in rising order: change counts the choices up to the configured maximum and stops at
// the first one above it.
constexpr int kSamples[] = {1, 2, 4, 8, 16};
// Runs parallel to kShadowNames: an index found here picks the name there, so the two need the
// same length and order.
constexpr int kShadowSizes[] = {512, 1024, 2048, 4096};
constexpr const char* kShadowNames[] = {"Low", "Medium", "High", "Very high"};
// Mouse sensitivity in thousandths of a radian per pixel.
constexpr float kSensitivityStep = 0.5f;
// With the step above this makes 20 choices, 0.5 to 10.0; zero is not one of them.
constexpr float kSensitivityMost = 10.0f;

// The pad's button lists the screen sets.
struct ButtonList {
    const char* label;
    const char* setting;
    // A pointer to member, so the same entry serves to read the list from Config::joystick and to
    // replace it.
    std::vector<int> JoystickSettings::*buttons;
};
// A button row's index is its place in this table; build adds one row for each entry.
const ButtonList kButtonLists[] = {
    {"Pad: jump", "joystick.buttons-jump", &JoystickSettings::buttonsJump},
    {"Pad: use power-up", "joystick.buttons-powerup", &JoystickSettings::buttonsPowerUp},
    {"Pad: restart", "joystick.buttons-restart", &JoystickSettings::buttonsRestart},
    {"Pad: pause", "joystick.buttons-pause", &JoystickSettings::buttonsPause},
    {"Pad: quit", "joystick.buttons-exit", &JoystickSettings::buttonsExit},
    {"Pad: free camera", "joystick.buttons-editor", &JoystickSettings::buttonsEditor},
};

float widthOf(const std::string& text, float scale) {
    return static_cast<float>(TextRenderer::instance().measure(text).x) * scale;
}
const char* onOff(bool on) {
    return on ? "On" : "Off";
}

// The index of the choice nearest `value`.
template <typename T, std::size_t N> int nearest(const T (&choices)[N], float value) {
    // The strict comparison keeps the earlier choice on a tie: 45 lies as far from 30 as from 60
    // in kTargets and gives index 1, which is 30.
    int best = 0;
    for (int i = 1; i < static_cast<int>(N); ++i) {
        if (std::fabs(static_cast<float>(choices[i]) - value) <
            std::fabs(static_cast<float>(choices[best]) - value)) {
            best = i;
        }
    }
    return best;
}

// `index` moved by `delta` within `count` choices: around the ends when `wraps`, else stopping.
int stepped(int index, int count, int delta, bool wraps) {
    // Guards the division by count below.
    if (count <= 0) {
        return 0;
    }
    // From index 0 of 4 by -1, wrapping gives (-1 + 4) % 4 = 3 and stopping gives 0. The added
    // count is needed because % keeps a negative sign.
    return wraps ? ((index + delta) % count + count) % count
                 : std::clamp(index + delta, 0, count - 1);
}

// Breaks `text` into lines at most `limit` wide: between its entries (`kEntryGap` apart) while
// they fit, else between the words of an entry. False when a single word is wider.
bool wrap(const std::string& text, float scale, float limit, std::vector<std::string>& out) {
    // Lines are appended to `out`, which is not cleared, so the status and the hint can share one
    // list. A false return may leave some lines behind in it.
    std::string line;
    const auto add = [&](const std::string& part, const char* gap) {
        const std::string joined = line.empty() ? part : line + gap + part;
        // Only a line with something on it is broken off; a part on an empty line is taken as it
        // is, its width having been checked before.
        if (!line.empty() && widthOf(joined, scale) > limit) {
            out.push_back(line);
            line = part;
        } else {
            line = joined;
        }
    };
    const std::string gap(kEntryGap);
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further gap, find returns npos, and the minimum makes the text's end the end
        // of the last entry.
        const std::size_t end = std::min(text.find(gap, start), text.size());
        const std::string entry = text.substr(start, end - start);
        if (widthOf(entry, scale) <= limit) {
            add(entry, kEntryGap);
        } else {
            // The entry is too wide for one line, so its words are added one by one; its first
            // word may still join the line begun by the entry before.
            std::size_t word = 0;
            while (word < entry.size()) {
                const std::size_t space = std::min(entry.find(' ', word), entry.size());
                const std::string piece = entry.substr(word, space - word);
                if (widthOf(piece, scale) > limit) {
                    return false;
                }
                // Two spaces in a row give an empty piece, which would only add a stray space.
                if (!piece.empty()) {
                    add(piece, " ");
                }
                word = space + 1;
            }
        }
        // After the last entry this lies beyond the text's end, which ends the loop.
        start = end + gap.size();
    }
    out.push_back(line); // an empty line keeps its place
    return true;
}

std::string buttonsText(const std::vector<int>& buttons) {
    std::string text;
    for (const int button : buttons) {
        text += (text.empty() ? "" : ", ") + std::to_string(button);
    }
    return text.empty() ? "none" : text;
}

} // namespace

OptionsScreen::OptionsScreen(FrontEnd& frontEnd) : MenuScreen(frontEnd) {
    build();
    mChanged.reserve(32);
}

void OptionsScreen::build() {
    const auto add = [this](Kind kind, const std::string& label, int index = 0) {
        // Runs before the row is pushed, while mRows.size() is still the index the new row will
        // get.
        if (kind != Kind::Heading) {
            mSelectable.push_back(static_cast<int>(mRows.size()));
        }
        mRows.push_back({kind, label, index, {}});
    };
    add(Kind::Heading, "Picture");
    add(Kind::WindowSize, "Window size");
    add(Kind::FullScreen, "Full screen");
    add(Kind::TargetFps, "Frame-rate target");
    add(Kind::RenderScale, "Render scale");
    add(Kind::Multisampling, "Multisampling");
    add(Kind::Shadows, "Shadow detail");
    add(Kind::Bloom, "Bloom and tone mapping");
    add(Kind::Heading, "Sound");
    add(Kind::SoundVolume, "Effects volume");
    add(Kind::MusicVolume, "Music volume");
    add(Kind::Mute, "Mute");
    add(Kind::Heading, "Controls");
    // The row keeps its position in Bindings::rebindable(), through which refreshValues and
    // takeKey find its action and setting.
    for (std::size_t i = 0; i < Bindings::kRebindable; ++i) {
        add(Kind::Key, Bindings::rebindable()[i].label, static_cast<int>(i));
    }
    add(Kind::MouseSensitivity, "Mouse sensitivity");
    add(Kind::InvertLook, "Invert vertical look");
    for (std::size_t i = 0; i < std::size(kButtonLists); ++i) {
        add(Kind::Button, kButtonLists[i].label, static_cast<int>(i));
    }
    // The selection counts selectable rows, not all rows, and stops at the ends because the list
    // is long enough to scroll.
    mSelection = MenuList(static_cast<int>(mSelectable.size()), false);
}

void OptionsScreen::shown() {
    mSelection.select(0);
    mScroll = 0;
    mWaiting = Wait::None;
    mStatus.clear();
    mChanged.clear();
    // The screen's modes, and the window's own size among them.
    mModes.clear();
    // The same size can be listed several times with different colour depths; the duplicates go
    // below.
    for (const sf::VideoMode& mode : sf::VideoMode::getFullscreenModes()) {
        mModes.emplace_back(static_cast<int>(mode.width), static_cast<int>(mode.height));
    }
    const glm::ivec3 own = window();
    // With its own size in the list, the window-size row steps to the neighbours of the present
    // size even when that is no screen mode.
    mModes.emplace_back(own.x, own.y);
    // std::unique drops only equal neighbours, so the sizes are sorted first, by width and then by
    // height.
    std::sort(mModes.begin(), mModes.end(), [](const glm::ivec2& a, const glm::ivec2& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    mModes.erase(std::unique(mModes.begin(), mModes.end()), mModes.end());
    if (GameControl* const game = mFrontEnd.mGame) {
        mFrontEnd.releasePointer(*game);
    }
    refreshValues();
}

glm::ivec3 OptionsScreen::window() const {
    const std::shared_ptr<Display> display =
        mFrontEnd.mGame ? mFrontEnd.mGame->getDisplay() : nullptr;
    // In full screen the windowed size is asked of the display, since Config::system.width and
    // height may then hold another size. The third component is the full-screen flag, so that a
    // switch alone already makes the result differ from mShownWindow.
    const SystemSettings& system = Config::system;
    const sf::Vector2i size = display && system.fullscreen
                                  ? display->windowedSize()
                                  : sf::Vector2i(system.width, system.height);
    return {size.x, size.y, system.fullscreen ? 1 : 0};
}

void OptionsScreen::refreshValues() {
    const SystemSettings& system = Config::system;
    const Audio& audio = Audio::instance();
    const Bindings& bindings = Input::instance().mBindings;
    char text[64];
    // Kept for update, which compares it with window() to notice a size or full-screen change made
    // outside these rows or taking effect later.
    mShownWindow = window();
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        Row& row = mRows[i];
        // The selection cannot move during a wait, so the selected row is the one waiting and
        // shows the prompt.
        const bool waitingHere = waiting() && static_cast<int>(i) == selectedRow();
        switch (row.kind) {
        case Kind::Heading:
            row.value.clear();
            break;
        case Kind::WindowSize:
            row.value = std::to_string(mShownWindow.x) + " x " + std::to_string(mShownWindow.y);
            break;
        case Kind::FullScreen:
            row.value = onOff(system.fullscreen);
            break;
        case Kind::TargetFps:
            // Zero or less means no target.
            if (system.targetFps > 0.0f) {
                std::snprintf(text, sizeof text, "%g fps", static_cast<double>(system.targetFps));
                row.value = text;
            } else {
                row.value = "Off";
            }
            break;
        case Kind::RenderScale:
            row.value =
                std::to_string(static_cast<int>(std::lround(system.renderScale * 100.0f))) + "%";
            break;
        case Kind::Multisampling:
            row.value = system.msaaSamples <= 1 ? "Off" : std::to_string(system.msaaSamples) + "x";
            break;
        case Kind::Shadows: {
            const int index = nearest(kShadowSizes, static_cast<float>(system.shadowSize));
            // A size that is not in the table is shown as its number, not under the nearest name:
            // 3000 is nearest to 2048 but reads "3000".
            row.value = kShadowSizes[index] == system.shadowSize
                            ? std::string(kShadowNames[index])
                            : std::to_string(system.shadowSize);
            break;
        }
        case Kind::Bloom:
            row.value = onOff(system.postProcessing);
            break;
        case Kind::SoundVolume:
        case Kind::MusicVolume: {
            const float volume =
                row.kind == Kind::SoundVolume ? audio.mSoundVolume : audio.mMusicVolume;
            row.value = std::to_string(static_cast<int>(std::lround(volume * 100.0f))) + "%";
            break;
        }
        case Kind::Mute:
            row.value = onOff(audio.mMuted);
            break;
        case Kind::Key:
            row.value =
                waitingHere
                    ? kPressKey
                    : bindings.keysText(
                          Bindings::rebindable()[static_cast<std::size_t>(row.index)].action);
            break;
        case Kind::MouseSensitivity:
            // The setting is in radians per pixel and the row in thousandths of that: 0.0025 reads
            // "2.5".
            std::snprintf(text, sizeof text, "%.1f",
                          static_cast<double>(system.lookSensitivity * 1000.0f));
            row.value = text;
            break;
        case Kind::InvertLook:
            row.value = onOff(system.invertLook);
            break;
        case Kind::Button:
            row.value =
                waitingHere
                    ? kPressButton
                    : buttonsText(Config::joystick.*
                                  kButtonLists[static_cast<std::size_t>(row.index)].buttons);
            break;
        }
    }
    // The new texts may be wider or narrower, so the layout is made again even though the window
    // and the font are the same.
    layout(true);
}

void OptionsScreen::touched(const char* key) {
    // A setting changed several times is noted once.
    if (std::find(mChanged.begin(), mChanged.end(), key) == mChanged.end()) {
        mChanged.emplace_back(key);
    }
}

// Steps the selected row's value by `delta`. Return and clicks come with `wraps` set, so one key
// can cycle through all choices; Left and Right come without it and stop at the ends. On/off rows
// ignore both arguments and flip.
void OptionsScreen::change(int delta, bool wraps) {
    GameControl* game = mFrontEnd.mGame;
    const std::shared_ptr<Display> display = game ? game->getDisplay() : nullptr;
    SystemSettings& system = Config::system;
    Audio& audio = Audio::instance();
    // The reference stays valid throughout, as mRows does not grow after build; the second switch
    // reads it again.
    const Row& row = mRows[static_cast<std::size_t>(selectedRow())];
    mStatus.clear();
    switch (row.kind) {
    case Kind::Heading:
        return;
    case Kind::WindowSize: {
        const glm::ivec2 now(window());
        const auto at = std::find(mModes.begin(), mModes.end(), now);
        // The window may have been resized since shown made the list. A size not found counts as
        // index 0, so the step starts from the smallest mode.
        const int index = at == mModes.end() ? 0 : static_cast<int>(at - mModes.begin());
        const glm::ivec2 size = mModes[static_cast<std::size_t>(
            stepped(index, static_cast<int>(mModes.size()), delta, wraps))];
        if (display && now != size) {
            display->setWindowedSize(sf::Vector2i(size.x, size.y));
            if (!system.fullscreen) {
                Input::instance().windowResized(*display, size.x, size.y);
            }
        }
        touched("system.width");
        touched("system.height");
        break;
    }
    case Kind::FullScreen:
        if (display) {
            display->toggleFullscreen();
        }
        touched("system.fullscreen");
        break;
    case Kind::TargetFps:
        system.targetFps = kTargets[stepped(nearest(kTargets, system.targetFps),
                                            static_cast<int>(std::size(kTargets)), delta, wraps)];
        touched("system.target-fps");
        break;
    case Kind::RenderScale:
        system.renderScale = kScales[stepped(nearest(kScales, system.renderScale),
                                             static_cast<int>(std::size(kScales)), delta, wraps)];
        touched("system.render-scale");
        break;
    case Kind::Multisampling: {
        // The cycle ends at the configured maximum, as F10's does.
        int count = 0;
        while (count < static_cast<int>(std::size(kSamples)) &&
               kSamples[count] <= std::max(system.msaaSamplesMax, 1)) {
            ++count;
        }
        // nearest searches the whole table, so its index may lie beyond count, and stepped brings
        // it back in. With 16 samples set and a maximum of 4, index 4 of 3 choices becomes index
        // 2, which is 4 samples, for a step either way.
        system.msaaSamples = kSamples[stepped(
            nearest(kSamples, static_cast<float>(system.msaaSamples)), count, delta, wraps)];
        touched("system.msaa-samples");
        break;
    }
    case Kind::Shadows:
        system.shadowSize =
            kShadowSizes[stepped(nearest(kShadowSizes, static_cast<float>(system.shadowSize)),
                                 static_cast<int>(std::size(kShadowSizes)), delta, wraps)];
        touched("system.shadow-size");
        break;
    case Kind::Bloom:
        // With a display the switch goes through it; without one only the setting is flipped.
        if (display) {
            display->togglePostProcessing();
        } else {
            system.postProcessing = !system.postProcessing;
        }
        touched("system.post-processing");
        break;
    case Kind::SoundVolume:
    case Kind::MusicVolume: {
        const bool sound = row.kind == Kind::SoundVolume;
        const float now = sound ? audio.mSoundVolume : audio.mMusicVolume;
        float next = Audio::stepped(now, 0.1f * static_cast<float>(delta));
        // A step that leaves the volume as it was is taken for the end of the range. When
        // wrapping, it jumps to the other end: a step up from the top goes to 0.
        if (wraps && next == now) {
            next = delta > 0 ? 0.0f : 1.0f;
        }
        if (sound) {
            audio.setSoundVolume(next);
            // Config gets the value read back from the audio, so the saved volume is the one in
            // use.
            Config::audio.volumeSound = audio.mSoundVolume;
            touched("audio.volume-sound");
        } else {
            audio.setMusicVolume(next);
            Config::audio.volumeMusic = audio.mMusicVolume;
            touched("audio.volume-music");
        }
        // A volume change unmutes, as the volume keys do.
        if (Config::audio.mute != audio.mMuted) {
            Config::audio.mute = audio.mMuted;
            touched("audio.mute");
        }
        break;
    }
    case Kind::Mute:
        audio.toggleMute();
        Config::audio.mute = audio.mMuted;
        touched("audio.mute");
        break;
    case Kind::Key:
    case Kind::Button:
        // Only begins the wait; the refreshValues at the end then puts the prompt into the row.
        startWait();
        break;
    case Kind::MouseSensitivity: {
        const int steps = static_cast<int>(kSensitivityMost / kSensitivityStep);
        // Index 0 stands for one step, 0.5. A sensitivity of 0.0025 is 5 steps and so index 4; one
        // up is index 5, and (5 + 1) * 0.5 / 1000 gives 0.003. The clamp takes values outside the
        // range, such as 0, to the nearest end.
        const int index = std::clamp(
            static_cast<int>(std::lround(system.lookSensitivity * 1000.0f / kSensitivityStep)) - 1,
            0, steps - 1);
        system.lookSensitivity = static_cast<float>(stepped(index, steps, delta, wraps) + 1) *
                                 kSensitivityStep / 1000.0f;
        touched("system.look-sensitivity");
        break;
    }
    case Kind::InvertLook:
        system.invertLook = !system.invertLook;
        touched("system.invert-look");
        break;
    }
    // These four were written straight into Config, so the running game is told once the new value
    // is in place.
    switch (row.kind) {
    case Kind::TargetFps:
    case Kind::RenderScale:
    case Kind::Multisampling:
    case Kind::Shadows:
        if (game) {
            game->pictureChanged();
        }
        break;
    default:
        break;
    }
    refreshValues();
}

void OptionsScreen::startWait() {
    const Row& row = mRows[static_cast<std::size_t>(selectedRow())];
    const InputDevice& device = Input::instance().device();
    mWaiting = row.kind == Kind::Key ? Wait::Key : Wait::Button;
    // Whatever is down now, such as the Return that opened the wait, is recorded as held. It
    // counts as a press only after it has been let go and pressed again.
    for (int key = 0; key < sf::Keyboard::KeyCount; ++key) {
        mHeldKeys[static_cast<std::size_t>(key)] =
            device.isKeyPressed(static_cast<sf::Keyboard::Key>(key));
    }
    for (unsigned pad = 0; pad < sf::Joystick::Count; ++pad) {
        for (unsigned button = 0; button < sf::Joystick::ButtonCount; ++button) {
            mHeldButtons[pad][button] = device.isJoystickButtonPressed(pad, button);
        }
    }
    // The four spaces before "Escape" are kEntryGap, so wrap can put the two parts on separate
    // lines in a narrow panel.
    mStatus = (mWaiting == Wait::Key ? "Press the new key for " : "Press the new button for ") +
              row.label + "    Escape: cancel";
}

void OptionsScreen::updateWait(const MenuActions& actions) {
    // The wait reads the keys themselves: Return and Space are keys to choose too. Escape (or the
    // pad's back) cancels a key's wait; a button's wait takes the pad's back as its button.
    if (mWaiting == Wait::Key && actions.back) {
        mWaiting = Wait::None;
        mStatus.clear();
        refreshValues();
        return;
    }
    const Input& input = Input::instance();
    const InputDevice& device = input.mLatch.device();
    for (int code = 0; code < sf::Keyboard::KeyCount; ++code) {
        const auto key = static_cast<sf::Keyboard::Key>(code);
        const bool held = device.isKeyPressed(key);
        // A key tapped between two steps is up again, yet its press came as an event.
        const bool pressed = (held && !mHeldKeys[static_cast<std::size_t>(code)]) ||
                             input.mLatch.mKeyPresses.count(key) > 0;
        // Updated before the press is judged, also for keys that are up, so a key released during
        // the wait can be pressed anew.
        mHeldKeys[static_cast<std::size_t>(code)] = held;
        if (!pressed) {
            continue;
        }
        // A button's wait is cancelled here, as the check at the top looks at `actions.back` for a
        // key's wait only.
        if (key == sf::Keyboard::Escape) {
            mWaiting = Wait::None;
            mStatus.clear();
            refreshValues();
            return;
        }
        // In a button's wait other keys are passed over, while their held state is still kept up
        // to date.
        if (mWaiting == Wait::Key) {
            takeKey(key);
            return;
        }
    }
    if (mWaiting != Wait::Button) {
        return;
    }
    for (unsigned pad = 0; pad < sf::Joystick::Count && device.isJoystickConnected(pad); ++pad) {
        for (unsigned button = 0; button < sf::Joystick::ButtonCount; ++button) {
            const bool held = device.isJoystickButtonPressed(pad, button);
            // A press is the change from up to down since the last step. A button held since
            // startWait does not count.
            const bool pressed = held && !mHeldButtons[pad][button];
            mHeldButtons[pad][button] = held;
            if (pressed) {
                takeButton(static_cast<int>(button));
                return;
            }
        }
    }
}

void OptionsScreen::takeKey(sf::Keyboard::Key key) {
    Input& input = Input::instance();
    const Row& row = mRows[static_cast<std::size_t>(selectedRow())];
    const Bindings::Rebindable& r = Bindings::rebindable()[static_cast<std::size_t>(row.index)];
    // Cleared before refreshValues, which would otherwise still write the prompt into the row. The
    // selected row stays as it is, since update moves nothing during a wait.
    mWaiting = Wait::None;
    // The key acts no more in this press: it is taken, not a menu's key.
    input.mLatch.keyPressedOnce(key);
    // A returned name means that another action holds the key: nothing is written to Config or
    // noted as changed, and the wait ends with the status naming that action.
    if (const char* holder = input.mBindings.rebind(r.action, key)) {
        mStatus = std::string(Bindings::keyName(key)) + " is already the key of " + holder;
    } else {
        ControlSettings::Keys& setting = Config::controls.*r.keys;
        setting = input.mBindings.keysSetting(r.action);
        // Set after the assignment above, which replaces the whole setting.
        setting.file = GamePaths::current().userConfig();
        touched(r.setting);
        mStatus = row.label + ": " + input.mBindings.keysText(r.action);
    }
    refreshValues();
}

void OptionsScreen::takeButton(int button) {
    const Row& row = mRows[static_cast<std::size_t>(selectedRow())];
    const ButtonList& list = kButtonLists[static_cast<std::size_t>(row.index)];
    mWaiting = Wait::None;
    // Uses up the press, so the button does not also act on the menu.
    Input::instance().mLatch.buttonsPressedOnce({button});
    for (const ButtonList& other : kButtonLists) {
        const std::vector<int>& buttons = Config::joystick.*other.buttons;
        // The row's own list is left out, so pressing a button it already has is accepted and not
        // reported as a conflict.
        if (&other != &list && std::find(buttons.begin(), buttons.end(), button) != buttons.end()) {
            mStatus = "Button " + std::to_string(button) + " is already the " + other.label;
            refreshValues();
            return;
        }
    }
    // The whole list is replaced: buttons 0 and 3 become just the one pressed.
    Config::joystick.*list.buttons = {button};
    touched(list.setting);
    mStatus = row.label + ": " + std::to_string(button);
    refreshValues();
}

void OptionsScreen::selectRow(int row) {
    // Headings are not in mSelectable, so asking for one leaves the selection and the scrolling
    // alone.
    const auto at = std::find(mSelectable.begin(), mSelectable.end(), row);
    if (at != mSelectable.end()) {
        mSelection.select(static_cast<int>(at - mSelectable.begin()));
        scrollToSelection();
    }
}

// Moves mScroll, the row in the top slot, just far enough to show the selection. Needs a valid
// mLayout.visibleRows, so layout calls it again after each new layout.
void OptionsScreen::scrollToSelection() {
    const int row = selectedRow();
    const int visible = mLayout.visibleRows;
    // The group's heading shows with its first row.
    const int top =
        row > 0 && mRows[static_cast<std::size_t>(row - 1)].kind == Kind::Heading ? row - 1 : row;
    if (top < mScroll) {
        mScroll = top;
    }
    // Comes after the upward case, so that the selected row itself has the last word. With 10
    // visible rows and mScroll 0, selecting row 14 sets mScroll to 5 and shows rows 5 to 14.
    if (row >= mScroll + visible) {
        mScroll = row - visible + 1;
    }
    // Keeps the last page full: 30 rows with 10 visible scroll to 20 at most. When all rows fit,
    // the upper bound is 0.
    mScroll = std::clamp(mScroll, 0, std::max(0, static_cast<int>(mRows.size()) - visible));
}

int OptionsScreen::rowAt(int x, int y) const {
    const float px = static_cast<float>(x);
    // The pointer's y counts down from the window's top, the layout's up from the bottom: y 20 in
    // a window 600 high becomes 580.
    const float py = static_cast<float>(Config::system.height) - static_cast<float>(y);
    for (int slot = 0; slot < mLayout.visibleRows; ++slot) {
        const int row = mScroll + slot;
        if (row >= static_cast<int>(mRows.size())) {
            break;
        }
        const glm::vec4 r = rowRect(row);
        // The lower edge belongs to the row and the upper does not, so a point on the line between
        // two rows meets only one of them.
        if (px >= r.x && px < r.x + r.z && py >= r.y && py < r.y + r.w) {
            return mRows[static_cast<std::size_t>(row)].kind == Kind::Heading ? -1 : row;
        }
    }
    return -1;
}

void OptionsScreen::update(const MenuActions& actions, float dt) {
    (void)dt;
    layout(false); // the pointer meets the rows where they are drawn
    // The window takes its new size after the change that asked for it (a full screen left
    // comes back to its own size a step later), and F11 switches the full screen here too.
    if (window() != mShownWindow) {
        refreshValues();
        mFrontEnd.mDirty = true;
    }
    // Nothing below runs during a wait, so the keys being chosen neither move the selection nor
    // leave the screen.
    if (waiting()) {
        updateWait(actions);
        return;
    }
    const int before = mSelection.selected();
    const int scrolled = mScroll;
    // Only a moving pointer selects; one at rest over a row would otherwise undo each move made
    // with the keys.
    if (actions.pointerMoved) {
        const int hovered = rowAt(actions.pointer.x, actions.pointer.y);
        if (hovered >= 0) {
            selectRow(hovered);
        }
    }
    bool accept = actions.accept;
    // A click selects its row and accepts it in one go. Of several clicks in a step the last one
    // on a selectable row counts, and change still runs once.
    for (const sf::Vector2i& click : *actions.clicks) {
        const int row = rowAt(click.x, click.y);
        if (row >= 0) {
            selectRow(row);
            accept = true;
        }
    }
    int move = actions.move;
    // The wheel replaces the step from the keys: one row per update, up for a positive turn,
    // however far it was turned.
    if (actions.wheel != 0.0f) {
        move = actions.wheel > 0.0f ? -1 : 1;
    }
    // A page is one row less than is visible, so 10 visible rows move by 9 and one row stays in
    // view. The maximum keeps a page at one row or more.
    mSelection.move(move + actions.page * std::max(1, mLayout.visibleRows - 1));
    if (mSelection.selected() != before) {
        scrollToSelection();
    }
    // Scrolling is compared too, since it changes the picture even where the selection ends up as
    // it was.
    if (mSelection.selected() != before || mScroll != scrolled) {
        mFrontEnd.mDirty = true;
    }
    // One step does one thing: accepting comes before changing, and changing before going back.
    if (accept) {
        change(1, true);
        return;
    }
    if (actions.change != 0) {
        const Kind kind = mRows[static_cast<std::size_t>(selectedRow())].kind;
        // Left and Right do nothing on key and button rows; only accepting starts a wait there.
        if (kind != Kind::Key && kind != Kind::Button) {
            change(actions.change, false);
        }
        return;
    }
    if (actions.back) {
        back();
    }
}

void OptionsScreen::back() {
    // The window's own size is the one kept, also while it covers the screen.
    SystemSettings& system = Config::system;
    // Config's size is lent to the save: the windowed size goes in, the settings are written, and
    // the size in use comes back, because the layout and the canvas read these fields.
    const int width = system.width;
    const int height = system.height;
    const glm::ivec3 own = window();
    system.width = own.x;
    system.height = own.y;
    std::string problem;
    // Without a change no save is made.
    if (!mChanged.empty()) {
        Config::savePlayerSettings(mChanged, problem);
    }
    system.width = width;
    system.height = height;
    mChanged.clear();
    // Comes last, when this screen has nothing left to do.
    mFrontEnd.mStack.pop();
}

glm::vec4 OptionsScreen::rowRect(int row) const {
    const int slot = row - mScroll;
    // A row scrolled out of view gets an empty rectangle, which no point can hit in rowAt.
    if (slot < 0 || slot >= mLayout.visibleRows) {
        return glm::vec4(0.0f);
    }
    // Returns left, bottom, width and height. Slots count down from rowsTop, hence slot + 1 for
    // the bottom edge: with rowsTop 530 and a step of 30, slot 0 begins at y 500.
    return {mLayout.panel.x, mLayout.rowsTop - static_cast<float>(slot + 1) * mLayout.rowStep,
            mLayout.panel.z, mLayout.rowStep};
}

glm::vec2 OptionsScreen::labelPen(int row) const {
    const glm::vec4 r = rowRect(row);
    const float fs = fontSize() * mLayout.scale;
    const bool heading = mRows[static_cast<std::size_t>(row)].kind == Kind::Heading;
    // Headings start further left than the rows below them. The baseline lies 0.35 of the row's
    // height above its bottom: 10.5, rounded to 11, for a row of 30.
    return {r.x + std::round((heading ? 0.5f : 0.8f) * fs), r.y + std::round(0.35f * r.w)};
}

glm::vec2 OptionsScreen::valuePen(int row) const {
    const glm::vec4 r = rowRect(row);
    const float fs = fontSize() * mLayout.scale;
    const std::string& value = mRows[static_cast<std::size_t>(row)].value;
    // Right-aligned: the pen starts the value's own width before the inset at the panel's right
    // edge, so it depends on the text that refreshValues last wrote.
    return {std::round(r.x + r.z - std::round(0.8f * fs) - widthOf(value, mLayout.scale)),
            r.y + std::round(0.35f * r.w)};
}

// Remakes the layout when the texts have changed (`changed`) or when the window or the font
// differs from those it was made for; otherwise it costs one comparison.
void OptionsScreen::layout(bool changed) {
    const glm::ivec3 key = layoutKey();
    if (!changed && key == mLayout.madeFor) {
        return;
    }
    // The returned scale is not needed, as layoutAt stores it in mLayout.
    fittingScale([this](float scale) { return layoutAt(scale); });
    mLayout.madeFor = key;
    // The number of visible rows may be another one now, so the selection is brought back into
    // view.
    scrollToSelection();
    mFrontEnd.mDirty = true;
}

// Lays the screen out at `scale`, and returns false when the width, the footer or the number of
// rows does not fit, so that fittingScale tries a smaller one.
bool OptionsScreen::layoutAt(float scale) {
    const float width = static_cast<float>(Config::system.width);
    const float height = static_cast<float>(Config::system.height);
    const float fs = fontSize() * scale;
    const float rowStep = std::round(fs * 1.5f);
    const float lineStep = std::round(fs * 1.25f);
    const float inset = std::round(0.8f * fs);
    const float gap = 1.5f * fs; // between a label and its value
    const float margin = fs;
    float labels = widthOf("Options", scale);
    // The two prompts are measured even when none is shown, so that starting a wait does not widen
    // the panel or shrink the text.
    float values = std::max(widthOf(kPressKey, scale), widthOf(kPressButton, scale));
    for (const Row& row : mRows) {
        labels = std::max(labels, widthOf(row.label, scale));
        values = std::max(values, widthOf(row.value, scale));
    }
    // With fs 20, labels 200 wide and values 120, the content takes 16 + 200 + 30 + 120 + 16 =
    // 382, and the 26 font sizes raise it to 520. A window 400 wide leaves 360 between the
    // margins, less than 382, so this scale is refused below.
    const float needed = std::max(26.0f * fs, inset + labels + gap + values + inset);
    const float panelWidth = std::floor(std::min(needed, width - 2.0f * margin));
    if (inset + labels + gap + values + inset > panelWidth) {
        return false;
    }
    // wrap appends, and a scale refused before may have left its lines here.
    mLayout.footer.clear();
    const float limit = panelWidth - 2.0f * inset;
    if (!wrap(mStatus, scale, limit, mLayout.footer)) {
        return false;
    }
    // The status comes first, and its line count lets draw tell it from the hint. An empty status
    // still takes one line, so a short message does not push the rows up.
    mLayout.statusLines = mLayout.footer.size();
    if (!wrap(kHint, scale, limit, mLayout.footer)) {
        return false;
    }
    const float x = std::round((width - panelWidth) * 0.5f);
    const float bottom = margin;
    const float top = height - margin;
    mLayout.scale = scale;
    mLayout.rowStep = rowStep;
    mLayout.panel = glm::vec4(x, bottom, panelWidth, top - bottom);
    mLayout.headingPen = glm::vec2(x + std::round(0.5f * fs), std::round(height - 2.5f * fs));
    mLayout.rowsTop = std::round(height - 3.5f * fs);
    const std::size_t lines = mLayout.footer.size();
    mLayout.footerPens.resize(lines);
    float y = std::round(bottom + 0.6f * fs);
    // Runs from the last line to the first, since y grows upward. The test comes before the
    // decrement, so the unsigned index stops at 0.
    for (std::size_t i = lines; i-- > 0;) {
        mLayout.footerPens[i] = glm::vec2(x + inset, y);
        y += lineStep;
    }
    // The footer's top line reaches a font size above its pen.
    const float footerTop = y - lineStep + 1.3f * fs;
    // The cast drops a row that would fit only in part. With fs 20, a height of 600 and two footer
    // lines, rowsTop is 530 and footerTop 32 + 50 - 25 + 26 = 83, so 447 / 30 gives 14 rows.
    mLayout.visibleRows = static_cast<int>((mLayout.rowsTop - footerTop) / rowStep);
    // With fewer than 3 rows in view this scale is refused, and a smaller one makes room for more.
    return mLayout.visibleRows >= 3 && bottom >= 0.0f;
}

// Paints from mLayout, mScroll and the row texts as they stand, so these must be up to date before
// the front end paints.
void OptionsScreen::draw(MenuCanvas& canvas) {
    const Layout& l = mLayout;
    canvas.panel(glm::vec2(l.panel.x, l.panel.y), glm::vec2(l.panel.z, l.panel.w), kPanel);
    canvas.text("Options", l.headingPen, kTier, l.scale);
    const int selected = selectedRow();
    for (int slot = 0; slot < l.visibleRows; ++slot) {
        const int row = mScroll + slot;
        // The panel can have more slots than there are rows.
        if (row >= static_cast<int>(mRows.size())) {
            break;
        }
        const Row& r = mRows[static_cast<std::size_t>(row)];
        if (r.kind == Kind::Heading) {
            canvas.text(r.label, labelPen(row), kTier, l.scale);
            continue;
        }
        const bool isSelected = row == selected;
        // Painted before the row's texts, which would otherwise be covered by the bar.
        if (isSelected) {
            const glm::vec4 rect = rowRect(row);
            canvas.panel(glm::vec2(rect.x, rect.y), glm::vec2(rect.z, rect.w), kHighlight);
        }
        const glm::vec4& color = isSelected ? kSelectedText : kText;
        canvas.text(r.label, labelPen(row), color, l.scale);
        canvas.text(r.value, valuePen(row), color, l.scale);
    }
    for (std::size_t i = 0; i < l.footer.size(); ++i) {
        // Status lines are bright and the hint after them is dim.
        canvas.text(l.footer[i], l.footerPens[i], i < l.statusLines ? kText : kDim, l.scale);
    }
}
