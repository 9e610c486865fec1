// The game with the shipped config.json and its frame-rate target, running its real loop on the
// heaviest shipped level at 1280 x 720: the render quality the target settles on, how long it
// takes to settle, and the median frame once settled against the target's frame time. The marble
// rests at its spawn with the camera following it, as when a level starts.
#include "BenchGame.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "render/Display.h"
#include "render/QualityAdapter.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iostream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Argument: seconds of play.
void BM_ShippedTargetSettles(benchmark::State& state) {
    static Game* game = startBenchGame(1280, 720);
    Game& g = *game;
    loadHeaviestLevel(g);
    std::cerr << "Level: " << g.mLevel->mFile << ", target " << Config::system.targetFps << " FPS"
              << std::endl;
    const double playSeconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        g.beginRun();
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        double settledAt = 0.0;
        std::size_t level = g.qualityAdapter() ? g.qualityAdapter()->level() : 0;
        std::vector<double> frames; // seconds, since the last change
        int changes = 0;
        while (std::chrono::duration<double>(last - start).count() < playSeconds) {
            g.runFrame();
            const Clock::time_point now = Clock::now();
            frames.push_back(std::chrono::duration<double>(now - last).count());
            last = now;
            const std::size_t current = g.qualityAdapter() ? g.qualityAdapter()->level() : 0;
            if (current != level) {
                level = current;
                ++changes;
                settledAt = std::chrono::duration<double>(now - start).count();
                frames.clear();
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(last - start).count());
        std::sort(frames.begin(), frames.end());
        const double median = frames.empty() ? 0.0 : frames[frames.size() / 2];
        const double target = 1.0 / static_cast<double>(Config::system.targetFps);
        const RenderQuality quality =
            g.qualityAdapter() ? g.qualityAdapter()->quality() : RenderQuality{};
        state.counters["settled_scale"] = g.mDisplay->renderScale();
        state.counters["shadow_size"] = quality.shadowSize;
        state.counters["anisotropy"] = quality.anisotropy;
        state.counters["settle_s"] = settledAt;
        state.counters["changes"] = changes;
        state.counters["settled_frames"] = static_cast<double>(frames.size());
        state.counters["median_ms"] = median * 1000.0;
        state.counters["target_ms"] = target * 1000.0;
        state.counters["median_over_target"] = target > 0.0 ? median / target : 0.0;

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
    ->Arg(40)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
