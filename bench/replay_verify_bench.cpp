// How much faster than real time a recording is checked: each shipped level's reference run
// played without drawing or a display, as `pebblerun --verify` plays it, against the game time it
// covers. Counters per level: speedup = game seconds / wall seconds for the whole check (reading
// the file, building the level, every step); steps_speedup leaves the level build out; game_s and
// steps.
#include "ShippedLevels.h"
#include "config/Config.h"
#include "game/Level.h"
#include "game/Replay.h"
#include "run/ReplayCheck.h"
#include "run/Simulation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSource = PEBBLERUN_SOURCE_DIR_DEFAULT;

void BM_VerifyReferenceRun(benchmark::State& state, const std::string& name) {
    // No OpenGL context, as `--verify` runs: the models keep their geometry for the collision
    // shapes and make no GPU objects.
    useShippedLevels();
    const std::string path = kSource + "/res/levels/replays/" + name + ".replay";
    Replay replay;
    if (!replay.read(path).ok()) {
        state.SkipWithError("no reference run");
        return;
    }
    std::string line;
    ReplayCheck::verifyFile(path, line); // models and textures cached, as after the first file
    const double gameSeconds = replay.stepCount() * replay.mSettings.stepSeconds();

    double whole = 0.0, steps = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ReplayCheck::verifyFile(path, line));
        whole += std::chrono::duration<double>(Clock::now() - start).count();

        Simulation simulation(replay.mSettings, nullptr);
        simulation.load(replay.mLevel);
        Replay::Cursor cursor(replay);
        const auto stepStart = Clock::now();
        while (const std::vector<InputEvent>* events = cursor.next()) {
            simulation.step(*events);
        }
        steps += std::chrono::duration<double>(Clock::now() - stepStart).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["game_s"] = gameSeconds;
    state.counters["steps"] = replay.stepCount();
    state.counters["speedup"] = gameSeconds / (whole / runs);
    state.counters["steps_speedup"] = gameSeconds / (steps / runs);
}

} // namespace

BENCHMARK_CAPTURE(BM_VerifyReferenceRun, first_roll, std::string("01_first_roll"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyReferenceRun, stepping_stones, std::string("02_stepping_stones"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyReferenceRun, moving_parts, std::string("03_moving_parts"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyReferenceRun, moon_garden, std::string("04_moon_garden"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyReferenceRun, sunset_run, std::string("05_sunset_run"))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
