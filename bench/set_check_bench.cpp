// What `--check` of the shipped set costs against the work it cannot do without: `--verify` of
// the same reference runs plus loading every level once. Both sides run in turns in the same
// iteration, each from an empty model cache (the check empties it as it starts), so the ratio
// holds on a loaded machine. Counters: check_ms, reference_ms and ratio = check / reference
// (the aim is at most 2).
#include "ShippedLevels.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "run/ReplayCheck.h"
#include "scene/ModelLoader.h"
#include "sets/SetCheck.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSource = PEBBLERUN_SOURCE_DIR_DEFAULT;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Loads every level of the index once, then verifies its reference run.
void verifyAndLoad() {
    ModelLoader::clear();
    LevelLoader loader(nullptr, std::make_shared<Player>());
    loader.setConsole(ConsoleSink::unwatched());
    loader.loadLevelIndex();
    const std::vector<std::string> levels = loader.mLevels;
    for (const std::string& entry : levels) {
        benchmark::DoNotOptimize(loader.loadLevelFile(entry, std::make_shared<Player>()));
    }
    std::string line;
    for (const std::string& entry : levels) {
        const std::string stem = std::filesystem::path(entry).stem().string();
        benchmark::DoNotOptimize(
            ReplayCheck::verifyFile(kSource + "/res/levels/replays/" + stem + ".replay", line));
    }
}

void BM_CheckAgainstVerify(benchmark::State& state) {
    // The shipped levels name their objects files from the source folder.
    if (chdir(kSource.c_str()) != 0) {
        state.SkipWithError("no source folder");
        return;
    }
    useShippedLevels();
    double check = 0.0, reference = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        const SetCheck::Result result = SetCheck::check(kSource + "/res/levels");
        check += secondsSince(start);
        if (!result.ok()) {
            state.SkipWithError(result.problems.front().c_str());
            return;
        }
        start = Clock::now();
        verifyAndLoad();
        reference += secondsSince(start);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["check_ms"] = 1000.0 * check / runs;
    state.counters["reference_ms"] = 1000.0 * reference / runs;
    state.counters["ratio"] = check / reference;
}

} // namespace

BENCHMARK(BM_CheckAgainstVerify)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
