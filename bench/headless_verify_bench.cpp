// What `--verify` gains from needing no OpenGL context: the shipped levels' reference runs
// checked from cold caches (the models imported again, as in a fresh process) with no context,
// as `pebblerun --verify` plays them now, and side by side in the same iterations with an
// invisible context current, where every mesh uploads its buffers and loads its textures.
// Counters: context_over_headless = time with a context / time without (1 or more: headless is at
// least as fast); headless_ms and context_ms per round of all runs.
#include "ShippedLevels.h"
#include "config/Config.h"
#include "gl/ContextCaches.h"
#include "render/GlDriver.h"
#include "run/ReplayCheck.h"
#include "scene/ModelLoader.h"

#include <GL/glew.h>
#include <SFML/Window/Context.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSource = PEBBLERUN_SOURCE_DIR_DEFAULT;
const char* const kRuns[] = {"01_first_roll", "02_stepping_stones", "03_moving_parts",
                             "04_moon_garden", "05_sunset_run"};

// Every run once from cold caches; seconds taken.
double verifyAll(bool withContext, sf::Context& context) {
    if (withContext) {
        context.setActive(true);
        ContextCaches::releaseAll(); // models and textures of the last round go with it
    } else {
        context.setActive(false);
        ModelLoader::clear();
    }
    const auto start = Clock::now();
    std::string line;
    for (const char* run : kRuns) {
        if (!ReplayCheck::verifyFile(kSource + "/res/levels/replays/" + run + ".replay", line)) {
            return -1.0;
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ColdVerifyHeadlessAndWithContext(benchmark::State& state) {
    static sf::Context context; // the invisible context of the former `--verify`
    GlDriver::keepLoaded();
    glewExperimental = GL_TRUE;
    glewInit();
    useShippedLevels();
    double headless = 0.0, withContext = 0.0;
    for (auto _ : state) {
        const double a = verifyAll(false, context);
        const double b = verifyAll(true, context);
        if (a < 0.0 || b < 0.0) {
            state.SkipWithError("a reference run did not verify");
            return;
        }
        headless += a;
        withContext += b;
    }
    context.setActive(true);
    ContextCaches::releaseAll();
    const double rounds = static_cast<double>(state.iterations());
    state.counters["headless_ms"] = headless / rounds * 1000.0;
    state.counters["context_ms"] = withContext / rounds * 1000.0;
    state.counters["context_over_headless"] = withContext / headless;
}

} // namespace

BENCHMARK(BM_ColdVerifyHeadlessAndWithContext)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
