// Cost of the game's frame (shadow pass and scene pass) on the heaviest shipped level under the
// software renderer, as a ratio against a minimal frame in the same run that draws the same
// meshes once with one program and no shadow pass. The camera stands at fixed places around the
// marble's spawn; every figure is the mean over the same number of frames.
#include "BenchGame.h"
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "render/Camera.h"
#include "render/Display.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Model.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <benchmark/benchmark.h>
#include <chrono>
#include <glm/gtc/type_ptr.hpp>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

// The game, started from the source folder, on the level with the most triangles.
Game& game() {
    static Game* instance = [] {
        Game* g = startBenchGame(kWidth, kHeight);
        unsigned heaviest = 0;
        unsigned most = 0;
        for (unsigned level = 0; level < g->mLevelLoader->mCount; ++level) {
            g->loadLevel(level);
            g->mCamera->update();
            g->render();
            if (g->triangleCount() > most) {
                most = g->triangleCount();
                heaviest = level;
            }
        }
        g->loadLevel(heaviest);
        std::cerr << "Level: " << g->mLevel->mFile << ", " << g->mLevel->mObjects.size()
                  << " objects" << std::endl;
        return g;
    }();
    return *instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Free camera at one of four fixed places around the marble's spawn, looking at it.
void placeCamera(Game& g, int place) {
    Camera& camera = *g.mCamera;
    camera.setTarget(nullptr);
    const glm::vec3 spawn = g.mPlayer->mSpawn;
    const float yaw = 1.5707964f * static_cast<float>(place);
    camera.mYaw = yaw;
    camera.mPitch = 0.35f;
    // Behind the look direction, 8 units away and above.
    camera.mPosition = spawn - 8.0f * camera.getForward();
}

// The reference: every mesh once, one program, the camera's view and projection, no shadow pass.
void referenceFrame(Game& g, const Shader& program, GLint matrixLocation, GLint modelLocation) {
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program.mProgram);
    const glm::mat4 viewProjection = g.mCamera->getProjection() * g.mCamera->getView();
    glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, glm::value_ptr(viewProjection));
    for (const auto& object : g.mLevel->mObjects) {
        if (object->mModel) {
            glUniformMatrix4fv(modelLocation, 1, GL_FALSE,
                               glm::value_ptr(object->getModelMatrix()));
            object->mModel->drawGeometry(nullptr);
        }
    }
    glUseProgram(0);
}

void gameFrame(Game& g) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.render();
}

// Brings the texture store's anisotropic filtering to `level` through its cycle (the F6 key).
void setAnisotropy(int level) {
    for (int i = 0; i < 8 && Config::system.anisotropy != level; ++i) {
        Texture::cycleAnisotropy();
    }
}

void BM_SceneAgainstPlainDraw(benchmark::State& state) {
    Game& g = game();
    sf::Window& window = *g.mDisplay->getWindow();
    const int frames = static_cast<int>(state.range(0));
    const int savedShadowSize = Config::system.shadowSize;
    const int savedAnisotropy = Config::system.anisotropy;
    Config::system.shadowSize = static_cast<int>(state.range(1));
    setAnisotropy(static_cast<int>(state.range(2)));
    // The depth program draws positions only: the plainest way to put the meshes on screen.
    static Shader reference("shader/depth.vert", "shader/depth.frag");
    const GLint matrix = reference.getUniformLocation("lightSpaceMatrix");
    const GLint model = reference.getUniformLocation("modelMatrix");

    double full = 0.0, plain = 0.0;
    unsigned triangles = 0;
    for (auto _ : state) {
        double iteration = 0.0;
        for (int place = 0; place < 4; ++place) {
            placeCamera(g, place);
            const Clock::time_point a = Clock::now();
            for (int i = 0; i < frames; ++i) {
                referenceFrame(g, reference, matrix, model);
                window.display();
            }
            glFinish();
            const Clock::time_point b = Clock::now();
            for (int i = 0; i < frames; ++i) {
                gameFrame(g);
                window.display();
            }
            glFinish();
            const Clock::time_point c = Clock::now();
            plain += seconds(b - a);
            full += seconds(c - b);
            iteration += seconds(c - b);
            triangles = g.triangleCount();
        }
        state.SetIterationTime(iteration);
    }
    Config::system.shadowSize = savedShadowSize;
    setAnisotropy(savedAnisotropy);
    const double perFrame = 1000.0 / (4.0 * frames * static_cast<double>(state.iterations()));
    state.counters["frame_ms"] = full * perFrame;
    state.counters["plain_ms"] = plain * perFrame;
    state.counters["ratio"] = full / plain;
    state.counters["triangles"] = triangles;
}

// Arguments: frames per camera place, shadow map size, anisotropic filtering. The first is the
// game's frame with the shipped settings; the second shrinks the shadow pass to its geometry (the
// difference is the shadow map's fill); the third samples textures without anisotropy.
BENCHMARK(BM_SceneAgainstPlainDraw)
    ->Args({10, 2048, 16})
    ->Args({10, 64, 16})
    ->Args({10, 2048, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
