// Cost of the editor's changes against building the level again: adding an object (N) and undoing
// it (Z), and removing one (K) and undoing that, each as a ratio against loading the same shipped
// level, the largest of the index. All run interleaved in one process with the models cached.
#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "input/Editor.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "scene/GameObject.h"

#include "ShippedLevels.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// The window stays here so that its OpenGL context lives as long as the loader does. `largest`
// counts from 0, as loadLevel expects.
struct Setup {
    std::unique_ptr<sf::Window> window;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<LevelLoader> loader;
    unsigned largest = 0;
};

// The lambda runs on the first call only, and the object it makes is never deleted, so the window
// and its context are not torn down with the statics at exit. The order inside counts: glewInit
// needs the context the window makes current, and the paths are set before any level is loaded.
Setup& setup() {
    static Setup* instance = [] {
        auto* s = new Setup();
        s->window =
            std::make_unique<sf::Window>(sf::VideoMode(64, 64, 32), "editor bench",
                                         sf::Style::Default, sf::ContextSettings(24, 0, 0, 4, 0));
        glewExperimental = GL_TRUE;
        glewInit();
        useShippedLevels();
        s->camera = std::make_shared<Camera>();
        auto player = std::make_shared<Player>();
        s->camera->setTarget(player);
        s->loader = std::make_shared<LevelLoader>(s->camera, player);
        std::ostringstream quiet;
        // Both streams write into `quiet` while the levels load. The old buffers are kept because
        // `quiet` dies with this lambda.
        std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
        std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
        // Every level once, which also fills the model cache: the largest is measured.
        std::size_t most = 0;
        s->loader->loadLevel(0, std::make_shared<Player>());
        for (unsigned i = 0; i < s->loader->mCount; ++i) {
            const std::shared_ptr<Level> level =
                s->loader->loadLevel(i, std::make_shared<Player>());
            // The strict comparison keeps the first of several levels with equally many objects.
            if (level->mObjects.size() > most) {
                most = level->mObjects.size();
                s->largest = i;
            }
        }
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::cout << "Largest level: " << s->largest + 1 << ", " << most << " objects" << std::endl;
        return s;
    }();
    return *instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration reads the clock four times: a to b is the load, b to c the add with its undo, c
// to d the removal with its undo. Each edit is undone before the next, as one `level` serves all
// iterations.
void BM_EditsAgainstLoadingTheLevel(benchmark::State& state) {
    Setup& s = setup();
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    std::cout.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(quiet.rdbuf());
    std::shared_ptr<Level> level = s.loader->loadLevel(s.largest, std::make_shared<Player>());
    Camera camera;
    camera.setTarget(nullptr);
    // The click at (320, 180) used below is the middle of this 640 by 360 view.
    camera.setProjection(640, 360);
    camera.mPosition = level->mPlayer->getPosition() + glm::vec3(0.0f, 3.0f, 6.0f);
    camera.mPitch = 0.5f;
    Editor editor;
    editor.add(camera, *level, sf::Vector2i(320, 180)); // the jewel's model into the cache
    editor.undo(camera, *level);
    double load = 0.0, add = 0.0, remove = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        {
            // The block ends before b is read, so dropping this reference to the level counts as
            // loading time.
            std::shared_ptr<Level> again =
                s.loader->loadLevel(s.largest, std::make_shared<Player>());
            benchmark::DoNotOptimize(again);
        }
        const Clock::time_point b = Clock::now();
        editor.add(camera, *level, sf::Vector2i(320, 180));
        editor.undo(camera, *level);
        const Clock::time_point c = Clock::now();
        camera.select(level->mObjects.front());
        editor.remove(camera, *level);
        editor.undo(camera, *level);
        const Clock::time_point d = Clock::now();
        // Emptied after the last clock reading, so the captured text neither piles up nor costs
        // measured time.
        quiet.str("");
        load += seconds(b - a);
        add += seconds(c - b);
        remove += seconds(d - c);
        // The benchmark's own time is the add and undo alone; the other two parts appear only as
        // counters.
        state.SetIterationTime(seconds(c - b));
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // Turns summed seconds into milliseconds per iteration: with 20 iterations the factor is 50,
    // so a sum of 0.4 s reads as 20 ms.
    const double perIteration = 1000.0 / static_cast<double>(state.iterations());
    state.counters["load_ms"] = load * perIteration;
    state.counters["add_undo_ms"] = add * perIteration;
    state.counters["remove_undo_ms"] = remove * perIteration;
    // A ratio of sums needs no division by the iterations. Below 1, the edit is cheaper than
    // loading the level again.
    state.counters["add_undo_vs_load"] = add / load;
    state.counters["remove_undo_vs_load"] = remove / load;
}

BENCHMARK(BM_EditsAgainstLoadingTheLevel)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
