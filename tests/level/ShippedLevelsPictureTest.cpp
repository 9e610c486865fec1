// The start of every shipped level, drawn by the real game in a small window: the picture is not
// blank. The level covers a good part of it in several colours, and the marble stands out where
// the camera puts it. Each level is drawn twice, once whole and once without its objects (what
// is left is the background or the sky), and once without the marble. The first metres of the
// level's route lie in the picture, in plain view of the camera.
#include "config/Config.h"
#include "core/Game.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/JsonRead.h"
#include "level/RouteDriver.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/TempWorkdir.h"

#include <GL/glew.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kWidth = 160;
const int kHeight = 90;

using Picture = std::vector<std::uint8_t>; // RGB rows, bottom first

Picture draw(Game& game) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    game.render();
    glFinish();
    Picture picture(kWidth * kHeight * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
    return picture;
}

bool differs(const Picture& a, const Picture& b, int x, int y) {
    const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 3;
    return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) >
           24;
}

// Colours told apart at 4 bits a channel.
std::size_t distinctColours(const Picture& picture) {
    std::set<int> colours;
    for (std::size_t i = 0; i < picture.size(); i += 3) {
        colours.insert((picture[i] >> 4) << 8 | (picture[i + 1] >> 4) << 4 | picture[i + 2] >> 4);
    }
    return colours.size();
}

// Points every 2 m along the first `length` metres of a level's "route", from its start on.
std::vector<glm::vec3> routeStart(const Json::Value& route, float length) {
    std::vector<glm::vec3> points;
    float travelled = 0.0f;
    for (Json::ArrayIndex i = 1; i < route.size(); ++i) {
        const glm::vec3 from = routePoint(route[i - 1]);
        const glm::vec3 to = routePoint(route[i]);
        const float span = glm::distance(from, to);
        for (float along = 2.0f - std::fmod(travelled, 2.0f); along <= span; along += 2.0f) {
            if (travelled + along > length) {
                return points;
            }
            points.push_back(from + (to - from) * (along / span));
        }
        travelled += span;
    }
    return points;
}

class ShippedLevelPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(sourceDir() / "res/models/marble.obj")) {
            GTEST_SKIP() << "the model kit is not generated";
        }
        // The game reads shader/ and res/ from its working folder; records go nowhere.
        fs::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        fs::create_directory_symlink(sourceDir() / "res", dir.path() / "res");
        Config::paths.records = (dir.path() / "records.json").string();
        Config::system.width = kWidth;
        Config::system.height = kHeight;
        Config::system.vsync = false;
        Config::system.shadowSize = 512;
        Config::system.cameraInWorld = true; // as the shipped config.json has it
        ModelLoader::clear();                // other tests cache stand-ins under the kit's names
    }
    void TearDown() override { ModelLoader::clear(); }

    TempWorkdir dir;
};

TEST_F(ShippedLevelPictures, StartOfEveryLevelShowsTheLevelAndTheMarble) {
    Json::Value index;
    std::string errors;
    ASSERT_EQ(JsonRead::parseFile((sourceDir() / "res/levels/levels.json").string(), index, errors),
              JsonRead::FileStatus::Ok)
        << errors;

    // The mean colour of the sky behind each level, by the sky it chose ("" for the day's).
    std::map<std::string, glm::vec3> skies;
    ConsoleCapture console;
    Game game;
    game.init();
    game.beginRun(); // the mouse at the window's centre, so mouse look turns nothing
    for (Json::ArrayIndex i = 0; i < index.size(); ++i) {
        const std::string name = index[i].asString();
        game.loadLevel(i);
        ASSERT_TRUE(game.mLevel);
        ASSERT_EQ(game.mLevel->mFile, name);
        // Let the marble settle and the camera come round behind it.
        for (int step = 0; step < 30; ++step) {
            game.updateStep(1.0f / 60.0f);
        }
        const Picture whole = draw(game);
        std::vector<std::shared_ptr<GameObject>> objects;
        objects.swap(game.mLevel->mObjects);
        const Picture background = draw(game);
        EXPECT_NE(game.mLevel->mSkyboxTexture, 0u) << name << ": its sky did not load";
        glm::vec3 mean(0.0f);
        for (std::size_t p = 0; p < background.size(); p += 3) {
            mean += glm::vec3(background[p], background[p + 1], background[p + 2]);
        }
        skies[game.mLevel->mSky] = mean / float(kWidth * kHeight);
        objects.swap(game.mLevel->mObjects);
        auto& all = game.mLevel->mObjects;
        all.erase(std::find(all.begin(), all.end(), game.getPlayer()));
        const Picture noMarble = draw(game);
        all.push_back(game.getPlayer());

        int changed = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                changed += differs(whole, background, x, y);
            }
        }
        const float covered = float(changed) / float(kWidth * kHeight);
        EXPECT_GT(covered, 0.2f) << name << ": the level covers too little of the picture";
        EXPECT_LT(covered, 0.995f) << name << ": no background or sky is left to see";
        EXPECT_GE(distinctColours(whole), 12u) << name;

        // Where the camera shows the marble, the marble makes a difference to the picture.
        const Camera& camera = *game.getCamera();
        const glm::vec4 clip = camera.getProjection() * camera.getView() *
                               glm::vec4(game.getPlayer()->getPosition(), 1.0f);
        ASSERT_GT(clip.w, 0.0f) << name << ": the marble is behind the camera";
        const int cx = int((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
        const int cy = int((clip.y / clip.w * 0.5f + 0.5f) * kHeight);
        ASSERT_TRUE(cx >= 2 && cx < kWidth - 2 && cy >= 2 && cy < kHeight - 2)
            << name << ": the marble is off the picture at " << cx << ", " << cy;
        int marble = 0;
        for (int y = cy - 2; y <= cy + 2; ++y) {
            for (int x = cx - 2; x <= cx + 2; ++x) {
                marble += differs(whole, noMarble, x, y);
            }
        }
        EXPECT_GE(marble, 20) << name << ": the marble does not show at " << cx << ", " << cy;

        // The way on shows: the route's first metres lie in the picture, and nothing solid but
        // the jewels on the way stands between the eye and them (a wall, or a rise ahead).
        Json::Value level;
        ASSERT_EQ(JsonRead::parseFile((sourceDir() / "res/levels" / name).string(), level, errors),
                  JsonRead::FileStatus::Ok)
            << errors;
        const PhysicsWorld& physics = *game.mLevel->getPhysicsWorld();
        const glm::vec3 eye = camera.mPosition;
        for (const glm::vec3& point : routeStart(level["route"], 12.0f)) {
            const glm::vec4 p = camera.getProjection() * camera.getView() * glm::vec4(point, 1.0f);
            EXPECT_TRUE(p.w > 0.0f && std::abs(p.x / p.w) < 0.95f && std::abs(p.y / p.w) < 0.95f)
                << name << ": the route at " << point.x << ", " << point.y << ", " << point.z
                << " is out of the picture";
            const btVector3 from(eye.x, eye.y, eye.z);
            const btVector3 to(point.x, point.y, point.z);
            btCollisionWorld::AllHitsRayResultCallback hits(from, to);
            physics.getWorld()->rayTest(from, to, hits);
            for (int h = 0; h < hits.m_collisionObjects.size(); ++h) {
                const auto object =
                    physics.getObject(static_cast<const btRigidBody*>(hits.m_collisionObjects[h]));
                const btVector3& at = hits.m_hitPointWorld[h];
                const glm::vec3 hit(at.x(), at.y(), at.z());
                const bool inTheWay = object && !object->mCollectible &&
                                      object != game.getPlayer() &&
                                      glm::distance(hit, point) > 1.0f;
                EXPECT_FALSE(inTheWay)
                    << name << ": the route at " << point.x << ", " << point.y << ", " << point.z
                    << " is hidden behind " << hit.x << ", " << hit.y << ", " << hit.z;
            }
        }
    }
    // Each sky a level chose has another colour than the day's. The exposure follows the
    // picture's brightness, so the colours are compared by their shares of the sum.
    ASSERT_EQ(skies.count(""), 1u);
    EXPECT_GE(skies.size(), 3u);
    const auto shares = [](const glm::vec3& c) { return c / std::max(c.r + c.g + c.b, 1.0f); };
    for (const auto& [sky, mean] : skies) {
        if (!sky.empty()) {
            EXPECT_GT(glm::length(shares(mean) - shares(skies.at(""))), 0.02f)
                << sky << " looks like the day's sky";
        }
    }
}

} // namespace
