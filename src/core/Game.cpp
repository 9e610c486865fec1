#include "core/Game.h"

#include "audio/Audio.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "input/Input.h"
#include "level/LevelCatalog.h"
#include "level/LevelLoader.h"
#include "menu/FrontEnd.h"
#include "physics/DebugDrawer.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "run/Ghost.h"
#include "run/Simulation.h"
#include "scene/Light.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

Game::Game() = default;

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
    mDepthBlurShaders[0] =
        std::make_shared<Shader>("shader/blur_depth_hor.vert", "shader/blur_depth_hor.frag");
    mDepthBlurShaders[1] =
        std::make_shared<Shader>("shader/blur_depth_vert.vert", "shader/blur_depth_vert.frag");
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
        mFrontEnd = std::make_unique<FrontEnd>();
    }
    loadLevel(0);
    if (mFrontEnd) {
        mFrontEnd->openMain(*this);
    }
}

bool Game::menuOpen() const {
    return mFrontEnd && mFrontEnd->isOpen();
}

bool Game::openPauseMenu() {
    if (!mFrontEnd) {
        return false;
    }
    mFrontEnd->openPause(*this);
    return true;
}

unsigned Game::levelIndex() const {
    return mLevelLoader ? mLevelLoader->mIndex : 0;
}

unsigned Game::levelCount() const {
    return mLevelLoader ? mLevelLoader->mCount : 0;
}

void Game::newPlayer() {
    mPlayer = std::make_shared<Player>();
    if (!mCamera) {
        return;
    }
    // A free (editor) camera stays free, but a selection of the old level would be nudged and
    // shown without being part of the new one.
    mCamera->deselect();
    if (mCamera->getTarget()) {
        mCamera->setTarget(mPlayer);
    }
}

void Game::loadLevel(unsigned index) {
    switchLevel({LevelSwitch::Way::Number, index, false});
}

void Game::previewLevel(unsigned index) {
    switchLevel({LevelSwitch::Way::Number, index, true});
}

void Game::restartLevel() {
    switchLevel({LevelSwitch::Way::Restart, 0, false});
}

void Game::switchLevel(const LevelSwitch& how) {
    if (how.way == LevelSwitch::Way::Restart && mPlaybackReplay) {
        // The replay is the level being played: it starts again from its first step.
        const Replay replay = *mPlaybackReplay;
        startReplay(replay);
        return;
    }
    stopReplay();
    mWinning = false;
    mWinTimer = 0.0f;
    newPlayer();
    const SimulationSettings settings = SimulationSettings::current();
    switch (how.way) {
    case LevelSwitch::Way::Number:
        mLevel = mLevelLoader->loadLevel(how.number, mPlayer,
                                         how.preview ? LevelLoader::Records::AsLastRead
                                                     : LevelLoader::Records::Reread,
                                         settings);
        break;
    case LevelSwitch::Way::Restart:
        mLevel = mLevelLoader->reloadLevel(mPlayer, settings);
        break;
    case LevelSwitch::Way::Next:
        mLevel = mLevelLoader->nextLevel(mPlayer, settings);
        break;
    }
    // The debug lines stay on over every new level, the one after a win included.
    attachDebugDrawer();
    adoptLevel();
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
    std::string name = std::filesystem::path(entry).replace_extension(".replay").string();
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    // A set's best runs are kept in a folder of its own, beside the shipped levels' ones.
    const std::string folder = SetPaths::active() ? SetPaths::name() + "/" : std::string();
    return GamePaths::current().userData(Config::paths.replays + folder + name);
}

void Game::showParTime() {
    // The gold time is the menus' addition; without them the HUD keeps its par line alone.
    TextRenderer::instance().setParTime(LevelCatalog::parTime(mLevel->mFile),
                                        Config::system.menus ? LevelCatalog::goldTime(mLevel->mFile)
                                                             : 0.0f);
}

void Game::showMedal() {
    if (!Config::system.menus) {
        return;
    }
    const LevelCatalog::Medal medal = LevelCatalog::medal(
        mLevel->mTime, LevelCatalog::parTime(mLevel->mFile), LevelCatalog::goldTime(mLevel->mFile));
    if (medal != LevelCatalog::Medal::None) {
        TextRenderer::instance().markPar(medal == LevelCatalog::Medal::Gold ? " - Gold medal!"
                                                                            : " - Par medal!");
    }
}

void Game::adoptLevel() {
    mGhost.reset();
    mRecording = Replay();
    mRecordingDone = false;
    mProofRun = false;
    if (!mLevel || mPlayback) {
        return;
    }
    mSpawnYaw = mPlayer->mYaw;
    // Built from the saved files, so its run proves them.
    mProofRun = mProofPending.count(SetPaths::recordKey(mLevel->mFile)) != 0 &&
                SetPaths::active() && mLevel->mContentHash != 0;
    // The settings the level is played with, and the inputs from the marble's first step on.
    mRecording.mLevel = mLevel->mFile;
    mRecording.mLevelHash = mLevel->mContentHash;
    mRecording.mSettings = mLevel->mSettings;
    mSettingsAtStart = SimulationSettings::current();
    mPlayer->beginInputLog();

    std::string why;
    mGhost = Ghost::load(replayPath(mLevel->mFile), *mLevel, why);
    if (!why.empty()) {
        Log::message("Ghost: " + why);
    }
    mLevel->mGhost = mGhost && mGhostVisible ? mGhost->marble() : nullptr;
    showParTime();
    if (mFrontEnd) {
        mFrontEnd->levelStarted(*mLevel);
    }
}

void Game::toggleGhost() {
    mGhostVisible = !mGhostVisible;
    if (mLevel && !mPlayback) {
        mLevel->mGhost = mGhost && mGhostVisible ? mGhost->marble() : nullptr;
    }
    const char* state = mGhostVisible && !mGhost ? "Ghost on: this level has no best run yet"
                                                 : (mGhostVisible ? "Ghost on" : "Ghost off");
    std::cout << state << std::endl;
    if (Config::system.extendedHud) {
        TextRenderer::instance().setGhost(state);
    }
}

void Game::setReplaySpeed(int speed) {
    if (!mPlayback) {
        return;
    }
    const int chosen = speed >= 4 ? 4 : (speed >= 2 ? 2 : 1);
    if (chosen == mPlaybackSpeed) {
        return;
    }
    mPlaybackSpeed = chosen;
    std::cout << "Replay speed: " << chosen << "x" << std::endl;
    showReplay();
}

void Game::showReplay() const {
    if (Config::system.extendedHud && mPlayback) {
        TextRenderer::instance().setReplay(mPlaybackSpeed);
    }
}

void Game::numberReplayedLevel() {
    if (mLevel && mLevelLoader && mLevelLoader->mUnlistedEntry.empty() &&
        mLevelLoader->mIndex < mLevelLoader->mCount &&
        mLevel->mNumber != mLevelLoader->mIndex + 1) {
        mLevel->setNumber(mLevelLoader->mIndex + 1);
    }
}

void Game::recordedStep(float step) {
    mPlayer->takeInputEvents(mStepEvents);
    if (!mRecordingDone) {
        mRecording.addStep(mStepEvents);
    }
    const unsigned respawns = mPlayer->mRespawns;
    mLevel->update(step, mDebugDrawer);
    if (Config::system.respawnAhead && mPlayer->mRespawns != respawns) {
        // Turned as the player would turn it: the heading reaches the recording with the next
        // step's inputs, so a replay plays the same whatever this setting is then.
        // A checkpoint's heading is the one the simulation already turned it to.
        mPlayer->mYaw = mPlayer->mHasSpawnYaw ? mPlayer->mSpawnYaw : mSpawnYaw;
    }
    if (mGhost) {
        mGhost->follow(!mPlayer->mNotMoved);
    }
    if (!mRecordingDone && mLevel->mFinished) {
        showMedal();
    }
    keepBestRun();
}

std::string Game::referenceRunPath(const std::string& entry) {
    return SetPaths::folder() + "replays/" +
           std::filesystem::path(entry).replace_extension(".replay").generic_string();
}

void Game::levelSaved() {
    if (!SetPaths::active() || !mLevel || mLevel->mContentHash == 0) {
        return;
    }
    mProofPending.insert(SetPaths::recordKey(mLevel->mFile));
    std::cout << "Proof run: finish " << mLevel->mFile
              << " from its start (T restarts it) to keep the run as its reference run"
              << std::endl;
}

void Game::keepReferenceRun() {
    if (!mProofRun) {
        return;
    }
    const std::string path = referenceRunPath(mLevel->mFile);
    if (SimulationSettings::current() != mSettingsAtStart ||
        mRecording.stepCount() > Replay::maxSteps(mRecording.mSettings)) {
        std::cout << "Proof run: This run cannot be kept (the settings changed, or it is too "
                     "long); finish the level again"
                  << std::endl;
        return;
    }
    // Never written through a link out of the set.
    if (!SetPaths::staysInside(SetPaths::folder(), path)) {
        Log::error("Proof run: The reference run would be written outside the set: " + path);
        return;
    }
    mRecording.mFinished = true;
    mRecording.mFinishTime = mLevel->mTime;
    if (!mRecording.write(path)) {
        Log::error("Proof run: Could not write the reference run: " + path);
        return;
    }
    mProofPending.erase(SetPaths::recordKey(mLevel->mFile));
    mProofRun = false;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", static_cast<double>(mLevel->mTime));
    std::cout << "Proof run: Reference run kept: " << path << " (" << time << " s)" << std::endl;
}

void Game::keepBestRun() {
    if (mRecordingDone || !mLevel->mFinished) {
        return;
    }
    mRecordingDone = true;
    keepReferenceRun();
    // The built-in level has no file to check a replay against.
    if (!mLevel->mNewRecord || mLevel->mContentHash == 0) {
        return;
    }
    const std::string path = replayPath(mLevel->mFile);
    if (SimulationSettings::current() != mSettingsAtStart) {
        Log::message("Replay: The settings changed during the run; it is not kept: " + path);
        return;
    }
    if (mRecording.stepCount() > Replay::maxSteps(mRecording.mSettings)) {
        Log::message("Replay: The run is longer than a replay may be; it is not kept: " + path);
        return;
    }
    mRecording.mFinished = true;
    mRecording.mFinishTime = mLevel->mTime;
    if (GamePaths::current().prepareFolderFor(path) && mRecording.write(path)) {
        Log::message("Replay: Best run kept: " + path);
    } else {
        Log::error("Replay: Could not write best run: " + path);
    }
}

bool Game::startReplay(const Replay& replay) {
    // Reading refuses such files; a replay made otherwise must not hang the loop either.
    std::string problem;
    if (!replay.mSettings.check(problem)) {
        std::cout << "Replay: cannot be played: its setting " << problem << std::endl;
        return false;
    }
    stopReplay();
    if (menuOpen()) {
        mFrontEnd->close(*this); // a replay asked for is watched at once
    }
    auto playback = std::make_unique<Simulation>(replay.mSettings, mCamera, &mPresenter);
    if (mCamera && !mCamera->getTarget()) {
        mCamera->setTarget(mPlayer); // the replay is watched following its marble
    }
    if (!playback->load(replay.mLevel)) {
        std::cout << "Replay: " << replay.mLevel << " cannot be loaded" << std::endl;
        return false;
    }
    if (playback->level()->mContentHash != replay.mLevelHash) {
        std::cout << "Replay: out of date: " << replay.mLevel << " has changed since the recording"
                  << std::endl;
        return false;
    }
    // A restart after the replay and the level after it follow the level replayed.
    if (mLevelLoader) {
        mLevelLoader->setCurrentLevel(replay.mLevel);
    }
    mPlaybackReplay = std::make_unique<Replay>(replay);
    mPlaybackCursor = std::make_unique<Replay::Cursor>(*mPlaybackReplay);
    mPlayback = std::move(playback);
    mWinning = false;
    mWinTimer = 0.0f;
    mGhost.reset();
    mWatchedReplay.reset();
    mLevel = mPlayback->level();
    mWatchedLevel = mLevel;
    mPlayer = mPlayback->player();
    mSpawnYaw = mPlayer->mYaw; // for the player who takes the marble over at the end
    mPlaybackSpeed = 1;
    numberReplayedLevel();
    showReplay();
    attachDebugDrawer();
    // The HUD and the finish screen tell of the level replayed.
    showParTime();
    if (mFrontEnd) {
        mFrontEnd->levelStarted(*mLevel);
    }
    std::cout << "Replay: playing " << replay.mLevel << ", " << replay.stepCount() << " steps"
              << std::endl;
    return true;
}

const Replay* Game::replayOf(const Level& level) const {
    if (mWatchedLevel.lock().get() != &level) {
        return nullptr;
    }
    return mPlaybackReplay ? mPlaybackReplay.get() : mWatchedReplay.get();
}

void Game::playbackStep() {
    const std::vector<InputEvent>* events = mPlaybackCursor->next();
    if (!events) {
        std::cout << "Replay: end of the recording" << std::endl;
        stopReplay();
        return;
    }
    mPlayback->step(*events, mDebugDrawer);
    // A restart in the recording builds a new level and marble.
    if (mLevel != mPlayback->level()) {
        mLevel = mPlayback->level();
        mWatchedLevel = mLevel;
        mPlayer = mPlayback->player();
        numberReplayedLevel();
        attachDebugDrawer();
    }
}

void Game::stopReplay() {
    if (!mPlayback) {
        return;
    }
    mPlayback.reset();
    mPlaybackCursor.reset();
    mPlaybackSpeed = 1;
    if (TextRenderer* overlay = TextRenderer::existing()) {
        overlay->clearReplay();
    }
    mWatchedReplay = std::move(mPlaybackReplay);
    // The level watched stays; the player takes its marble over, without a record to win.
    if (mLevel) {
        mPlayer->beginInputLog();
        mRecordingDone = true;
    }
}

void Game::takeReloadedSettings(const SimulationSettings& before) {
    Input::instance().applyControls(); // the keys the settings now give
    if (!mLevel || mPlayback) {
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
    for (const auto& shader : {mSceneShader, mPlainSceneShader, mDepthShader, mDepthBlurShaders[0],
                               mDepthBlurShaders[1], mSkyboxShader}) {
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
    const float step = mPlayback ? mPlayback->stepSeconds() : stepSeconds();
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
    Input::instance().handle(*this, step);
    if (menuOpen()) {
        mFrontEnd->update(*this, Input::instance(), step);
    }
    // While a menu is open the level stands still.
    if (!mPaused && mLevel && !menuOpen()) {
        if (mPlayback) {
            // Faster is more of the replay's own steps in this update step, never longer ones.
            for (int i = 0; i < mPlaybackSpeed && mPlayback; ++i) {
                playbackStep();
            }
        } else {
            recordedStep(step);
        }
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
    if (!mLevel) {
        return;
    }
    if (mFrontEnd) {
        // The finish screen takes the countdown's place: the player chooses what comes next.
        if (mLevel->mFinished && !menuOpen()) {
            mFrontEnd->levelFinished(*this);
        }
        return;
    }
    if (mWinning) {
        if (!mPaused) {
            mWinTimer -= frameTime;
        }
        if (mWinTimer < 0.0f) {
            switchLevel({LevelSwitch::Way::Next, 0, false});
        }
    } else if (mLevel->mFinished) {
        mWinTimer = Config::system.winDelay;
        mWinning = true;
        Audio::instance().playSound("win");
    }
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
    // An open menu stands in for the HUD.
    if (menuOpen()) {
        mFrontEnd->render();
    } else {
        TextRenderer::instance().render();
    }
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
