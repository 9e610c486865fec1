#include "input/CommandKeys.h"

#include "config/Config.h"
#include "core/Game.h"
#include "game/Player.h"
#include "game/SimulationSettings.h"
#include "input/KeyLatch.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "render/Texture.h"
#include "scene/ModelLoader.h"

#include <SFML/Window/Window.hpp>
#include <iostream>

void CommandKeys::report(const std::string& message) {
    TextRenderer* overlay = TextRenderer::existing();
    if (overlay != nullptr && overlay->mHelpVisible) {
        overlay->setDebug(message);
    }
}

void CommandKeys::handle(KeyLatch& keys, Game& game) {
    if (keys.keyPressedOnce(sf::Keyboard::R)) {
        game.reloadShaders();
    }
    if (keys.keyPressedOnce(sf::Keyboard::F1)) {
        // Made at the press: a settings reload may have changed it.
        std::cout << TextRenderer::helpText() << std::endl;
        TextRenderer& overlay = TextRenderer::instance();
        overlay.mHelpVisible = !overlay.mHelpVisible;
        if (!overlay.mHelpVisible) {
            overlay.clearDebug();
        }
    }
    if (keys.keyPressedOnce(sf::Keyboard::F2)) {
        game.togglePerformanceOutput();
    }
    const std::shared_ptr<Display> display = game.getDisplay();
    if (keys.keyPressedOnce(sf::Keyboard::F3) && display) {
        display->togglePolygonMode();
    }
    if (keys.keyPressedOnce(sf::Keyboard::F4)) {
        report(Texture::cycleMagFilter());
    }
    if (keys.keyPressedOnce(sf::Keyboard::F5)) {
        report(Texture::cycleMinFilter());
    }
    if (keys.keyPressedOnce(sf::Keyboard::F6)) {
        report(Texture::cycleAnisotropy());
    }
    if (keys.keyPressedOnce(sf::Keyboard::F7) && display) {
        display->togglePostProcessing();
    }
    if (keys.keyPressedOnce(sf::Keyboard::F8) && game.getCamera()) {
        game.getCamera()->toggleCulling();
    }
    if (keys.keyPressedOnce(sf::Keyboard::F9)) {
        Game::toggleTransparency();
    }
    if (keys.keyPressedOnce(sf::Keyboard::F10) && display) {
        display->cycleMultisampling();
    }
    if (keys.keyPressedOnce(sf::Keyboard::BackSpace)) {
        const SimulationSettings before = SimulationSettings::current();
        Config::load();
        game.takeReloadedSettings(before);
        keepWindowSize(game);
    }
    if (keys.keyPressedOnce(sf::Keyboard::C)) {
        // Models and textures are read from their files again on next use; the marble at once,
        // other objects when their level is loaded again.
        ModelLoader::clear();
        Texture::clear();
        if (const std::shared_ptr<Player> marble = game.getPlayer()) {
            marble->setModel(ModelLoader::getModel("marble.obj"));
        }
    }
    if (keys.keyPressedOnce(sf::Keyboard::G)) {
        game.toggleGhost();
    }
}

bool CommandKeys::handlePlayKeys(KeyLatch& keys, Game& game) {
    static const sf::Keyboard::Key kLevelKeys[] = {
        sf::Keyboard::Num1, sf::Keyboard::Num2, sf::Keyboard::Num3, sf::Keyboard::Num4,
        sf::Keyboard::Num5, sf::Keyboard::Num6, sf::Keyboard::Num7, sf::Keyboard::Num8,
        sf::Keyboard::Num9, sf::Keyboard::Num0};
    bool switched = false;
    for (unsigned level = 0; level < 10; ++level) {
        if (keys.keyPressedOnce(kLevelKeys[level])) {
            game.loadLevel(level);
            switched = true;
        }
    }
    // T restarts the level in every mode (a watched replay starts again).
    if (keys.keyPressedOnce(sf::Keyboard::T)) {
        game.restartLevel();
        switched = true;
    }
    if (keys.keyPressedOnce(sf::Keyboard::Divide)) {
        game.cycleDebugDrawerMode();
    }
    const std::shared_ptr<Display> display = game.getDisplay();
    if (keys.keyPressedOnce(sf::Keyboard::Multiply) && display) {
        display->cycleScreenTexture();
    }
    return switched;
}

void CommandKeys::keepWindowSize(Game& game) {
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
