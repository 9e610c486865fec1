// The game with the shipped config.json and its frame-rate target, running its real loop at
// 1280 x 720 on shipped level 1 and on the heaviest shipped level: the render quality the target
// settles on (its place on the adapter's ladder), how long it takes to settle, and the median
// frame once settled against the target's frame time. The marble rests at its spawn with the
// camera following it, as when a level starts. A second run presses F4 and F5 with anisotropy 4
// (filters without mipmaps) and reports its median frame against the target's. Then where a
// settled frame goes, pass by pass, and what the surface detail step saves.
#include "BenchGame.h"
#include "audio/AudioListPlayer.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "render/Display.h"
#include "render/QualityAdapter.h"
#include "render/ShadowMap.h"
#include "render/TextRenderer.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <iostream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Game& game() {
    static Game* instance = startBenchGame(1280, 720);
    return *instance;
}

// Loads level `level` (index in the level list), or the heaviest one when it is negative, with
// the shipped settings and a fresh adapter.
void loadFresh(Game& g, long level) {
    AudioListPlayer audioLists;
    Config::load(&audioLists);
    Config::system.width = 1280;
    Config::system.height = 720;
    Config::system.vsync = false;
    Texture::instance().mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    Texture::instance().mMagFilter = GL_LINEAR;
    // Switching the target off for one frame gives the shipped quality back.
    const float target = Config::system.targetFps;
    Config::system.targetFps = 0.0f;
    g.adaptQuality(0.0f);
    g.mDisplay->recreateFramebuffers();
    if (level < 0) {
        loadHeaviestLevel(g);
    } else {
        g.loadLevel(static_cast<unsigned>(level));
    }
    Config::system.targetFps = target;
    std::cerr << "Level: " << g.mLevel->mFile << ", target " << Config::system.targetFps << " FPS"
              << std::endl;
}

struct Run {
    double settledAt = 0.0;
    int changes = 0;
    std::vector<double> frames; // seconds, since the last change
    double elapsed = 0.0;
};

// Plays `seconds` of the real loop, following the adapter's changes; `frames` keeps every frame
// with `all`, else those since the last change.
Run play(Game& g, double seconds, bool all = false) {
    Run run;
    g.beginRun();
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    std::size_t level = g.qualityAdapter() ? g.qualityAdapter()->level() : 0;
    while (std::chrono::duration<double>(last - start).count() < seconds) {
        g.runFrame();
        const Clock::time_point now = Clock::now();
        run.frames.push_back(std::chrono::duration<double>(now - last).count());
        last = now;
        const std::size_t current = g.qualityAdapter() ? g.qualityAdapter()->level() : 0;
        if (current != level) {
            level = current;
            ++run.changes;
            run.settledAt = std::chrono::duration<double>(now - start).count();
            if (!all) {
                run.frames.clear();
            }
        }
    }
    run.elapsed = std::chrono::duration<double>(last - start).count();
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(benchmark::State& state, Game& g, const Run& run) {
    const double frame = median(run.frames);
    const double target = 1.0 / static_cast<double>(Config::system.targetFps);
    const RenderQuality quality =
        g.qualityAdapter() ? g.qualityAdapter()->quality() : RenderQuality{};
    state.counters["settled_scale"] = g.mDisplay->renderScale();
    state.counters["samples"] = g.mDisplay->targetSamples();
    state.counters["shadow_size"] = quality.shadowSize;
    state.counters["anisotropy"] = quality.anisotropy;
    state.counters["blur_amount"] = quality.blurAmount;
    state.counters["ladder_step"] =
        g.qualityAdapter() ? static_cast<double>(g.qualityAdapter()->level()) : 0.0;
    state.counters["ladder_steps"] =
        g.qualityAdapter() ? static_cast<double>(g.qualityAdapter()->levels().size() - 1) : 0.0;
    state.counters["settle_s"] = run.settledAt;
    state.counters["changes"] = run.changes;
    state.counters["settled_frames"] = static_cast<double>(run.frames.size());
    state.counters["median_ms"] = frame * 1000.0;
    state.counters["target_ms"] = target * 1000.0;
    state.counters["median_over_target"] = target > 0.0 ? frame / target : 0.0;
    state.counters["bloom"] = Config::system.postProcessing ? 1 : 0;
}

// Arguments: seconds of play; the level's index, or -1 for the heaviest.
void BM_ShippedTargetSettles(benchmark::State& state) {
    Game& g = game();
    loadFresh(g, state.range(1));
    for (auto _ : state) {
        const Run run = play(g, static_cast<double>(state.range(0)));
        state.SetIterationTime(run.elapsed);
        report(state, g, run);

        // Where a settled frame goes: one update step, the drawing, and presenting it.
        constexpr int kSamples = 30;
        sf::Window& window = *g.mDisplay->getWindow();
        double update = 0.0, draw = 0.0, present = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            const Clock::time_point a = Clock::now();
            g.updateStep(Game::stepSeconds());
            const Clock::time_point b = Clock::now();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            g.render();
            glFinish();
            const Clock::time_point c = Clock::now();
            window.display();
            glFinish();
            const Clock::time_point d = Clock::now();
            update += std::chrono::duration<double>(b - a).count();
            draw += std::chrono::duration<double>(c - b).count();
            present += std::chrono::duration<double>(d - c).count();
        }
        state.counters["step_ms"] = update * 1000.0 / kSamples;
        state.counters["draw_ms"] = draw * 1000.0 / kSamples;
        state.counters["present_ms"] = present * 1000.0 / kSamples;
    }
}

BENCHMARK(BM_ShippedTargetSettles)
    ->Args({40, 0})
    ->Args({40, -1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// F4 then F5 (nearest magnification, then a minifying filter without mipmaps) pressed on the
// heaviest level with anisotropy 4 chosen. First without the target, at the shipped quality:
// frames with the keys pressed against frames without, alternating (keys_over_plain). Then with
// the shipped target on: the median of every frame after the keys against the target's.
// Argument: seconds of play with the target.
void BM_FilterKeysWithAnisotropy(benchmark::State& state) {
    Game& g = game();
    loadFresh(g, -1);
    sf::Window& window = *g.mDisplay->getWindow();
    const auto frames = [&](int count) {
        glFinish();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < count; ++i) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            g.render();
            window.display();
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - a).count();
    };
    const auto keys = [] {
        Texture::cycleMagFilter(); // F4: GL_NEAREST
        Texture::cycleMinFilter(); // F5: GL_NEAREST
    };
    const auto back = [] {
        Texture::cycleMinFilter();
        Texture::cycleMinFilter();
        Texture::cycleMagFilter();
    };
    for (auto _ : state) {
        const float target = Config::system.targetFps;
        Config::system.targetFps = 0.0f;
        g.adaptQuality(0.0f);
        Texture::setAnisotropy(4);
        double plain = 0.0, pressed = 0.0;
        for (int round = 0; round < 2; ++round) {
            plain += frames(2);
            keys();
            pressed += frames(2) + frames(2);
            back();
            plain += frames(2);
        }
        state.counters["keys_over_plain"] = pressed / plain;
        state.counters["plain_ms"] = plain * 1000.0 / 8.0;
        state.counters["keys_ms"] = pressed * 1000.0 / 8.0;

        Config::system.targetFps = target;
        g.runFrame(); // the adapter starts at the shipped quality, anisotropy 4
        keys();
        Run run = play(g, static_cast<double>(state.range(0)), true);
        state.SetIterationTime(run.elapsed);
        report(state, g, run);
        back();
    }
}

BENCHMARK(BM_FilterKeysWithAnisotropy)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Level `level` (as for `loadFresh`) at the lowest detail the target uses (1 sample, shadow map
// 512, anisotropy 1, one blur pass pair) at render scale `scale`, the frame-rate target off; the
// camera follows the resting marble.
void loadLowestDetail(Game& g, long level, float scale) {
    loadFresh(g, level);
    Config::system.targetFps = 0.0f;
    g.adaptQuality(0.0f);
    Config::system.msaaSamples = 1;
    Config::system.blurAmount = 1;
    Config::system.shadowSize = 512;
    g.mShadowMap = ShadowMap(512);
    Texture::setAnisotropy(1);
    Config::system.renderScale = scale;
    g.mDisplay->setRenderScale(scale);
    g.mDisplay->recreateFramebuffers();
    g.beginRun(); // the pointer at the window's centre: mouse look leaves the camera alone
}

// Where a frame goes at the quality the target settles on below full scale (the lowest detail
// with the plain surfaces), at render scale argument / 100, on level 1 (0) or the heaviest (-1):
// one update step, then each pass of the drawing, each waited for, then presenting. Milliseconds
// per frame over 40 frames.
void BM_FramePartsAtScale(benchmark::State& state) {
    Game& g = game();
    loadLowestDetail(g, state.range(0), static_cast<float>(state.range(1)) / 100.0f);
    const auto scene =
        std::make_shared<Shader>("shader/light.vert", "shader/light.frag", Game::kPlainSurfaces);
    sf::Window& window = *g.mDisplay->getWindow();
    Display& d = *g.mDisplay;
    constexpr int kFrames = 40;
    constexpr int kParts = 9;
    const char* const names[kParts] = {"step",  "shadow",  "scene",   "resolve", "blur",
                                       "lumin", "compose", "overlay", "present"};
    // Each part of a frame in its order, waited for before the clock is read.
    const std::function<void()> parts[kParts] = {[&] { g.updateStep(Game::stepSeconds()); },
                                                 [&] { g.renderShadowPass(); },
                                                 [&] {
                                                     d.bindScene();
                                                     g.mLevel->render(g.mShadowMap.mTexture, scene,
                                                                      g.mSkyboxShader);
                                                 },
                                                 [&] { d.resolveScene(); },
                                                 [&] { d.blur(); },
                                                 [&] { d.measureLuminance(); },
                                                 [&] { d.composite(); },
                                                 [] { TextRenderer::instance().render(); },
                                                 [&] { window.display(); }};
    std::array<double, kParts> sums{};
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < kFrames + 2; ++i) {
            std::array<Clock::time_point, kParts + 1> t;
            t[0] = Clock::now();
            for (std::size_t p = 0; p < kParts; ++p) {
                parts[p]();
                glFinish();
                t[p + 1] = Clock::now();
            }
            if (i < 2) {
                continue; // the first frames pay for the changes
            }
            for (int p = 0; p < kParts; ++p) {
                sums[static_cast<std::size_t>(p)] +=
                    std::chrono::duration<double>(t[p + 1] - t[p]).count();
            }
            total += std::chrono::duration<double>(t[kParts] - t[0]).count();
        }
        state.SetIterationTime(total);
    }
    const double per = 1000.0 / (kFrames * static_cast<double>(state.iterations()));
    double all = 0.0;
    for (int p = 0; p < kParts; ++p) {
        state.counters[std::string(names[p]) + "_ms"] = sums[static_cast<std::size_t>(p)] * per;
        all += sums[static_cast<std::size_t>(p)] * per;
    }
    state.counters["frame_ms"] = all;
}

BENCHMARK(BM_FramePartsAtScale)
    ->Args({0, 100})
    ->Args({0, 70})
    ->Args({-1, 70})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the surface detail costs: the scene pass with the plain surfaces against the full ones at
// the lowest detail otherwise, at render scale 0.7, on level 1 (0) or the heaviest (-1). Blocks of
// five frames alternate full, plain, plain, full; `plain_over_full` below 1 saves.
void BM_SurfaceDetail(benchmark::State& state) {
    Game& g = game();
    loadLowestDetail(g, state.range(0), 0.7f);
    const auto plain =
        std::make_shared<Shader>("shader/light.vert", "shader/light.frag", Game::kPlainSurfaces);
    Display& d = *g.mDisplay;
    for (int i = 0; i < 5; ++i) {
        g.updateStep(Game::stepSeconds());
    }
    g.renderShadowPass();
    const auto block = [&](const std::shared_ptr<Shader>& program) {
        double seconds = 0.0;
        for (int i = 0; i < 6; ++i) {
            glFinish();
            const Clock::time_point a = Clock::now();
            d.bindScene();
            g.mLevel->render(g.mShadowMap.mTexture, program, g.mSkyboxShader);
            glFinish();
            if (i > 0) { // the first pays for the change of program
                seconds += std::chrono::duration<double>(Clock::now() - a).count();
            }
        }
        return seconds;
    };
    double full = 0.0, lowered = 0.0;
    int frames = 0;
    for (auto _ : state) {
        for (int round = 0; round < 8; ++round) {
            full += block(g.mSceneShader);
            lowered += block(plain) + block(plain);
            full += block(g.mSceneShader);
            frames += 10;
        }
        state.SetIterationTime(full + lowered);
    }
    state.counters["full_ms"] = full * 1000.0 / frames;
    state.counters["plain_ms"] = lowered * 1000.0 / frames;
    state.counters["plain_over_full"] = lowered / full;
}

BENCHMARK(BM_SurfaceDetail)
    ->Arg(0)
    ->Arg(-1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
