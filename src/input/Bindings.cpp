#include "input/Bindings.h"

Bindings::Bindings() {
    Keys none;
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
    const K::Key levels[] = {K::Num1, K::Num2, K::Num3, K::Num4, K::Num5,
                             K::Num6, K::Num7, K::Num8, K::Num9, K::Num0};
    for (unsigned level = 0; level < 10; ++level) {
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
    bind(InputAction::MenuResume, {K::P});
}

void Bindings::bind(InputAction action, std::initializer_list<sf::Keyboard::Key> keys) {
    Keys& slot = mKeys[static_cast<std::size_t>(action)];
    slot.fill(sf::Keyboard::Unknown);
    std::size_t i = 0;
    for (const sf::Keyboard::Key key : keys) {
        if (i == kMaxKeys) {
            break;
        }
        slot[i++] = key;
    }
}

bool Bindings::held(const InputDevice& device, InputAction action) const {
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != sf::Keyboard::Unknown && device.isKeyPressed(key)) {
            return true;
        }
    }
    return false;
}

bool Bindings::pressedOnce(KeyLatch& latch, InputAction action) const {
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != sf::Keyboard::Unknown && latch.keyPressedOnce(key)) {
            return true;
        }
    }
    return false;
}

int Bindings::heldCount(const InputDevice& device, InputAction action) const {
    int count = 0;
    for (const sf::Keyboard::Key key : keysOf(action)) {
        if (key != sf::Keyboard::Unknown && device.isKeyPressed(key)) {
            ++count;
        }
    }
    return count;
}
