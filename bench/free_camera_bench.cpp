// The free camera flown at random over Gentle Bend, the way a player exploring in the editor or a
// stress run does, at the shipped settings in small windows: the worst and the mean frame of the
// flight. On the software renderer some views of this flight took 3 to 20 s a frame with any
// anisotropic filtering above 1 (a few pixels near the vanishing line of the level's ground read
// texels without bound), which the display now holds at 1 there. Arguments: window width and
// height, anisotropy level, and whether the display's hold is lifted (1: the frames as they were;
// with PEBBLERUN_BENCH_LIFTED set, the same flights run so too, which takes minutes).
#include "BenchGame.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "gl/Texture.h"
#include "render/Camera.h"
#include "render/Display.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <glm/glm.hpp>
#include <iostream>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 170; // the flights that met the slow views did so before frame 170

Game& game() {
    static Game* instance = [] {
        Game* g = startBenchGame(64, 64);
        Config::system.targetFps = 0.0f; // the settings as they are, frame after frame
        return g;
    }();
    return *instance;
}

// One flight: the camera drifts with a velocity that changes at random each frame, turning and
// tilting at random, within the level's surroundings (up to 30 m above it).
struct Flight {
    std::mt19937 random{3u};
    std::normal_distribution<float> jitter{0.0f, 1.0f};
    glm::vec3 velocity{0.0f};

    void start(Camera& camera) {
        camera.setTarget(nullptr);
        camera.mPosition = glm::vec3(0.0f, 3.0f, 6.0f);
        camera.mYaw = 0.0f;
        camera.mPitch = 0.25f;
    }
    void step(Camera& camera) {
        velocity += 0.5f * glm::vec3(jitter(random), 0.5f * jitter(random), jitter(random));
        velocity = glm::clamp(velocity, glm::vec3(-4.0f), glm::vec3(4.0f));
        camera.mPosition =
            glm::clamp(camera.mPosition + 0.5f * velocity, glm::vec3(-60.0f, 0.1f, -120.0f),
                       glm::vec3(60.0f, 30.0f, 40.0f));
        camera.mYaw += 0.3f * jitter(random);
        camera.mPitch = glm::clamp(camera.mPitch + 0.2f * jitter(random), -1.5f, 1.5f);
        camera.update();
    }
};

void BM_FreeCameraFlight(benchmark::State& state) {
    Game& g = game();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int anisotropy = static_cast<int>(state.range(2));
    const bool lifted = state.range(3) != 0;
    sf::Window& window = *g.mDisplay->getWindow();
    window.setSize(sf::Vector2u(static_cast<unsigned>(width), static_cast<unsigned>(height)));
    Config::system.width = width;
    Config::system.height = height;
    g.mDisplay->recreateFramebuffers();
    g.loadLevel(1);
    const int held = Texture::instance().mAnisotropyCap;
    if (lifted) {
        Texture::capAnisotropy(0);
    }
    Texture::setAnisotropy(anisotropy);
    const int inForce = Texture::instance().anisotropyInForce();
    g.mCamera->setProjection(width, height);
    double worst = 0.0, all = 0.0;
    int over = 0;
    for (auto _ : state) {
        Flight flight;
        flight.start(*g.mCamera);
        double flightSeconds = 0.0;
        for (int frame = 0; frame < kFrames; ++frame) {
            flight.step(*g.mCamera);
            glFinish();
            const Clock::time_point start = Clock::now();
            g.render();
            window.display();
            glFinish();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (frame > 0) { // the first one builds what the renderer needs for each program
                worst = std::max(worst, seconds);
                over += seconds > 1.0 ? 1 : 0;
            }
            flightSeconds += seconds;
        }
        all += flightSeconds;
        state.SetIterationTime(flightSeconds);
    }
    Texture::capAnisotropy(held);
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["mean_ms"] = all * 1000.0 / (kFrames * static_cast<double>(state.iterations()));
    state.counters["over_1s"] = over;
    state.counters["in_force"] = inForce;
}

void registerFlights(bool lifted) {
    const int sizes[][3] = {{64, 64, 16}, {96, 64, 4}, {320, 240, 2}};
    for (const auto& size : sizes) {
        benchmark::RegisterBenchmark("BM_FreeCameraFlight", BM_FreeCameraFlight)
            ->Args({size[0], size[1], size[2], lifted ? 1 : 0})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerFlights(false);
    if (std::getenv("PEBBLERUN_BENCH_LIFTED") != nullptr) {
        registerFlights(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
