#include "core/Game.h"

#include "config/Config.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "input/Input.h"
#include "level/LevelLoader.h"
#include "menu/FrontEnd.h"
#include "menu/PlayScreen.h"
#include "physics/DebugDrawer.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/Light.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <iostream>
#include <sstream>

Game::Game() : mPlay(std::make_unique<PlayScreen>(static_cast<PlaySession&>(*this))) {
    mScreens.setBase(mPlay.get());
}

Game::~Game() {
    // The input keeps references to the game's parts between steps; none may outlive it.
    Input::instance().forget(*this);
    // The overlay outlives the game; its GL objects belong to this window's context, which goes
    // with the display.
    if (TextRenderer* overlay = TextRenderer::existing()) {
        overlay->releaseGl();
    }
    // The level's world may still point at the drawer.
    if (mLevel && mLevel->getPhysicsWorld() && mLevel->getPhysicsWorld()->getWorld()) {
        mLevel->getPhysicsWorld()->getWorld()->setDebugDrawer(nullptr);
    }
}

void Game::init() {
    Input::instance().applyControls(); // the player's keys, or the game's own
    mDisplay = std::make_shared<Display>();

    mSceneShader = std::make_shared<Shader>("shader/light.vert", "shader/light.frag");
    mDepthShader = std::make_shared<Shader>("shader/depth.vert", "shader/depth.frag");
    mSkyboxShader = std::make_shared<Shader>("shader/skybox.vert", "shader/skybox.frag");

    mDebugDrawer = std::make_shared<DebugDrawer>();
    mPlayer = std::make_shared<Player>();
    mCamera = std::make_shared<Camera>();
    mCamera->setTarget(mPlayer);

    mShadowMap = ShadowMap(Config::system.shadowSize);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    mLevelLoader = std::make_shared<LevelLoader>(mCamera, mPlayer);
    mLevelLoader->mListener = &mPresenter;
    if (Config::system.menus) {
        mFrontEnd = std::make_unique<FrontEnd>(mScreens);
    }
    loadLevel(0);
    if (mFrontEnd) {
        mFrontEnd->openMain(*this);
    }
}

bool Game::menuOpen() const {
    return mFrontEnd && mFrontEnd->isOpen();
}

bool Game::menuTakesEveryKey() const {
    return mFrontEnd && mFrontEnd->waitsForAKey();
}

bool Game::openPauseMenu() {
    if (!mFrontEnd) {
        return false;
    }
    Input::instance().latchHeldMenuInput();
    mFrontEnd->openPause(*this);
    return true;
}

unsigned Game::levelIndex() const {
    return mLevelLoader ? mLevelLoader->mIndex : 0;
}

unsigned Game::levelCount() const {
    return mLevelLoader ? mLevelLoader->mCount : 0;
}

void Game::loadLevel(unsigned index) {
    mPlay->switchLevel({PlayScreen::LevelSwitch::Way::Number, index, false});
}

void Game::previewLevel(unsigned index) {
    mPlay->switchLevel({PlayScreen::LevelSwitch::Way::Number, index, true});
}

void Game::restartLevel() {
    mPlay->switchLevel({PlayScreen::LevelSwitch::Way::Restart, 0, false});
}

const std::shared_ptr<Player>& Game::newMarble() {
    mPlayer = std::make_shared<Player>();
    if (mCamera) {
        // A free (editor) camera stays free, but a selection of the old level would be nudged
        // and shown without being part of the new one.
        mCamera->deselect();
        if (mCamera->getTarget()) {
            mCamera->setTarget(mPlayer);
        }
    }
    return mPlayer;
}

void Game::takeLevel(std::shared_ptr<Level> level, std::shared_ptr<Player> player) {
    mLevel = std::move(level);
    mPlayer = std::move(player);
    attachDebugDrawer();
}

void Game::menusLevelStarted(const Level& level) {
    if (mFrontEnd) {
        mFrontEnd->levelStarted(level);
    }
}

bool Game::menusLevelFinished() {
    if (!mFrontEnd) {
        return false;
    }
    if (mLevel && mLevel->mFinished && !menuOpen()) {
        Input::instance().latchHeldMenuInput();
        mFrontEnd->levelFinished(*this);
    }
    return true;
}

void Game::closeMenus() {
    if (menuOpen()) {
        mFrontEnd->close(*this);
    }
}

void Game::attachDebugDrawer() {
    if (!mLevel || !mDebugDrawer || !mLevel->getPhysicsWorld()) {
        return;
    }
    btDiscreteDynamicsWorld* world = mLevel->getPhysicsWorld()->getWorld();
    if (world) {
        world->setDebugDrawer(mDebugDrawer->getDebugMode() != 0 ? mDebugDrawer.get() : nullptr);
    }
}

void Game::cycleDebugDrawerMode() {
    if (!mDebugDrawer) {
        return;
    }
    const int count = static_cast<int>(mDebugDrawer->mModes.size());
    mDebugDrawer->mModeIndex = (mDebugDrawer->mModeIndex + 1) % count;
    std::cout << "Debug drawer: Mode: " << mDebugDrawer->getDebugMode() << std::endl;
    attachDebugDrawer();
}

std::string Game::replayPath(const std::string& entry) {
    return PlayScreen::replayPath(entry);
}

void Game::toggleGhost() {
    mPlay->toggleGhost();
}

bool Game::isReplaying() const {
    return mPlay->isReplaying();
}

int Game::replaySpeed() const {
    return mPlay->replaySpeed();
}

void Game::setReplaySpeed(int speed) {
    mPlay->setReplaySpeed(speed);
}

void Game::levelSaved() {
    mPlay->levelSaved();
}

const Replay& Game::lastRun() const {
    return mPlay->lastRun();
}

bool Game::startReplay(const Replay& replay) {
    return mPlay->startReplay(replay);
}

const Replay* Game::replayOf(const Level& level) const {
    return mPlay->replayOf(level);
}

void Game::takeReloadedSettings(const SimulationSettings& before) {
    Input::instance().applyControls(); // the keys the settings now give
    if (!mLevel || mPlay->isReplaying()) {
        return;
    }
    const SimulationSettings now = SimulationSettings::current();
    mLevel->mSettings.takeReloaded(before, now);
    if (const std::shared_ptr<PhysicsWorld> world = mLevel->getPhysicsWorld()) {
        world->setMaxSubsteps(mLevel->mSettings.physicsSubsteps);
    }
    if (mPlayer) {
        SimulationSettings::takeReloaded(mPlayer->mSettings, before.player, now.player);
    }
}

void Game::reloadShaders() {
    std::cout << "Reloading shaders" << std::endl;
    for (const auto& shader : {mSceneShader, mPlainSceneShader, mDepthShader, mSkyboxShader}) {
        if (shader) {
            shader->createProgram();
        }
    }
    if (mDisplay) {
        mDisplay->reloadShaders();
    }
}

float Game::stepSeconds() {
    const float rate = Config::system.updatesPerSecond;
    if (!(rate > 0.0f)) {
        Log::errorOnce("Game: system.updates-per-second must be above 0, using 60");
        return 1.0f / 60.0f;
    }
    // Steps shorter than this would cost more than they simulate and leave nothing to draw.
    if (rate > kMaxUpdatesPerSecond) {
        Log::errorOnce("Game: system.updates-per-second is above 1000, using 1000");
        return 1.0f / kMaxUpdatesPerSecond;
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
    Input& input = Input::instance();
    input.device().setWindow(mDisplay->getWindow());
    input.warpPointer(mDisplay->mCenter);
}

bool Game::runFrame() {
    const float now = mClock.getElapsedTime().asSeconds();
    const float frameTime = now - mLast;
    mLast = now;
    return pass(frameTime, true);
}

bool Game::runFrame(float frameTime) {
    return pass(frameTime, false);
}

double Game::wallClock() const {
    return static_cast<double>(mClock.getElapsedTime().asMicroseconds()) * 1e-6;
}

bool Game::pass(float frameTime, bool onClock) {
    sf::Window& window = *mDisplay->getWindow();
    if (!window.isOpen() || mDisplay->mQuit) {
        return false;
    }
    // Read every frame so that reloaded settings take effect at once; a replay keeps its own.
    const float step = mPlay->isReplaying() ? mPlay->replayStepSeconds() : stepSeconds();
    // What the steps cost on the wall clock tells a spiral from a slow picture. Frames of given
    // times have no wall clock to compare with: their steps all run.
    mAccumulator.add(frameTime, onClock ? wallClock() : 0.0);
    while (mAccumulator.consume(step, onClock ? wallClock() : 0.0)) {
        updateStep(step);
    }
    if (!window.isOpen()) {
        return false; // closed during the steps: there is no context left to draw with
    }

    handleWin(frameTime);

    if (mStatistics.addFrame(frameTime)) {
        if (mPerformanceOutput) {
            TextRenderer::reportStatus(FrameStatistics::format(mStatistics.mSeconds,
                                                               mStatistics.mFrames, triangleCount(),
                                                               mDisplay->renderScale()));
        }
        mStatistics.reset();
    }
    adaptQuality(frameTime);

    // The composite covers the whole window; only a scene drawn straight into it needs a clear.
    if (!mDisplay->hasSceneTargets()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    render();
    window.display();
    drainGlErrors();
    return true;
}

void Game::updateStep(float step) {
    Input& input = Input::instance();
    input.handle(*this, step);
    // The top screen takes the step; under a menu the level stands still. A menu that closes in
    // its step hands the rest of it to play, whose level goes on at once.
    if (Screen* const top = mScreens.top(); top != mPlay.get()) {
        top->step(input, step);
        mScreens.apply();
    }
    if (mScreens.top() == mPlay.get()) {
        mPlay->step(input, step);
    }
    if (mCamera) {
        mCamera->update(mLevel ? mLevel->mPhysicsWorld.get() : nullptr);
        if (mLevel) {
            mCamera->cull(mLevel->mObjects);
        }
    }
    if (mPaused) {
        sf::sleep(sf::milliseconds(10));
    }
}

void Game::handleWin(float frameTime) {
    mPlay->handleWin(frameTime);
}

bool Game::winning() const {
    return mPlay->winning();
}

float Game::winTimer() const {
    return mPlay->winTimer();
}

void Game::render(PassObserver* observer) {
    if (!mLevel) {
        return;
    }
    const auto done = [observer](Pass pass) {
        if (observer != nullptr) {
            observer->passDone(pass);
        }
    };
    renderShadowPass();
    done(Pass::Shadow);
    // The scene goes into the display's offscreen target. The sky is drawn by the scene pass
    // after the opaque objects, where it costs only the pixels they leave.
    if (mDisplay) {
        mDisplay->bindScene();
    }
    done(Pass::SceneTarget);
    mLevel->render(mShadowMap.mTexture, sceneShaderInUse(), mSkyboxShader);
    done(Pass::Scene);
    if (mDisplay) {
        mDisplay->resolveScene();
        done(Pass::Resolve);
        mDisplay->blur();
        done(Pass::Blur);
        mDisplay->measureLuminance();
        done(Pass::Luminance);
        mDisplay->composite();
        done(Pass::Composite);
    }

    // Over the finished picture, on the window's framebuffer: the physics debug lines, then the
    // text overlay, so both stay crisp whatever the exposure.
    if (mDebugDrawer && mDebugDrawer->getDebugMode() != 0 && mCamera) {
        mDebugDrawer->draw(mCamera->getView(), mCamera->getProjection());
    }
    // The screen on top draws over the picture: play its HUD, an open menu in the HUD's stead.
    mScreens.top()->render();
}

void Game::renderShadowPass() {
    const SystemSettings& system = Config::system;
    // The depth of every object as the level's first light sees it. A level without a light has
    // no shadow to cast.
    if (!mLevel->mLights.empty()) {
        glUseProgram(mDepthShader->mProgram);
        if (mLightSpaceProgram != mDepthShader->mProgram) {
            mLightSpaceProgram = mDepthShader->mProgram;
            mLightSpaceLocation = mDepthShader->getUniformLocation("lightSpaceMatrix");
        }
        if (mLightSpaceLocation != -1) {
            const glm::mat4 matrix = mLevel->getLightSpaceMatrix(*mLevel->mLights.front());
            glUniformMatrix4fv(mLightSpaceLocation, 1, GL_FALSE, &matrix[0][0]);
        }
        // The map's own size: the setting may ask for one the map could not be made with, and the
        // frame-rate target makes it anew at other sizes.
        glViewport(0, 0, mShadowMap.mSize, mShadowMap.mSize);
        glBindFramebuffer(GL_FRAMEBUFFER, mShadowMap.mFramebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The composite of the last frame switched depth testing off, and without it no depth
        // would be written: the map would stay clear and nothing would cast a shadow.
        glEnable(GL_DEPTH_TEST);
        // Front faces culled: the back faces' depth keeps lit surfaces from shadowing themselves.
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
        mLevel->renderDepth(mDepthShader);
        glCullFace(GL_BACK);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
    }
    glViewport(0, 0, system.width, system.height);
    if (!mDisplay || !mDisplay->hasSceneTargets()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void Game::adaptQuality(float frameTime) {
    if (!mDisplay) {
        return;
    }
    const SystemSettings& system = Config::system;
    const float target = system.targetFps;
    if (!(target > 0.0f)) {
        if (mQualityAdapter) {
            // Target switched off: back to the quality the settings and the player ask for.
            applyQuality(chosenQuality());
            mQualityAdapter.reset();
        }
        mAdaptedTarget = 0.0f;
        mDisplay->setRenderScale(system.renderScale);
        return;
    }
    if (!mQualityAdapter || target != mAdaptedTarget) {
        mBestQuality = mQualityAdapter ? chosenQuality() : settingsQuality();
        mAdaptedTarget = target;
        mQualityAdapter.emplace(target, mBestQuality);
        applyQuality(mQualityAdapter->quality());
    } else if (const RenderQuality best = chosenQuality(); best != mBestQuality) {
        // The player's choice (F6, F10) or the settings read again: the new ceiling. The line
        // tells what the target holds now, which may be below what was chosen.
        mBestQuality = best;
        mQualityAdapter->setBest(best);
        applyQuality(mQualityAdapter->quality());
        TextRenderer::reportStatus(mQualityAdapter->describe());
    }
    // A paused frame includes the paused steps' sleeps; it says nothing about the drawing.
    if (!mPaused && mQualityAdapter->addFrame(frameTime)) {
        applyQuality(mQualityAdapter->quality());
        TextRenderer::reportStatus(mQualityAdapter->describe());
    }
}

void Game::pictureChanged() {
    // With a frame-rate target the adapter takes changed settings as the player's new ceiling.
    if (!mDisplay || Config::system.targetFps > 0.0f) {
        return;
    }
    const SystemSettings& system = Config::system;
    if (std::max(system.msaaSamples, 1) != mDisplay->targetSamples()) {
        mDisplay->recreateFramebuffers();
    }
    if (std::max(system.shadowSize, 1) != mShadowMap.mSize) {
        mShadowMap = ShadowMap(std::max(system.shadowSize, 1));
    }
    mDisplay->setRenderScale(system.renderScale);
}

RenderQuality Game::settingsQuality() {
    const SystemSettings& system = Config::system;
    return {system.renderScale, system.msaaSamples, std::max(system.shadowSize, 1),
            system.anisotropy, system.blurAmount};
}

RenderQuality Game::chosenQuality() const {
    // The settings the adapter writes still hold its own value unless someone chose another.
    const RenderQuality settings = settingsQuality();
    RenderQuality best = settings;
    if (settings.samples == mAppliedQuality.samples) {
        best.samples = mBestQuality.samples;
    }
    if (settings.anisotropy == mAppliedQuality.anisotropy) {
        best.anisotropy = mBestQuality.anisotropy;
    }
    if (settings.blurAmount == mAppliedQuality.blurAmount) {
        best.blurAmount = mBestQuality.blurAmount;
    }
    return best;
}

void Game::applyQuality(const RenderQuality& quality) {
    SystemSettings& system = Config::system;
    system.blurAmount = quality.blurAmount;
    const bool rebuild = quality.samples != system.msaaSamples &&
                         std::clamp(quality.renderScale, SystemSettings::kMinRenderScale, 1.0f) ==
                             mDisplay->renderScale();
    system.msaaSamples = quality.samples;
    mDisplay->setRenderScale(quality.renderScale); // rebuilds the targets when the scale changes
    if (rebuild) {
        mDisplay->recreateFramebuffers();
    }
    if (quality.shadowSize != mShadowMap.mSize) {
        mShadowMap = ShadowMap(quality.shadowSize);
    }
    if (quality.anisotropy != system.anisotropy) {
        Texture::setAnisotropy(quality.anisotropy);
    }
    if (!quality.surfaceDetail && !mPlainSceneShader) {
        mPlainSceneShader =
            std::make_shared<Shader>("shader/light.vert", "shader/light.frag", kPlainSurfaces);
        // Every mesh still sets its normal map; the plain surfaces leave it out.
        mPlainSceneShader->allowMissingUniform("texNormal");
    }
    // What the settings hold now; the driver may have refused some samples.
    mAppliedQuality = quality;
    mAppliedQuality.samples = system.msaaSamples;
    mAppliedQuality.anisotropy = system.anisotropy;
}

const std::shared_ptr<Shader>& Game::sceneShaderInUse() const {
    return mAppliedQuality.surfaceDetail || !mPlainSceneShader ? mSceneShader : mPlainSceneShader;
}

unsigned Game::triangleCount() const {
    return mLevel ? mLevel->mTriangleCount : 0;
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
    if (mPaused) {
        TextRenderer::instance().setPaused("Paused");
    } else {
        TextRenderer::instance().clearPaused();
    }
}

void Game::togglePerformanceOutput() {
    mPerformanceOutput = !mPerformanceOutput;
    TextRenderer::reportStatus(mPerformanceOutput ? "Performance output on"
                                                  : "Performance output off");
}
