// What view frustum culling saves and what the text overlay costs, each as a ratio against the
// same game frame without it, measured in the same run under the software renderer.
//  - Culling: a level of 2,000 crates, about half of them behind the camera; the game's frame
//    (shadow pass, scene pass, overlay) with culling on against off, and `Camera::cull` alone.
//  - Overlay: the first shipped level with the HUD lines shown against text output off, and the
//    heap allocations of the overlay's drawing and of an update's new level time.
//  - Menus: the same frame with the main menu, the title screen, the pause menu and the options
//    screen in place of the HUD, each against the HUD alone (goal: at most 1.10), and the
//    allocations of a menu's frame.
//  - Window size: the options screen's change of the window's size (the window asked for it, the
//    targets rebuilt, the next frame drawn) against one frame at the new size (goal: the change
//    within a second).
#include "BenchGame.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "input/Input.h"
#include "menu/FrontEnd.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/TextRenderer.h"
#include "scene/DirectionalLight.h"
#include "scene/GameObject.h"
#include "scene/ModelLoader.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>

// operator new and delete below are replaced as a pair on top of malloc and free; the compiler
// cannot see that they match once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Heap allocations through operator new, counted while `gCounting` is set.
bool gCounting = false;
long gAllocations = 0;

} // namespace

void* operator new(std::size_t size) {
    if (gCounting) {
        ++gAllocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kObjects = 2000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The game, started from the source folder on its first level.
Game& game() {
    static Game* instance = startBenchGame(kWidth, kHeight);
    return *instance;
}

// A level of kObjects crates scattered around a free camera at the origin that looks along -z:
// a crate at an even index lies in front, one at an odd index behind. Deterministic.
std::shared_ptr<Level> crateLevel(Game& g) {
    const std::shared_ptr<Model> crate = ModelLoader::getModel("crate_1.obj");
    auto world = std::make_shared<PhysicsWorld>();
    world->init();
    std::vector<std::shared_ptr<GameObject>> objects;
    unsigned seed = 12345;
    const auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<float>((seed >> 8) & 0xffff) / 65535.0f - 0.5f) * range;
    };
    for (int i = 0; i < kObjects; ++i) {
        auto object = std::make_shared<GameObject>();
        object->setModel(crate);
        // In front: spread through the view's cone from 8 to 200 units away, as the props of a
        // large level are; behind: the mirror image.
        const float depth = 8.0f + std::abs(next(384.0f));
        const glm::vec3 position(next(depth * 1.2f), next(depth * 0.6f),
                                 i % 2 == 0 ? -depth : depth);
        object->setLocalPosition(position);
        objects.push_back(object);
    }
    objects.push_back(g.mPlayer);
    auto light =
        std::make_shared<DirectionalLight>(glm::vec3(1.0f), glm::vec3(-0.5f, -1.0f, -0.3f));
    return std::make_shared<Level>("Crates", "crates.json", g.mCamera, g.mPlayer, objects, world,
                                   light);
}

void frame(Game& g) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.render();
    g.mDisplay->getWindow()->display();
}

// The scene pass alone, the part of the frame that culling governs (the shadow pass draws every
// object, since one outside the view may cast a shadow into it).
void scenePass(Game& g) {
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.mLevel->render(g.mShadowMap.mTexture, g.mSceneShader);
    g.mDisplay->getWindow()->display();
}

// CPU seconds of the calling thread: the game's own work and the driver's command submission,
// without the renderer's worker threads that shade the pixels.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall seconds for `frames` runs of `draw`, each after the culling of an update step; the main
// thread's CPU seconds are added to `cpu`.
template <class Draw> double timed(Game& g, int frames, Draw draw, double& cpu) {
    draw(g); // warm: the first frame after a change pays for it
    glFinish();
    const double cpuStart = threadSeconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        g.mCamera->cull(g.mLevel->mObjects);
        draw(g);
    }
    glFinish();
    cpu += threadSeconds() - cpuStart;
    return seconds(Clock::now() - start);
}

void BM_CullingOnAgainstOff(benchmark::State& state) {
    Game& g = game();
    const std::shared_ptr<Level> saved = g.mLevel;
    g.mLevel = crateLevel(g);
    Camera& camera = *g.mCamera;
    camera.setTarget(nullptr);
    camera.mPosition = glm::vec3(0.0f, 2.0f, 0.0f);
    camera.mYaw = 0.0f;
    camera.mPitch = 0.1f;
    const int frames = static_cast<int>(state.range(0));

    double on = 0.0, off = 0.0, sceneOn = 0.0, sceneOff = 0.0, cpuOn = 0.0, cpuOff = 0.0;
    unsigned drawnOn = 0, drawnOff = 0, inView = 0;
    bool onFirst = false;
    for (auto _ : state) {
        // The order alternates, so that a drift in the machine's load falls on both.
        onFirst = !onFirst;
        for (const bool culling : {onFirst, !onFirst}) {
            camera.mCulling = culling;
            camera.cull(g.mLevel->mObjects);
            double& cpu = culling ? cpuOn : cpuOff;
            (culling ? on : off) += timed(g, frames, frame, cpu);
            (culling ? drawnOn : drawnOff) = g.triangleCount();
            double unused = 0.0;
            (culling ? sceneOn : sceneOff) += timed(g, frames, scenePass, unused);
        }
        state.SetIterationTime(on + off);
    }
    camera.mCulling = true;
    camera.cull(g.mLevel->mObjects);
    inView =
        static_cast<unsigned>(std::count_if(g.mLevel->mObjects.begin(), g.mLevel->mObjects.end(),
                                            [](const auto& o) { return o->mInView; }));
    const double perFrame = 1000.0 / (frames * static_cast<double>(state.iterations()));
    state.counters["on_ms"] = on * perFrame;
    state.counters["off_ms"] = off * perFrame;
    state.counters["ratio"] = on / off;
    state.counters["cpu_on_ms"] = cpuOn * perFrame;
    state.counters["cpu_off_ms"] = cpuOff * perFrame;
    state.counters["cpu_ratio"] = cpuOn / cpuOff;
    state.counters["scene_on_ms"] = sceneOn * perFrame;
    state.counters["scene_off_ms"] = sceneOff * perFrame;
    state.counters["scene_ratio"] = sceneOn / sceneOff;
    state.counters["in_view"] = inView;
    state.counters["triangles_on"] = drawnOn;
    state.counters["triangles_off"] = drawnOff;
    camera.mCulling = true;
    g.mLevel = saved;
}
BENCHMARK(BM_CullingOnAgainstOff)
    ->Arg(10)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `Camera::cull` alone over the 2,000 crates, as one update step runs it.
void BM_Cull(benchmark::State& state) {
    Game& g = game();
    const std::shared_ptr<Level> level = crateLevel(g);
    Camera& camera = *g.mCamera;
    camera.setTarget(nullptr);
    camera.mPosition = glm::vec3(0.0f, 2.0f, 0.0f);
    for (auto _ : state) {
        camera.cull(level->mObjects);
        benchmark::DoNotOptimize(level->mObjects.front()->mInView);
    }
    state.counters["per_object_ns"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(level->mObjects.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Cull)->Unit(benchmark::kMicrosecond);

// Level 1 with the camera behind the marble, culled, and the HUD's record and time set.
Game& levelWithHud() {
    Game& g = game();
    g.loadLevel(0);
    g.mCamera->setTarget(g.mPlayer);
    g.mCamera->update();
    g.mCamera->cull(g.mLevel->mObjects);
    TextRenderer& overlay = TextRenderer::instance();
    overlay.setRecordTime(12.5f);
    overlay.setLevelTime(3.25f);
    return g;
}

void BM_HudOnAgainstOff(benchmark::State& state) {
    Game& g = levelWithHud();
    TextRenderer& overlay = TextRenderer::instance();
    const int frames = static_cast<int>(state.range(0));

    double on = 0.0, off = 0.0;
    long renderAllocations = 0, timeAllocations = 0;
    for (auto _ : state) {
        for (const bool text : {false, true}) {
            Config::system.textOutput = text;
            frame(g);
            glFinish();
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < frames; ++i) {
                frame(g);
            }
            glFinish();
            (text ? on : off) += seconds(Clock::now() - start);
        }
        state.SetIterationTime(on + off);

        // Unchanged lines: drawing them allocates nothing. A new time reuses its line.
        gAllocations = 0;
        gCounting = true;
        overlay.render();
        renderAllocations += gAllocations;
        gAllocations = 0;
        overlay.setLevelTime(1234.5f + static_cast<float>(state.iterations()));
        timeAllocations += gAllocations;
        gCounting = false;
    }
    const double perFrame = 1000.0 / (frames * static_cast<double>(state.iterations()));
    state.counters["on_ms"] = on * perFrame;
    state.counters["off_ms"] = off * perFrame;
    state.counters["ratio"] = on / off;
    state.counters["render_allocs"] = static_cast<double>(renderAllocations);
    state.counters["set_time_allocs"] = static_cast<double>(timeAllocations);
    Config::system.textOutput = true;
}
BENCHMARK(BM_HudOnAgainstOff)
    ->Arg(20)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The game's HUD (the time large, the jewel's picture, the status column) against the plain rows
// of the same lines, frame for frame; drawing it once warm allocates nothing.
void BM_GameHudAgainstPlainHud(benchmark::State& state) {
    Game& g = levelWithHud();
    TextRenderer& overlay = TextRenderer::instance();
    overlay.setParTime(18.0f);
    overlay.setJewels(2, 5);
    const int frames = static_cast<int>(state.range(0));

    double game = 0.0, plain = 0.0;
    long renderAllocations = 0;
    for (auto _ : state) {
        for (const bool gameHud : {false, true}) {
            Config::system.gameHud = gameHud;
            frame(g);
            glFinish();
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < frames; ++i) {
                frame(g);
            }
            glFinish();
            (gameHud ? game : plain) += seconds(Clock::now() - start);
        }
        state.SetIterationTime(game + plain);
        gAllocations = 0;
        gCounting = true;
        overlay.render();
        renderAllocations += gAllocations;
        gCounting = false;
    }
    const double perFrame = 1000.0 / (frames * static_cast<double>(state.iterations()));
    state.counters["game_ms"] = game * perFrame;
    state.counters["plain_ms"] = plain * perFrame;
    state.counters["ratio"] = game / plain;
    state.counters["render_allocs"] = static_cast<double>(renderAllocations);
    Config::system.gameHud = false;
    overlay.clearJewels();
}
BENCHMARK(BM_GameHudAgainstPlainHud)
    ->Arg(20)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_MenusAgainstHud(benchmark::State& state) {
    Game& g = levelWithHud();
    TextRenderer& overlay = TextRenderer::instance();
    overlay.setParTime(18.0f);
    constexpr int kRounds = 4;
    const int frames = static_cast<int>(state.range(0)) / kRounds;

    // The game's frame with the menu in the HUD's place, as the game draws it.
    // Menus of their own, drawn over the game's frame.
    ScreenStack screens;
    FrontEnd menus(screens);
    const auto menuFrame = [&menus](Game& game) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Config::system.textOutput = false;
        game.render();
        Config::system.textOutput = true;
        menus.render();
        game.mDisplay->getWindow()->display();
    };
    const auto timedFrames = [frames](Game& game, auto draw) {
        draw(game); // the first frame paints the menu
        glFinish();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            draw(game);
        }
        glFinish();
        return seconds(Clock::now() - start);
    };

    // One menu frame, its allocations counted into `menuAllocations`.
    long menuAllocations = 0;
    const auto counted = [&menuAllocations, &menuFrame](Game& game) {
        gAllocations = 0;
        gCounting = true;
        menuFrame(game);
        gCounting = false;
        menuAllocations += gAllocations;
    };

    // The camera stands still throughout, so the four frames show the same scene; they take
    // turns in short rounds, so that a load on the machine that comes and goes meets all four.
    double hud = 0.0, main = 0.0, title = 0.0, pause = 0.0, options = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            hud += timedFrames(g, frame);
            menus.openMain(g);
            main += timedFrames(g, menuFrame);
            counted(g);
            menus.openTitle(g);
            title += timedFrames(g, menuFrame);
            // Once shown, a menu's frame allocates nothing.
            counted(g);
            menus.openPause(g);
            pause += timedFrames(g, menuFrame);
            counted(g);
            menus.act(g, FrontEnd::Action::Options); // over the pause menu, as from its row
            options += timedFrames(g, menuFrame);
            counted(g);
            menus.close(g);
        }
        state.SetIterationTime(hud + main + title + pause + options);
    }
    const double perFrame = 1000.0 / (frames * kRounds * static_cast<double>(state.iterations()));
    state.counters["hud_ms"] = hud * perFrame;
    state.counters["main_ms"] = main * perFrame;
    state.counters["title_ms"] = title * perFrame;
    state.counters["pause_ms"] = pause * perFrame;
    state.counters["main_ratio"] = main / hud;
    state.counters["title_ratio"] = title / hud;
    state.counters["pause_ratio"] = pause / hud;
    state.counters["options_ms"] = options * perFrame;
    state.counters["options_ratio"] = options / hud;
    state.counters["menu_frame_allocs"] = static_cast<double>(menuAllocations);
}
BENCHMARK(BM_MenusAgainstHud)
    ->Arg(20)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window between 1280 x 720 and 800 x 600 as the options screen changes it: asked of the
// window, the targets rebuilt for the size, and the first frame at it drawn; against a frame at
// the same size, measured in the same rounds.
void BM_WindowSizeChange(benchmark::State& state) {
    Game& g = levelWithHud();
    Display& display = *g.mDisplay;
    const sf::Vector2i sizes[] = {{800, 600}, {1280, 720}};
    constexpr int kFrames = 4;
    double change = 0.0, frames = 0.0;
    int changes = 0;
    for (auto _ : state) {
        for (const sf::Vector2i size : sizes) {
            glFinish();
            Clock::time_point start = Clock::now();
            display.setWindowedSize(size);
            Input::instance().windowResized(display, size.x, size.y);
            frame(g);
            glFinish();
            change += seconds(Clock::now() - start);
            ++changes;
            start = Clock::now();
            for (int i = 0; i < kFrames; ++i) {
                frame(g);
            }
            glFinish();
            frames += seconds(Clock::now() - start) / kFrames;
        }
        state.SetIterationTime(change + frames);
    }
    display.setWindowedSize(sf::Vector2i(kWidth, kHeight));
    Input::instance().windowResized(display, kWidth, kHeight);
    state.counters["change_ms"] = 1000.0 * change / changes;
    state.counters["frame_ms"] = 1000.0 * frames / changes;
    state.counters["change_frames"] = change / frames;
}
BENCHMARK(BM_WindowSizeChange)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
