// Cost of the main loop's own work per frame (fixed-step accounting, event polling, statistics,
// clearing, presenting, the OpenGL error drain) on an empty scene, as a ratio against a bare loop
// that only clears and presents the same window. Both run interleaved in one process.
#include "config/Config.h"
#include "core/Game.h"
#include "render/Display.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

Game& game() {
    static Game* instance = [] {
        Config::system.width = 320;
        Config::system.height = 240;
        Config::system.vsync = false;
        Config::system.msaaSamples = 4;
        Config::system.msaaSamplesMax = 4;
        auto* g = new Game();
        g->init();
        g->beginRun();
        return g;
    }();
    return *instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_LoopAgainstBareClearAndPresent(benchmark::State& state) {
    Game& g = game();
    sf::Window& window = *g.mDisplay->getWindow();
    const int frames = static_cast<int>(state.range(0));
    double loop = 0.0, bare = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < frames; ++i) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            window.display();
        }
        glFinish();
        const Clock::time_point b = Clock::now();
        for (int i = 0; i < frames; ++i) {
            g.runFrame();
        }
        glFinish();
        const Clock::time_point c = Clock::now();
        bare += seconds(b - a);
        loop += seconds(c - b);
        state.SetIterationTime(seconds(c - b));
    }
    const double perFrame = 1000.0 / (static_cast<double>(frames) * state.iterations());
    state.counters["loop_ms"] = loop * perFrame;
    state.counters["bare_ms"] = bare * perFrame;
    state.counters["ratio"] = loop / bare;
}

BENCHMARK(BM_LoopAgainstBareClearAndPresent)
    ->Arg(200)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
