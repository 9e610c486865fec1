// Cost of loading a level of 1,000 objects with its models already cached, as ratios against
// parsing the same files with JsonCpp alone and against the same kind of level with 500 objects
// (loading must grow linearly with the number of objects). All three run interleaved in one
// process, in a temporary working folder with generated files.
#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "scene/ModelLoader.h"
#include "support/FixtureFiles.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using fixturefiles::writeFile;

// Two units wide and deep and one high, so on the grid of 4 units in levelText neighbouring cubes
// of this size do not touch.
const std::string kCube = fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1});

// A level of `count` objects like the shipped ones: platforms with box bodies, spinning jewels
// sharing one named animation, moving platforms with their own keyframes, decoration without a
// body; a tenth of them come from an objects file.
std::string levelText(int count, const std::string& objectsFile) {
    // The first object is part of the opening text and the loop adds the other count - 1, each led
    // by its comma, so the list never ends in a stray one.
    std::ostringstream out;
    // This first object defines the animation "spin", which the jewels further down refer to by
    // name alone. Renaming it here means renaming it there.
    out << "{\"world\": {\"name\": \"bench\", \"gravity\": [0, -9, 0]},\n"
           " \"player\": {\"spawn\": [0, 2, 0]},\n \"objects\": [\n"
           "  {\"model\": \"cube.obj\", \"rotanimation\": [{\"rotation\": [0, 90, 0]}],"
           " \"rotaniname\": \"spin\"}";
    for (int i = 1; i < count; ++i) {
        // Rows of 40 objects, 4 units apart: i = 85 gives x = 5 * 4 = 20 and z = 2 * 4 = 8.
        const int x = (i % 40) * 4, z = (i / 40) * 4;
        out << ",\n  ";
        // Takes every multiple of 10 before the switch sees it: 10 to 990 make 99 includes for
        // 1000 objects, 10 to 490 make 49 for 500. The objects file must hold exactly one object
        // for the level to come out at `count`.
        if (i % 10 == 0) {
            out << "{\"object\": \"" << objectsFile << "\"}";
            continue;
        }
        // Multiples of 10 are even, so only cases 0 and 2 lose objects to the includes. For 1000
        // objects that leaves 200 platforms, 250 jewels, 200 moving platforms and 250 decorations,
        // besides the first object and the 99 includes.
        switch (i % 4) {
        case 0:
            out << "{\"model\": \"cube.obj\", \"position\": [" << x << ", 0, " << z
                << "], \"collision\": \"box\", \"name\": \"p" << i << "\"}";
            break;
        case 1:
            out << "{\"model\": \"cube.obj\", \"position\": [" << x << ", 1, " << z
                << "], \"collectible\": true, \"collision\": \"box\", \"rotanimation\": \"spin\"}";
            break;
        case 2:
            out << "{\"model\": \"cube.obj\", \"position\": [" << x << ", -1, " << z
                << "], \"collision\": \"box\", \"posanimation\": [{\"position\": [0, 0, 0],"
                   " \"duration\": 2, \"interpolation\": \"sinus\"}, {\"position\": [0, 0, -8]}]}";
            break;
        default:
            out << "{\"model\": \"cube.obj\", \"position\": [" << x << ", -3, " << z
                << "], \"scale\": [0.5, 2, 0.5], \"diffuse\": [0.5, 0.4, 0.3]}";
            break;
        }
    }
    out << "\n]}\n";
    return out.str();
}

struct Setup {
    std::unique_ptr<sf::Window> window;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<LevelLoader> loader;
};

// Made once, on the first call, and never deleted, so the window and its context outlast the
// statics. The scratch folder comes first because the files below are written to relative paths,
// and the window comes before glewInit, which needs a current context.
Setup& setup() {
    static Setup* instance = [] {
        auto* s = new Setup();
        fixturefiles::enterScratchFolder("/tmp/pebblerun-bench-XXXXXX");
        s->window =
            std::make_unique<sf::Window>(sf::VideoMode(64, 64, 32), "level bench",
                                         sf::Style::Default, sf::ContextSettings(24, 0, 0, 4, 0));
        glewExperimental = GL_TRUE;
        glewInit();
        Config::reset();
        writeFile("res/models/cube.obj", kCube);
        writeFile("res/models/marble.obj", kCube);
        writeFile("shared.json",
                  "{\"objects\": [{\"model\": \"cube.obj\", \"position\": [0, -5, 0],"
                  " \"collision\": \"box\"}]}");
        // The order here sets the indices used below: loadLevel(0) is the level of 500 objects,
        // loadLevel(1) the one of 1000.
        writeFile("res/levels/levels.json", "[\"l500.json\", \"l1000.json\"]");
        writeFile("res/levels/l500.json", levelText(500, "shared.json"));
        writeFile("res/levels/l1000.json", levelText(1000, "shared.json"));
        s->camera = std::make_shared<Camera>();
        auto player = std::make_shared<Player>();
        s->camera->setTarget(player);
        s->loader = std::make_shared<LevelLoader>(s->camera, player);
        // Warm the model cache: the bench measures loading, not importing.
        s->loader->loadLevel(0, player);
        return s;
    }();
    return *instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One iteration times three stretches back to back: a to b parses the files, b to c loads 500
// objects, c to d loads 1000. Slow spells of the machine thus tend to fall on all three and
// disturb the ratios less.
void BM_LevelLoad1000AgainstParseAnd500(benchmark::State& state) {
    Setup& s = setup();
    // Only notes the current buffers; the streams are switched inside the loop, after the parsing.
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    std::ostringstream quiet;
    double parse = 0.0, load500 = 0.0, load1000 = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        {
            // The reference: JsonCpp alone on the same files (index, level, each include).
            Json::CharReaderBuilder builder;
            Json::Value root;
            std::string errors;
            for (const char* path : {"res/levels/levels.json", "res/levels/l1000.json"}) {
                std::ifstream in(path);
                Json::parseFromStream(builder, in, &root, &errors);
            }
            // One parse for each include of the larger level, 99 as levelText writes them. A
            // change to the object count or to the share of includes there must be followed here,
            // or vs_parse compares different work.
            for (int i = 0; i < 99; ++i) {
                std::ifstream in("shared.json");
                Json::parseFromStream(builder, in, &root, &errors);
            }
            benchmark::DoNotOptimize(root);
        }
        const Clock::time_point b = Clock::now();
        std::cout.rdbuf(quiet.rdbuf());
        std::cerr.rdbuf(quiet.rdbuf());
        {
            // The level is held only within this block, so letting go of it is timed with its own
            // load and not with the next one.
            std::shared_ptr<Level> level = s.loader->loadLevel(0, std::make_shared<Player>());
            benchmark::DoNotOptimize(level);
        }
        const Clock::time_point c = Clock::now();
        {
            std::shared_ptr<Level> level = s.loader->loadLevel(1, std::make_shared<Player>());
            benchmark::DoNotOptimize(level);
        }
        const Clock::time_point d = Clock::now();
        // The streams get their buffers back in each iteration, after d is read, so neither this
        // nor emptying `quiet` is timed.
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        quiet.str("");
        parse += seconds(b - a);
        load500 += seconds(c - b);
        load1000 += seconds(d - c);
        // The time reported for the benchmark is the load of 1000 objects; the rest is in the
        // counters.
        state.SetIterationTime(seconds(d - c));
    }
    // Milliseconds per iteration from summed seconds: with 10 iterations the factor is 100, so 0.5
    // s in all reads as 50 ms.
    const double perIteration = 1000.0 / static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse * perIteration;
    state.counters["load500_ms"] = load500 * perIteration;
    state.counters["load1000_ms"] = load1000 * perIteration;
    state.counters["vs_parse"] = load1000 / parse;
    // Linear loading gives about 2 here, as the objects double; a cost growing with their square
    // would tend towards 4.
    state.counters["vs_500"] = load1000 / load500;
}

BENCHMARK(BM_LevelLoad1000AgainstParseAnd500)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
