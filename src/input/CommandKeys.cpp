#include "input/CommandKeys.h"

#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "game/GameControl.h"
#include "game/Player.h"
#include "game/SimulationSettings.h"
#include "gl/Texture.h"
#include "input/Bindings.h"
#include "input/KeyLatch.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/ModelLoader.h"

#include <SFML/Window/Window.hpp>
#include <iostream>

void CommandKeys::report(const std::string& message) {
    TextRenderer* overlay = TextRenderer::existing();
    if (overlay != nullptr && overlay->mHelpVisible) {
        overlay->setDebug(message);
    }
}

void CommandKeys::toggleTransparency() {
    Config::system.transparency = !Config::system.transparency;
    TextRenderer::reportStatus(Config::system.transparency ? "Transparency on"
                                                           : "Transparency off");
}

void CommandKeys::handle(KeyLatch& keys, const Bindings& bindings, GameControl& game) {
    if (bindings.pressedOnce(keys, InputAction::ReloadShaders)) {
        game.reloadShaders();
    }
    if (bindings.pressedOnce(keys, InputAction::Help)) {
        // Made at the press: a settings reload may have changed it.
        std::cout << TextRenderer::helpText() << std::endl;
        TextRenderer& overlay = TextRenderer::instance();
        overlay.mHelpVisible = !overlay.mHelpVisible;
        if (!overlay.mHelpVisible) {
            overlay.clearDebug();
        }
    }
    if (bindings.pressedOnce(keys, InputAction::PerformanceOutput)) {
        game.togglePerformanceOutput();
    }
    const std::shared_ptr<Display> display = game.getDisplay();
    if (bindings.pressedOnce(keys, InputAction::Wireframe) && display) {
        display->togglePolygonMode();
    }
    if (bindings.pressedOnce(keys, InputAction::MagFilter)) {
        report(Texture::cycleMagFilter());
    }
    if (bindings.pressedOnce(keys, InputAction::MinFilter)) {
        report(Texture::cycleMinFilter());
    }
    if (bindings.pressedOnce(keys, InputAction::Anisotropy)) {
        report(Texture::cycleAnisotropy());
    }
    if (bindings.pressedOnce(keys, InputAction::PostProcessing) && display) {
        display->togglePostProcessing();
    }
    if (bindings.pressedOnce(keys, InputAction::Culling) && game.getCamera()) {
        game.getCamera()->toggleCulling();
    }
    if (bindings.pressedOnce(keys, InputAction::Transparency)) {
        toggleTransparency();
    }
    if (bindings.pressedOnce(keys, InputAction::Multisampling) && display) {
        display->cycleMultisampling();
    }
    if (bindings.pressedOnce(keys, InputAction::ReloadSettings)) {
        const SimulationSettings before = SimulationSettings::current();
        AudioListPlayer audioLists;
        Config::load(&audioLists);
        game.takeReloadedSettings(before);
        keepWindowSize(game);
    }
    if (bindings.pressedOnce(keys, InputAction::ReloadAssets)) {
        // Models and textures are read from their files again on next use; the marble at once,
        // other objects when their level is loaded again.
        ModelLoader::clear();
        Texture::clear();
        if (const std::shared_ptr<Player> marble = game.getPlayer()) {
            marble->setModel(ModelLoader::getModel("marble.obj"));
        }
    }
    if (bindings.pressedOnce(keys, InputAction::Ghost)) {
        game.toggleGhost();
    }
}

bool CommandKeys::handlePlayKeys(KeyLatch& keys, const Bindings& bindings, GameControl& game) {
    bool switched = false;
    for (unsigned level = 0; level < 10; ++level) {
        if (bindings.pressedOnce(keys, Bindings::levelKey(level))) {
            game.loadLevel(level);
            switched = true;
        }
    }
    // T restarts the level in every mode (a watched replay starts again).
    if (bindings.pressedOnce(keys, InputAction::Restart)) {
        game.restartLevel();
        switched = true;
    }
    if (bindings.pressedOnce(keys, InputAction::DebugDrawer)) {
        game.cycleDebugDrawerMode();
    }
    const std::shared_ptr<Display> display = game.getDisplay();
    if (bindings.pressedOnce(keys, InputAction::ScreenTexture) && display) {
        display->cycleScreenTexture();
    }
    return switched;
}

void CommandKeys::keepWindowSize(GameControl& game) {
    const std::shared_ptr<Display> display = game.getDisplay();
    if (!display || !display->getWindow()) {
        return;
    }
    // The file may ask for more samples or anisotropy than the driver gives.
    display->applyDriverLimits();
    const sf::Vector2u size = display->getWindow()->getSize();
    if (size.x == 0 || size.y == 0) {
        return; // minimised: the last size stays until the window comes back
    }
    Config::system.width = static_cast<int>(size.x);
    Config::system.height = static_cast<int>(size.y);
    // Compared with the window size the targets were made for: below full render scale the
    // targets themselves are smaller than the window.
    if (display->windowSize() != sf::Vector2i(Config::system.width, Config::system.height)) {
        display->recreateFramebuffers();
    }
    // The file may have changed the field of view or the clip planes as well.
    if (const std::shared_ptr<Camera> camera = game.getCamera()) {
        camera->setProjection(Config::system.width, Config::system.height);
    }
    TextRenderer::instance().updateProjection();
}
