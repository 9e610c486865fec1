#include "core/Game.h"

#include "config/Config.h"
#include "core/Log.h"
#include "render/Display.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <iostream>
#include <sstream>

Game::Game() = default;

Game::~Game() = default;

void Game::init() {
    mDisplay = std::make_shared<Display>();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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
    sf::Mouse::setPosition(mDisplay->mCenter, *mDisplay->getWindow());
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
    handleInput(step);
    if (!mPaused) {
        // The level's update goes here.
    }
    // The camera's follow step and its culling of the level's objects go here.
    if (mPaused) {
        sf::sleep(sf::milliseconds(10));
    }
}

void Game::handleInput(float /*step*/) {
    sf::Window& window = *mDisplay->getWindow();
    sf::Event event;
    while (window.pollEvent(event)) {
        if (event.type == sf::Event::Closed) {
            window.close();
        }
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
