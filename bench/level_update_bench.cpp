// Cost of one fixed update of a running level (object and animation updates, the physics step,
// the contact rules, the marble's bookkeeping and sounds, the clock) as a ratio against Bullet's
// stepSimulation alone on the same world. Both run interleaved in one process on a level of a few
// hundred objects: floor tiles, animated kinematic platforms, jewels and the rolling marble.
// Counters: level_us and physics_us per step, game_us their difference, ratio level / physics;
// object_updates_us and contact_pass_us time those two parts of the update on their own.
#include "audio/Audio.h"
#include "config/Config.h"
#include "core/RunPresenter.h"
#include "game/Level.h"
#include "game/Player.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/Animation.h"
#include "scene/DirectionalLight.h"
#include "scene/GameObject.h"
#include "scene/Keyframe.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/PhysicsObject.h"

#include <GL/glew.h>
#include <SFML/Window/Context.hpp>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kStep = 1.0f / 60.0f;

Vertex vertexAt(const glm::vec3& p) {
    return Vertex{p, glm::vec3(0, 1, 0), glm::vec2(0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)};
}

std::shared_ptr<Model> boxModel(const glm::vec3& min, const glm::vec3& max) {
    std::vector<Vertex> vertices;
    for (int i = 0; i < 8; ++i) {
        vertices.push_back(vertexAt(
            glm::vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z)));
    }
    std::vector<std::uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{
        std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
}

std::shared_ptr<Model> ballModel(float r) {
    std::vector<Vertex> vertices;
    for (const glm::vec3& a : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                               glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
        vertices.push_back(vertexAt(a * r));
    }
    std::vector<std::uint32_t> indices = {0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 0,
                                          0, 4, 3, 4, 1, 3, 1, 5, 3, 5, 0, 3};
    return std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{
        std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
}

std::shared_ptr<Animation> shuttle(const glm::vec3& travel, float seconds, float offset) {
    auto animation = std::make_shared<Animation>();
    auto there = std::make_shared<Keyframe>();
    there->mDuration = seconds;
    auto back = std::make_shared<Keyframe>();
    back->mDuration = seconds;
    back->mValue = travel;
    back->mInterpolation = &Keyframe::sinus;
    animation->addKeyframe(there);
    animation->addKeyframe(back);
    animation->mTime = offset;
    return animation;
}

struct Scene {
    sf::Context context; // meshes upload to the GPU
    std::shared_ptr<Player> marble;
    std::shared_ptr<PhysicsWorld> world;
    std::shared_ptr<Level> level;
    // The game's presenter: the HUD and the sounds of every step are part of its cost.
    RunPresenter presenter;
    float clock = 0.0f;
    int objects = 0;

    Scene() {
        glewExperimental = GL_TRUE;
        glewInit();
        for (const char* name : {"roll", "impact", "jump", "impulse", "collect"}) {
            Audio::instance().mSounds[name] = Audio::Sound{};
        }
        world = std::make_shared<PhysicsWorld>();
        world->init();
        std::vector<std::shared_ptr<GameObject>> list;
        const auto add = [&](std::shared_ptr<Model> model, const std::string& collision,
                             const glm::vec3& position) {
            auto o = std::make_shared<GameObject>();
            o->setModel(std::move(model));
            o->mCollision = collision;
            o->setPosition(position);
            list.push_back(o);
            return o;
        };

        // A 24 by 24 floor of 144 tiles.
        const auto tile = boxModel({-1, -0.25f, -1}, {1, 0.25f, 1});
        for (int x = 0; x < 12; ++x) {
            for (int z = 0; z < 12; ++z) {
                world->addBox(add(tile, "box", {-11.0f + 2 * x, 0, -11.0f + 2 * z}));
            }
        }
        // 80 platforms overhead: 60 travelling up and down, 20 turning.
        const auto platform = boxModel({-0.8f, -0.1f, -0.8f}, {0.8f, 0.1f, 0.8f});
        for (int i = 0; i < 80; ++i) {
            auto o = add(platform, "box", {-10.0f + (i % 10) * 2.2f, 6, -10.0f + (i / 10) * 2.6f});
            if (i < 60) {
                o->setPositionAnimation(shuttle({0, 2, 0}, 1.5f, -0.05f * i));
            } else {
                o->setRotationAnimation(shuttle({0, 3.1f, 0}, 2.0f, -0.1f * i));
            }
            world->addBox(o);
        }
        // 100 jewels out of the marble's reach.
        const auto gem = ballModel(0.3f);
        for (int i = 0; i < 100; ++i) {
            auto o = add(gem, "sphere", {-10.0f + (i % 10) * 2.2f, 3.5f, -10.0f + (i / 10) * 2.2f});
            o->mCollectible = true;
            world->addSphere(o);
        }

        marble = std::make_shared<Player>();
        marble->setModel(ballModel(0.5f));
        list.push_back(marble);
        world->addSphere(marble);
        marble->setupBody();
        marble->mSpawn = {0, 1, 0};
        marble->respawn();
        objects = static_cast<int>(list.size());

        auto light = std::make_shared<DirectionalLight>(glm::vec3(1), glm::vec3(-0.5f, -1, -0.75f));
        level = std::make_shared<Level>("Bench", "bench.json", std::make_shared<Camera>(), marble,
                                        list, world, light);
        level->setListener(&presenter);
    }

    // The input of one update: roll after a point circling the middle of the floor.
    void steer() {
        clock += kStep;
        const glm::vec3 target(6 * std::cos(clock * 0.5f), 0, 6 * std::sin(clock * 0.5f));
        const glm::vec3 to = target - marble->getPosition();
        marble->mYaw = std::atan2(-to.x, -to.z);
        const btVector3 v = marble->mPhysicsObject->getBody()->getLinearVelocity();
        marble->move(0, v.length() < 5.0f ? 1.0f : 0.0f);
    }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_LevelUpdateAgainstPhysicsStep(benchmark::State& state) {
    Config::reset();
    static Scene scene;
    std::ostringstream quiet; // the level's own lines are not part of the measure
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    const int steps = static_cast<int>(state.range(0));
    double level = 0.0, physics = 0.0, updates = 0.0, contacts = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < steps; ++i) {
            scene.steer();
            scene.level->update(kStep, nullptr);
        }
        const Clock::time_point b = Clock::now();
        for (int i = 0; i < steps; ++i) {
            scene.steer();
            scene.world->getWorld()->stepSimulation(kStep, Config::system.physicsSubsteps,
                                                    1.0f / 60.0f);
        }
        const Clock::time_point c = Clock::now();
        // The two parts of the game's own work alone, to tell them from the physics work the
        // moving platforms cause inside the step (broadphase updates).
        for (int i = 0; i < steps; ++i) {
            const glm::vec3 position = scene.marble->getPosition();
            for (const std::shared_ptr<GameObject>& object : scene.level->mObjects) {
                object->update(kStep, position);
            }
        }
        const Clock::time_point d = Clock::now();
        for (int i = 0; i < steps; ++i) {
            scene.level->processContacts();
            scene.marble->updateSounds();
            scene.marble->mEvents.clear(); // no step takes them here
        }
        const Clock::time_point e = Clock::now();
        updates += seconds(d - c);
        contacts += seconds(e - d);
        level += seconds(b - a);
        physics += seconds(c - b);
        state.SetIterationTime(seconds(b - a));
    }
    std::cout.rdbuf(old);
    const double perStep = 1e6 / (static_cast<double>(steps) * state.iterations());
    state.counters["objects"] = scene.objects;
    state.counters["level_us"] = level * perStep;
    state.counters["physics_us"] = physics * perStep;
    state.counters["game_us"] = (level - physics) * perStep;
    state.counters["object_updates_us"] = updates * perStep;
    state.counters["contact_pass_us"] = contacts * perStep;
    state.counters["ratio"] = level / physics;
}

BENCHMARK(BM_LevelUpdateAgainstPhysicsStep)
    ->Arg(240)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
