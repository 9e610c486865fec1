// Models loaded with no OpenGL context current, as the replay check loads them: the data and the
// collision shapes come from the file, the GPU objects and textures wait for the first draw.
#include "config/Config.h"
#include "core/Log.h"
#include "gl/ContextCaches.h"
#include "gl/Texture.h"
#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelLoader.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <FreeImage.h>
#include <SFML/Window/Window.hpp>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

// After the window library: its names clash with the X11 macros.
#include <GL/glx.h>

namespace {

// A tetrahedron from (-1, 0, -2) to (3, 2, 2) whose material names a diffuse texture.
const char* kTetra = "mtllib tetra.mtl\nusemtl painted\n"
                     "v -1 0 -2\nv 3 0 -2\nv 1 0 2\nv 1 2 0\n"
                     "f 1 2 3\nf 1 2 4\nf 2 3 4\nf 3 1 4\n";
const char* kMaterial = "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd tex.png\n";

void writePng(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    FIBITMAP* bitmap = FreeImage_Allocate(1, 1, 24);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.string().c_str(), 0));
    FreeImage_Unload(bitmap);
}

class HeadlessModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Other tests of this binary leave the shared test window's context current.
        if (glXGetCurrentContext() != nullptr) {
            GlContext::window().setActive(false);
        }
        ASSERT_EQ(glXGetCurrentContext(), nullptr);
        ModelLoader::clear();
        Texture::clear();
        Log::instance().mErrors.clear();
        dir.write("res/models/tetra.obj", kTetra);
        dir.write("res/models/tetra.mtl", kMaterial);
        writePng(dir.path() / "res/models/tex.png");
        for (const char* name :
             {"default_diffuse.png", "default_specular.png", "default_normal.png"}) {
            writePng(dir.path() / "res/textures" / name);
        }
        console.clear();
    }
    void TearDown() override { ModelLoader::clear(); }

    TempWorkdir dir;
    ConsoleCapture console;
};

} // namespace

TEST_F(HeadlessModelTest, LoadsAndGivesCollisionShapesWithoutAContext) {
    const std::shared_ptr<Model> model = ModelLoader::getModel("tetra.obj");
    ASSERT_NE(model, nullptr);
    // The loader's lines as ever; the texture store is not asked for anything.
    EXPECT_EQ(console.out(), "Importing model res/models/tetra.obj\n"
                             "Processing model res/models/tetra.obj\n");
    EXPECT_EQ(console.err(), "");
    EXPECT_TRUE(Texture::instance().mTextures.empty());
    ASSERT_EQ(model->mMeshes.size(), 1u);
    const Mesh& mesh = *model->mMeshes.front();
    EXPECT_FALSE(mesh.uploaded());
    EXPECT_EQ(mesh.mVAO, 0u);
    EXPECT_TRUE(mesh.mTextures.empty());
    ASSERT_EQ(mesh.mTextureFiles.size(), 3u);
    const Mesh::TextureFile expected[] = {
        {"texDiffuse", "res/models/tex.png", "res/textures/default_diffuse.png", true},
        {"texSpecular", "", "res/textures/default_specular.png", false},
        {"texNormal", "", "res/textures/default_normal.png", false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.mTextureFiles[i].sampler, expected[i].sampler);
        EXPECT_EQ(mesh.mTextureFiles[i].path, expected[i].path);
        EXPECT_EQ(mesh.mTextureFiles[i].fallback, expected[i].fallback);
        EXPECT_EQ(mesh.mTextureFiles[i].colorMap, expected[i].colorMap);
    }
    EXPECT_EQ(model->mMin, glm::vec3(-1, 0, -2));
    EXPECT_EQ(model->mMax, glm::vec3(3, 2, 2));
    EXPECT_EQ(model->mTriangles, 4u);

    // Every collision kind, from the data alone.
    struct Case {
        const char* collision;
        glm::vec3 min;
        glm::vec3 max;
    };
    const Case cases[] = {
        {"box", {-1, 0, -2}, {3, 2, 2}},
        {"convex", {-1, 0, -2}, {3, 2, 2}},
        {"sphere", glm::vec3(-std::sqrt(13.0f)), glm::vec3(std::sqrt(13.0f))},
    };
    PhysicsWorld world;
    world.init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collision);
        auto object = std::make_shared<GameObject>();
        object->setModel(model);
        object->mCollision = c.collision;
        if (c.collision == std::string("box")) {
            world.addBox(object);
        } else if (c.collision == std::string("convex")) {
            world.addConvex(object);
        } else {
            world.addSphere(object);
        }
        ASSERT_TRUE(object->mPhysicsObject);
        btVector3 min, max;
        object->mPhysicsObject->mBody->getAabb(min, max);
        const float margin = 0.15f; // the shapes' collision margins
        EXPECT_NEAR(min.x(), c.min.x, margin);
        EXPECT_NEAR(min.y(), c.min.y, margin);
        EXPECT_NEAR(min.z(), c.min.z, margin);
        EXPECT_NEAR(max.x(), c.max.x, margin);
        EXPECT_NEAR(max.y(), c.max.y, margin);
        EXPECT_NEAR(max.z(), c.max.z, margin);
    }
    EXPECT_EQ(Log::instance().mErrors, std::vector<std::string>{});
    EXPECT_EQ(console.err(), "");
}

// The first draw in a context makes what the load left out, with the texture store's lines in the
// order the material asked; a context that ended takes its names with it, and the next one that
// draws the mesh gets its own.
TEST_F(HeadlessModelTest, TheFirstDrawInAContextUploadsAndResolvesTheTextures) {
    const std::shared_ptr<Model> model = ModelLoader::getModel("tetra.obj");
    ASSERT_NE(model, nullptr);
    Mesh& mesh = *model->mMeshes.front();
    const std::string lines = "Texture: res/models/tex.png loaded\n"
                              "Texture: res/textures/default_specular.png loaded\n"
                              "Texture: res/textures/default_normal.png loaded\n";

    GlContext::window().setActive(true);
    while (glGetError() != GL_NO_ERROR) {
    }
    for (int context = 0; context < 2; ++context) {
        SCOPED_TRACE(context);
        console.clear();
        model->drawGeometry(nullptr);
        EXPECT_TRUE(mesh.uploaded());
        EXPECT_EQ(console.out(), lines);
        EXPECT_TRUE(glIsVertexArray(mesh.mVAO));
        EXPECT_TRUE(glIsBuffer(mesh.mVBO));
        EXPECT_TRUE(glIsBuffer(mesh.mEBO));
        const std::map<std::string, GLuint> textures = {
            {"texDiffuse", Texture::instance().mTextures.at("res/models/tex.png")},
            {"texNormal", Texture::instance().mTextures.at("res/textures/default_normal.png")},
            {"texSpecular", Texture::instance().mTextures.at("res/textures/default_specular.png")},
        };
        EXPECT_EQ(mesh.mTextures, textures);

        // Drawn again, nothing is made again.
        const GLuint vao = mesh.mVAO;
        console.clear();
        model->drawGeometry(nullptr);
        EXPECT_EQ(mesh.mVAO, vao);
        EXPECT_EQ(console.out(), "");

        // What the game's display does when it closes.
        ContextCaches::releaseAll();
        EXPECT_FALSE(mesh.uploaded());
    }
    while (glGetError() != GL_NO_ERROR) {
    }
}
