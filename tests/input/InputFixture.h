#pragma once

// The input tests' fixture: a game with a real window whose input comes from a scripted device.

#include "audio/Audio.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Player.h"
#include "input/Input.h"
#include "input/ScriptedInputDevice.h"
#include "menu/PlayScreen.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "scene/PhysicsObject.h"
#include "support/HelpText.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <btBulletDynamicsCommon.h>
#include <filesystem>
#include <gtest/gtest.h>

using Key = sf::Keyboard::Key;

inline sf::Event event(sf::Event::EventType type) {
    sf::Event e{};
    e.type = type;
    return e;
}

// A game with a real window whose input is read from a scripted device, stepped by hand.
class InputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TempWorkdir settings;
        // The display's programs are built from the game's files, and every test's folder has
        // them for R to rebuild from: a program missing at first and mended by R, or the other
        // way round, would change the frame's targets on that press.
        std::filesystem::create_directory_symlink(sourceDir() / "shader", "shader");
        Config::system.width = 160;
        Config::system.height = 120;
        Config::system.vsync = false;
        sGame = new Game;
        sGame->mDisplay = std::make_shared<Display>();
    }
    static void TearDownTestSuite() {
        delete sGame;
        sGame = nullptr;
    }

    void SetUp() override {
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        input().setDevice(device);
        input().mLatch.mKeyLatch.clear();
        input().mLatch.mButtonLatch.clear();
        game().mPaused = false;
        Display& display = *game().mDisplay;
        display.mQuit = false;
        display.mMouseCaptured = true;
        display.mHasFocus = true;
        display.mCenter = sf::Vector2i(80, 60);
        device->mouse = display.mCenter;
        Audio::instance().mSounds["jump"] = Audio::Sound{};

        world.init();
        marble = std::make_shared<Player>();
        marble->setModel(testmodels::ball(0.5f));
        world.addSphere(marble);
        marble->setupBody();
        marble->respawn();
        camera = std::make_shared<Camera>();
        camera->setTarget(marble);
        game().mPlayer = marble;
        game().mCamera = camera;
    }
    void TearDown() override {
        input().setDevice(nullptr);
        game().mPlayer.reset();
        game().mCamera.reset();
        input().forget(game());
        Audio::instance().mSounds.clear();
    }

    static Game& game() { return *sGame; }
    static Input& input() { return Input::instance(); }
    Display& display() { return *game().mDisplay; }
    // The input's part of update steps: what the devices ask, play taking its actions.
    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            input().handle(game(), 1.0f / 60.0f);
            if (const PlayActions* actions = input().playActions()) {
                game().playScreen().takeActions(*actions);
            }
        }
    }
    void connect(unsigned pad) { device->pads[pad].connected = true; }

    // The force the marble's controls put on its body since the last look, cleared.
    glm::vec3 takeForce() {
        btRigidBody* body = marble->getPhysicsObject()->getBody();
        const btVector3 force = body->getTotalForce();
        body->clearForces();
        return {force.x(), force.y(), force.z()};
    }
    // The jumps heard: the marble reports them and the game's presenter plays them (in play
    // at the end of the level's step, which these tests do not run).
    int jumps() {
        if (marble) {
            game().presenter().present(nullptr, marble->mEvents);
            marble->mEvents.clear();
        }
        return Audio::instance().mSounds["jump"].plays;
    }

    static inline Game* sGame = nullptr;
    TempWorkdir dir;
    std::shared_ptr<ScriptedInputDevice> device = std::make_shared<ScriptedInputDevice>();
    PhysicsWorld world;
    std::shared_ptr<Player> marble;
    std::shared_ptr<Camera> camera;
    // Something for the marble to touch.
    std::shared_ptr<GameObject> ground = std::make_shared<GameObject>();
};
