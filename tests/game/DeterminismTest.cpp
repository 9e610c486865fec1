// The simulation depends on the level and the inputs of its steps alone: not on where the
// allocator put things, not on the process, not on how the frames fell.
#include "audio/Audio.h"
#include "base/ContentHash.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "render/Display.h"
#include "run/RunScript.h"
#include "run/Simulation.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kReferenceRuns[] = {"01_first_roll", "02_stepping_stones", "03_moving_parts",
                                      "04_moon_garden", "05_sunset_run"};

// Allocates and frees blocks of many sizes, keeping some, so that whatever is allocated next
// lands at other addresses and in another order than before.
class HeapNoise {
  public:
    explicit HeapNoise(unsigned seed) : mRandom(seed) {}
    void stir() {
        std::uniform_int_distribution<std::size_t> size(8, 2048);
        for (int i = 0; i < 16; ++i) {
            auto block = std::make_unique<char[]>(size(mRandom));
            if (mKept.size() < 256) {
                mKept.push_back(std::move(block));
            } else {
                mKept[mRandom() % mKept.size()] = std::move(block);
            }
        }
    }

  private:
    std::mt19937 mRandom;
    std::vector<std::unique_ptr<char[]>> mKept;
};

// The bits of the marble's position after every step, folded into one number.
class Trajectory {
  public:
    void add(const glm::vec3& p) { mHash.add(&p, sizeof p); }
    std::uint64_t value() const { return mHash.value(); }

  private:
    ContentHash mHash;
};

Replay readReference(const std::string& name) {
    Replay replay;
    EXPECT_TRUE(
        replay.read((sourceDir() / "res/levels/replays" / (name + ".replay")).string()).ok())
        << name;
    return replay;
}

// Plays a recording step by step, stirring the heap between steps when `noise` is given.
std::uint64_t playTrajectory(const Replay& replay, HeapNoise* noise) {
    Simulation simulation(replay.mSettings, nullptr);
    EXPECT_TRUE(simulation.load(replay.mLevel)) << replay.mLevel;
    Trajectory trajectory;
    Replay::Cursor cursor(replay);
    while (const std::vector<InputEvent>* events = cursor.next()) {
        if (noise) {
            noise->stir();
        }
        simulation.step(*events);
        trajectory.add(simulation.player()->getPosition());
    }
    return trajectory.value();
}

class Determinism : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ModelLoader::clear();
        if (!fs::exists(sourceDir() / "res/models/marble.obj")) {
            GTEST_SKIP() << "the model kit is not generated";
        }
        useRepositorySettings(sourceDir() / "res/levels");
    }
    void TearDown() override {
        Config::reset();
        ModelLoader::clear();
    }
};

// A marble left on a gentle slope with little rolling friction, among crates and moving
// platforms that keep the broadphase busy: however the heap lies, every run is the same to the
// last bit.
TEST_F(Determinism, MarbleOnAGentleSlopeDoesTheSameInEveryRun) {
    TempWorkdir dir;
    useRepositorySettings(dir.path());
    Config::player.frictionRolling = 0.02f;
    // The marble starts where four tilted plates meet, so it touches several bodies at once and
    // the order of their contacts matters to the solver.
    std::ostringstream level;
    level << R"({"player": {"spawn": [0, 0.9, 0]}, "objects": [)";
    for (int plate = 0; plate < 4; ++plate) {
        const float x = plate % 2 == 0 ? -2.0f : 2.0f;
        const float z = plate < 2 ? -2.0f : 2.0f;
        level << (plate ? ", " : "") << R"({"model": "platform_4x4.obj", "collision": "box",
            "rotation": [1.2, 0, 0.3], "position": [)"
              << x << ", -0.5, " << z << "]}";
    }
    for (int i = 0; i < 12; ++i) {
        level << R"(, {"model": "crate_1.obj", "mass": 1, "collision": "box", "position": [)"
              << (i % 4) * 1.1 - 1.6 << ", " << 1.2 + (i / 4) * 1.1 << ", " << -1.2 - (i % 3)
              << "]}";
        level << R"(, {"model": "moving_platform_4x4.obj", "collision": "box", "position": [)"
              << 12 + i * 5 << R"(, 0, 0], "posanimation": [{"position": [0, 0, 0]},
                 {"position": [0, 0, -8], "duration": 1.5}], "posanioffset": )"
              << i * 0.1 << "}";
    }
    level << "]}";
    dir.write("slope.json", level.str());
    ASSERT_TRUE(fs::exists(sourceDir() / "res/models/crate_1.obj"));

    std::vector<std::uint64_t> runs;
    std::vector<glm::vec3> ends;
    for (unsigned seed = 0; seed < 4; ++seed) {
        HeapNoise noise(seed);
        for (unsigned i = 0; i <= seed * 7; ++i) {
            noise.stir();
        }
        Simulation simulation(SimulationSettings::current(), nullptr);
        ASSERT_TRUE(simulation.load("slope.json"));
        Trajectory trajectory;
        for (int step = 0; step < 600; ++step) {
            noise.stir();
            simulation.step({});
            trajectory.add(simulation.player()->getPosition());
        }
        runs.push_back(trajectory.value());
        ends.push_back(simulation.player()->getPosition());
    }
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i], runs[0])
            << "run " << i << " ended at " << ends[i].x << " " << ends[i].y << " " << ends[i].z
            << ", the first at " << ends[0].x << " " << ends[0].y << " " << ends[0].z;
    }
}

// Prints the trajectory of every reference run; run by the cross-process test in a child.
TEST_F(Determinism, DISABLED_PrintReferenceTrajectories) {
    for (const char* name : kReferenceRuns) {
        std::printf("trajectory %s %016llx\n", name,
                    static_cast<unsigned long long>(playTrajectory(readReference(name), nullptr)));
    }
}

TEST_F(Determinism, ReferenceRunsRepeatInOneProcessAndInAnother) {
    std::ostringstream expected;
    HeapNoise noise(7);
    for (const char* name : kReferenceRuns) {
        const Replay replay = readReference(name);
        const std::uint64_t first = playTrajectory(replay, nullptr);
        EXPECT_EQ(playTrajectory(replay, &noise), first) << name;
        char line[128];
        std::snprintf(line, sizeof line, "trajectory %s %016llx\n", name,
                      static_cast<unsigned long long>(first));
        expected << line;
    }

    // Another process, with its own address layout, plays them too.
    const std::string command = fs::read_symlink("/proc/self/exe").string() +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=Determinism.DISABLED_PrintReferenceTrajectories";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child)) {
        if (std::string(buffer).rfind("trajectory ", 0) == 0) {
            output += buffer;
        }
    }
    EXPECT_EQ(pclose(child), 0);
    EXPECT_EQ(output, expected.str());
}

// The game's loop turns frames of any length into the same steps: a recording played in the
// window ends in the same place whether the frames came steadily, unevenly or after one long
// stall. 64 steps a second make every frame time below an exact binary fraction.
TEST_F(Determinism, FrameTimesDoNotReachTheSimulation) {
    TempWorkdir dir;
    fs::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
    useRepositorySettings(sourceDir() / "res/levels");
    Config::system.width = 96;
    Config::system.height = 64;
    Config::system.vsync = false;
    Config::system.updatesPerSecond = 64.0f;
    Config::system.shadowSize = 64;
    Config::system.postProcessing = false; // the frames' drawing is not what is tested
    Config::system.msaaSamples = 0;
    Config::paths.replays = (dir.path() / "replays/").string();
    for (const char* sound : {"roll", "impact", "jump", "impulse", "collect", "win"}) {
        Audio::instance().mSounds[sound] = Audio::Sound{};
    }
    // The models are made in the game's context: vertex arrays are not shared with others.
    Game game;
    game.init();
    game.beginRun();

    // Onto the shuttle and along for a ride: moving platforms, contacts, a jump. The script
    // need not win; its steps are recorded all the same.
    Replay replay;
    std::ostringstream report;
    RunScript::record("level 03_moving_parts.json\nlimit 4\ngoto 0 -9 0.3\nwait 30\n"
                      "jump 20\npush 0.3 1\nrun 300\n",
                      replay, report);
    ASSERT_GT(replay.stepCount(), 300u) << report.str();
    const std::uint32_t steps = replay.stepCount();
    const float step = 1.0f / 64.0f;

    struct Pattern {
        const char* name;
        std::vector<float> frames; // repeated until every step has run
    };
    const std::vector<Pattern> patterns = {
        {"steady", {4 * step}},
        {"jittery", {step / 4, 7 * step, step / 2, 3 * step, 0.0f, 5 * step}},
        {"one long stall", {step / 2}},
    };
    std::vector<glm::vec3> ends;
    std::vector<float> times;
    for (const Pattern& pattern : patterns) {
        ConsoleCapture console;
        ASSERT_TRUE(game.startReplay(replay));
        float elapsed = 0.0f; // in steps, exact in binary
        std::size_t frame = 0;
        if (std::string(pattern.name) == "one long stall") {
            // A stall: its fifteen steps all run in one frame.
            game.runFrame(step * 15);
            elapsed = 15;
        }
        while (elapsed < static_cast<float>(steps)) {
            float time = pattern.frames[frame++ % pattern.frames.size()];
            time = std::min(time, (static_cast<float>(steps) - elapsed) * step);
            game.runFrame(time);
            elapsed += time / step;
        }
        ASSERT_TRUE(game.isReplaying()) << pattern.name; // the end is seen one step later
        ends.push_back(game.getPlayer()->getPosition());
        times.push_back(game.mLevel->mTime);
    }
    for (std::size_t i = 1; i < patterns.size(); ++i) {
        EXPECT_EQ(std::memcmp(&ends[i], &ends[0], sizeof ends[0]), 0) << patterns[i].name;
        EXPECT_EQ(std::memcmp(&times[i], &times[0], sizeof times[0]), 0) << patterns[i].name;
    }
    Audio::instance().mSounds.clear();
}

} // namespace
