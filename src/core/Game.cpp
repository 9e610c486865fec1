#include "core/Game.h"

#include "config/Config.h"
#include "core/Log.h"
#include "input/Input.h"
#include "render/Display.h"
#include "render/Shader.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <iostream>
#include <sstream>

Game::Game() = default;

Game::~Game() {
    // The input keeps references to the game's parts between steps; none may outlive it.
    Input::instance().forget(*this);
}

void Game::init() {
    mDisplay = std::make_shared<Display>();

    mSceneShader = std::make_shared<Shader>("shader/light.vert", "shader/light.frag");
    mDepthShader = std::make_shared<Shader>("shader/depth.vert", "shader/depth.frag");
    mDepthBlurShaders[0] =
        std::make_shared<Shader>("shader/blur_depth_hor.vert", "shader/blur_depth_hor.frag");
    mDepthBlurShaders[1] =
        std::make_shared<Shader>("shader/blur_depth_vert.vert", "shader/blur_depth_vert.frag");
    mSkyboxShader = std::make_shared<Shader>("shader/skybox.vert", "shader/skybox.frag");

    // The debug drawer, the marble and the camera that follows it are created here.

    mShadowMap = ShadowMap(Config::system.shadowSize);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The level loader is created here from the camera and the marble.
    loadLevel(0);
}

void Game::loadLevel(unsigned /*index*/) {
    mWinning = false;
    mWinTimer = 0.0f;
    // A new marble and the loader's level go here.
}

void Game::restartLevel() {
    mWinning = false;
    mWinTimer = 0.0f;
    // A new marble and the loader's reload of the current level go here.
}

void Game::reloadShaders() {
    std::cout << "Reloading shaders" << std::endl;
    for (const auto& shader :
         {mSceneShader, mDepthShader, mDepthBlurShaders[0], mDepthBlurShaders[1], mSkyboxShader}) {
        if (shader) {
            shader->createProgram();
        }
    }
    // The display's own programs follow once it has them.
}

float Game::stepSeconds() {
    const float rate = Config::system.updatesPerSecond;
    if (!(rate > 0.0f)) {
        Log::errorOnce("Game: system.updates-per-second must be above 0, using 60");
        return 1.0f / 60.0f;
    }
    return 1.0f / rate;
}

void Game::run() {
    beginRun();
    while (runFrame()) {
    }
}

void Game::beginRun() {
    mLast = mClock.getElapsedTime().asSeconds();
    mAccumulator = StepAccumulator();
    mStatistics = FrameStatistics();
    InputDevice& device = Input::instance().device();
    device.setWindow(mDisplay->getWindow());
    device.setMousePosition(mDisplay->mCenter);
}

bool Game::runFrame() {
    sf::Window& window = *mDisplay->getWindow();
    if (!window.isOpen() || mDisplay->mQuit) {
        return false;
    }
    // Read every frame so that reloaded settings take effect at once.
    const float step = stepSeconds();
    const float now = mClock.getElapsedTime().asSeconds();
    const float frameTime = now - mLast;
    mLast = now;
    mAccumulator.add(frameTime);
    while (mAccumulator.consume(step)) {
        updateStep(step);
    }
    if (!window.isOpen()) {
        return false; // closed during the steps: there is no context left to draw with
    }

    handleWin(frameTime);

    if (mStatistics.addFrame(frameTime)) {
        if (mPerformanceOutput) {
            std::cout << FrameStatistics::format(mStatistics.mSeconds, mStatistics.mFrames,
                                                 triangleCount())
                      << std::endl;
        }
        mStatistics.reset();
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render();
    window.display();
    drainGlErrors();
    return true;
}

void Game::updateStep(float step) {
    Input::instance().handle(*this, step);
    if (!mPaused) {
        // The level's update goes here.
    }
    // The camera's follow step and its culling of the level's objects go here.
    if (mPaused) {
        sf::sleep(sf::milliseconds(10));
    }
}

void Game::handleWin(float /*frameTime*/) {}

void Game::render() {}

unsigned Game::triangleCount() const {
    return 0;
}

void Game::drainGlErrors() {
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        std::ostringstream text;
        text << "OpenGL: 0x" << std::hex << code;
        Log::errorOnce(text.str());
    }
}

void Game::togglePause() {
    mPaused = !mPaused;
    std::cout << (mPaused ? "Paused" : "Unpaused") << std::endl;
}

void Game::togglePerformanceOutput() {
    mPerformanceOutput = !mPerformanceOutput;
    std::cout << "Performance output " << (mPerformanceOutput ? "on" : "off") << std::endl;
}

void Game::toggleTransparency() {
    Config::system.transparency = !Config::system.transparency;
    std::cout << "Transparency " << (Config::system.transparency ? "on" : "off") << std::endl;
}
