// The default level and the marble built with no OpenGL context current, as the replay check
// builds them: every body is there from the shipped model files alone.
#include "config/Config.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "physics/PhysicsWorld.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <SFML/Window/Window.hpp>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

// After the window library: its names clash with the X11 macros.
#include <GL/glx.h>

TEST(HeadlessLevelLoad, TheDefaultLevelAndTheMarbleLoadWithoutAContext) {
    // Other tests of this binary leave the shared test window's context current.
    if (glXGetCurrentContext() != nullptr) {
        GlContext::window().setActive(false);
    }
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    TempWorkdir dir; // no level index here: the request ends in the default level
    Config::paths.resource = "";
    Config::paths.models = (sourceDir() / "res/models").string() + "/";
    Config::paths.textures = (sourceDir() / "res/textures").string() + "/";
    ModelLoader::clear();
    ConsoleCapture console;

    auto loader = std::make_shared<LevelLoader>(nullptr, nullptr);
    const std::shared_ptr<Level> level = loader->loadLevel(0, std::make_shared<Player>());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->mName, "default");
    ASSERT_EQ(level->mObjects.size(), 2u);
    EXPECT_EQ(level->mObjects[1], level->mPlayer);
    for (const auto& object : level->mObjects) {
        ASSERT_TRUE(object->getModel());
        EXPECT_TRUE(object->mPhysicsObject);
        for (const auto& mesh : object->getModel()->mMeshes) {
            EXPECT_FALSE(mesh->uploaded());
        }
    }
    EXPECT_EQ(level->mPhysicsWorld->getWorld()->getNumCollisionObjects(), 2);
    const std::string out = console.out();
    EXPECT_NE(out.find("Importing model " + Config::paths.models + "marble.obj\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Importing model " + Config::paths.models + "platform_square.obj\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Texture: "), std::string::npos) << out;
    ModelLoader::clear();
}
