#include "audio/AllocationCount.h"
#include "config/Config.h"
#include "core/Game.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "gl/Shader.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/ShadowMap.h"
#include "scene/DirectionalLight.h"
#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <GL/glew.h>
#include <SFML/Window.hpp>
#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kSize = 64; // the test window's edge

struct Pixel {
    int r, g, b;
};

// A level drawn by the game's own passes into the test window, with a camera looking along -z
// from (0, 0, 5) unless a test moves it. Objects are plain boxes of one colour each.
class ScenePassTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        mMaterial = std::make_unique<testmodels::PlainMaterial>();
        Config::system.width = kSize;
        Config::system.height = kSize;
        Config::system.shadowSize = 1024;
        Config::system.textOutput = false; // the passes only, without the overlay
        const std::string shaders = (sourceDir() / "shader").string() + "/";
        game.mSceneShader =
            std::make_shared<Shader>(shaders + "light.vert", shaders + "light.frag");
        game.mDepthShader =
            std::make_shared<Shader>(shaders + "depth.vert", shaders + "depth.frag");
        game.mShadowMap = ShadowMap(Config::system.shadowSize);

        camera = std::make_shared<Camera>();
        camera->setProjection(kSize, kSize);
        camera->mPosition = glm::vec3(0.0f, 0.0f, 5.0f);
        camera->mYaw = 0.0f;
        camera->mPitch = 0.0f;
        world->init();
        light =
            std::make_shared<DirectionalLight>(glm::vec3(1.0f), glm::vec3(-0.5f, -1.0f, -0.75f));

        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    void TearDown() override {
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }

    // A box from `min` to `max` around its object's position, lit white with full ambient and
    // the given colour as diffuse.
    std::shared_ptr<GameObject> box(const glm::vec3& position, const glm::vec3& min,
                                    const glm::vec3& max, const glm::vec3& color,
                                    float alpha = 1.0f) {
        return testmodels::coloredBox(*mMaterial, position, min, max, color, alpha);
    }
    // A small plate facing the camera at depth z.
    std::shared_ptr<GameObject> plate(float z, const glm::vec3& color, float alpha = 1.0f) {
        return box({0.0f, 0.0f, z}, {-1.0f, -1.0f, -0.05f}, {1.0f, 1.0f, 0.05f}, color, alpha);
    }

    std::shared_ptr<Level> makeLevel(std::vector<std::shared_ptr<GameObject>> objects,
                                     std::shared_ptr<Player> player = nullptr) {
        auto level =
            std::make_shared<Level>("test", "test.json", camera, player, objects, world, light);
        game.mLevel = level;
        return level;
    }

    // One frame by the game's passes; returns the picture, bottom row first.
    std::vector<Pixel> frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kSize, kSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        game.render();
        std::vector<unsigned char> bytes(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Pixel> pixels;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }
    static Pixel centre(const std::vector<Pixel>& pixels) {
        return pixels[(kSize / 2) * kSize + kSize / 2];
    }
    // Pixels of the floor in shadow: well below the lit floor's red.
    static int darkPixels(const std::vector<Pixel>& pixels) {
        int dark = 0;
        for (const Pixel& p : pixels) {
            dark += p.r < 150 ? 1 : 0;
        }
        return dark;
    }
    static long sum(const std::vector<Pixel>& pixels, int Pixel::*channel) {
        long total = 0;
        for (const Pixel& p : pixels) {
            total += p.*channel;
        }
        return total;
    }

    TempWorkdir dir;
    // Made once the context is current.
    std::unique_ptr<testmodels::PlainMaterial> mMaterial;
    Game game;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
    std::shared_ptr<DirectionalLight> light;
    const glm::vec3 red{1.0f, 0.0f, 0.0f};
    const glm::vec3 green{0.0f, 1.0f, 0.0f};
    const glm::vec3 blue{0.0f, 0.0f, 1.0f};
};

TEST_F(ScenePassTest, AnOpaqueObjectHidesWhatIsBehindItWhateverTheListOrder) {
    for (bool nearFirst : {false, true}) {
        auto farPlate = plate(-3.0f, red);
        auto nearPlate = plate(0.0f, green);
        auto level = makeLevel(nearFirst ? std::vector{nearPlate, farPlate}
                                         : std::vector{farPlate, nearPlate});
        const Pixel p = centre(frame());
        EXPECT_GT(p.g, 40) << nearFirst;
        EXPECT_EQ(p.r, 0) << nearFirst;
        EXPECT_EQ(level->mOpaque.size(), 2u);
        EXPECT_TRUE(level->mTransparent.empty());
        EXPECT_EQ(level->mTriangleCount, 24u);
        // Drawn nearest first, so the far plate's hidden pixels are never shaded.
        const std::vector<std::size_t> order = level->opaqueOrder();
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(level->mOpaque[order[0]], nearPlate) << nearFirst;
        EXPECT_EQ(level->mOpaque[order[1]], farPlate) << nearFirst;
    }
}

TEST_F(ScenePassTest, TransparentObjectsBlendFarthestFirst) {
    // Listed near first: the pass must sort them.
    auto nearPlate = plate(0.0f, green, 0.5f); // 5 from the camera
    auto farPlate = plate(-5.0f, red, 0.5f);   // 10 from the camera
    auto level = makeLevel({nearPlate, farPlate});
    const Pixel p = centre(frame());
    ASSERT_EQ(level->mTransparent.size(), 2u);
    EXPECT_FLOAT_EQ(level->mTransparent.begin()->first, 5.0f);
    EXPECT_FLOAT_EQ(level->mTransparent.rbegin()->first, 10.0f);
    // The near green plate blends over the red one, which therefore shows at a quarter at most.
    EXPECT_GT(p.g, 2 * p.r);
    EXPECT_GT(p.r, 0);
    // Each side of a see-through box is drawn: 2 x 12 triangles per plate.
    EXPECT_EQ(level->mTriangleCount, 48u);

    // Transparency off: both are drawn as opaque, the near one hides the far one.
    Config::system.transparency = false;
    const Pixel q = centre(frame());
    EXPECT_TRUE(level->mTransparent.empty());
    EXPECT_EQ(level->mOpaque.size(), 2u);
    EXPECT_EQ(q.r, 0);
    EXPECT_GT(q.g, p.g);
}

TEST_F(ScenePassTest, AnInvisibleObjectIsNotDrawnButCastsItsShadow) {
    // Looking straight down at a red floor; a green block floats above it.
    camera->mPosition = glm::vec3(0.0f, 12.0f, 0.0f);
    camera->mPitch = glm::half_pi<float>();
    auto floor = box({0, 0, 0}, {-10, -0.5f, -10}, {10, 0, 10}, red);
    auto block = box({0, 2, 0}, {-1, -1, -1}, {1, 1, 1}, green, 0.0f);

    makeLevel({floor});
    const std::vector<Pixel> bare = frame();
    auto level = makeLevel({floor, block});
    const std::vector<Pixel> shadowed = frame();

    EXPECT_EQ(sum(shadowed, &Pixel::g), 0) << "the block itself is not drawn";
    EXPECT_EQ(level->mOpaque.size(), 1u);
    EXPECT_EQ(darkPixels(bare), 0);
    EXPECT_GT(darkPixels(shadowed), 20) << "but its shadow is";
    EXPECT_EQ(level->mTriangleCount, 12u);
}

TEST_F(ScenePassTest, CulledObjectsAreNeitherDrawnNorCounted) {
    // Boxes of 12 triangles and radius 0.87 around the camera at (0, 0, 5), which looks along -z
    // with a half angle of 35 degrees both ways.
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::vec3 color;
        bool visible;
    };
    const Case cases[] = {{"in front", {0, 0, 0}, green, true},
                          {"behind", {0, 0, 10}, red, false},
                          {"beside", {50, 0, 0}, red, false},
                          {"straddling the right plane", {3.8f, 0, 0}, blue, true}};
    std::vector<std::shared_ptr<GameObject>> objects;
    for (const Case& c : cases) {
        objects.push_back(box(c.position, glm::vec3(-0.5f), glm::vec3(0.5f), c.color));
    }
    // A large box around the camera: seen from inside, its back faces are culled, but it counts.
    objects.push_back(box({0, 0, 5}, glm::vec3(-2.0f), glm::vec3(2.0f), red));
    auto level = makeLevel(objects);

    camera->cull(level->mObjects);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(objects[i]->mInView, cases[i].visible) << cases[i].what;
    }
    EXPECT_TRUE(objects.back()->mInView) << "enclosing the camera";
    const std::vector<Pixel> culled = frame();
    EXPECT_EQ(level->mOpaque.size(), 3u);
    EXPECT_EQ(level->mTriangleCount, 36u);

    camera->toggleCulling();
    camera->cull(level->mObjects);
    const std::vector<Pixel> all = frame();
    EXPECT_EQ(level->mOpaque.size(), 5u);
    EXPECT_EQ(level->mTriangleCount, 60u);
    // Only what lies outside the view was skipped: the picture is the same.
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].r, culled[i].r) << i;
        ASSERT_EQ(all[i].g, culled[i].g) << i;
        ASSERT_EQ(all[i].b, culled[i].b) << i;
    }
    camera->toggleCulling();
}

TEST_F(ScenePassTest, TheShadowVolumeIsCentredInFrontOfTheCamera) {
    auto level = makeLevel({});
    camera->mPosition = glm::vec3(3.0f, 4.0f, 5.0f);
    camera->mYaw = 0.7f;
    camera->mPitch = 0.3f;
    const glm::vec3 centrePoint = camera->mPosition + 20.0f * camera->getForward();
    const glm::vec4 moved = level->getLightSpaceMatrix(*light) * glm::vec4(centrePoint, 1.0f);
    const glm::vec4 origin = light->getLightSpaceMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(moved.x, origin.x, 1e-4f);
    EXPECT_NEAR(moved.y, origin.y, 1e-4f);
    EXPECT_NEAR(moved.z, origin.z, 1e-4f);
}

// A red wall stands between the camera and a blue marble behind it.
TEST(ShadowVolumeTest, OnlyObjectsWhollyOutsideTheLightsBoxAreSkipped) {
    // The light looks down -z from the origin; its box is 10 either side and 1 to 100 deep.
    const glm::mat4 light =
        glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 1.0f, 100.0f) *
        glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* name;
        glm::vec3 position;
        float scale, radius;
        bool outside;
    };
    const Case cases[] = {
        {"in the middle", {0, 0, -50}, 1, 1, false},
        {"across the side", {10.5f, 0, -50}, 1, 1, false},
        {"just beyond the side", {11.5f, 0, -50}, 1, 1, true},
        {"beyond the side but scaled up into it", {11.5f, 0, -50}, 3, 1, false},
        {"above the top", {0, 12, -50}, 1, 1, true},
        {"behind the light", {0, 0, 3}, 1, 1, true},
        {"straddling the near plane", {0, 0, 0}, 1, 1.5f, false},
        {"beyond the far plane", {0, 0, -102}, 1, 1, true},
        {"a point inside", {5, 5, -5}, 1, 0, false},
    };
    for (const Case& c : cases) {
        const glm::mat4 model =
            glm::scale(glm::translate(glm::mat4(1.0f), c.position), glm::vec3(c.scale));
        EXPECT_EQ(Level::outsideShadowVolume(light, model, c.radius), c.outside) << c.name;
    }
}

TEST(SkyLodTest, MatchesTheTexelDensityAtTheCentreOfTheView) {
    // At a vertical field of view of 90 degrees one face fills the view's height at its centre.
    const glm::mat4 square = glm::perspective(glm::radians(90.0f), 1.0f, 0.25f, 100.0f);
    const glm::mat4 shipped = glm::perspective(glm::radians(70.0f), 16.0f / 9.0f, 0.25f, 1000.0f);
    struct Case {
        const char* name;
        int faceSize, height;
        const glm::mat4& projection;
        float lod;
    };
    const Case cases[] = {
        {"one texel per pixel", 512, 512, square, 0.0f},
        {"four texels per pixel", 512, 128, square, 2.0f},
        {"magnified", 512, 1024, square, 0.0f},
        {"shipped view at a quarter of 720 lines", 512, 180, shipped, 0.994f},
        {"shipped view at 720 lines", 512, 720, shipped, 0.0f},
        {"no sky", 0, 720, shipped, 0.0f},
        {"empty viewport", 512, 0, shipped, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Level::skyLod(c.faceSize, c.height, c.projection), c.lod, 1e-3f) << c.name;
    }
}

class LineOfSightTest : public ScenePassTest {
  protected:
    void SetUp() override {
        ScenePassTest::SetUp();
        wall = plate(0.0f, red);
        world->addBox(wall);
        marble = std::make_shared<Player>();
        auto ball = box({0, 0, 0}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, blue);
        marble->setModel(ball->mModel);
        marble->mDiffuse = blue;
        marble->mDiffuseSet = true;
        marble->mSpawn = glm::vec3(0.0f, 0.0f, -4.0f);
        world->addSphere(marble);
        marble->setupBody();
        marble->respawn();
        level = makeLevel({wall, marble}, marble);
    }

    std::shared_ptr<GameObject> wall;
    std::shared_ptr<Player> marble;
    std::shared_ptr<Level> level;
};

TEST_F(LineOfSightTest, AWallInTheWayIsSeeThroughForOneFrame) {
    const Pixel p = centre(frame());
    EXPECT_GT(p.b, 20) << "the marble shows through the wall";
    EXPECT_GT(p.r, 20);
    EXPECT_FLOAT_EQ(wall->mAlpha, 0.4f) << "drawn at 0.4 in this frame";
    ASSERT_EQ(level->mTransparent.size(), 1u);
    EXPECT_NEAR(level->mTransparent.begin()->first, 4.95f, 1e-3f) << "keyed by the hit point";
    EXPECT_EQ(level->mOpaque, std::vector<std::shared_ptr<GameObject>>{marble});

    // The marble rolls out of sight line: the wall is restored at the next pass.
    marble->setPosition(glm::vec3(8.0f, 0.0f, -4.0f));
    const Pixel q = centre(frame());
    EXPECT_EQ(wall->mAlpha, 1.0f);
    EXPECT_TRUE(level->mSavedAlpha.empty());
    EXPECT_EQ(q.b, 0);
    EXPECT_GT(q.r, p.r);
}

TEST_F(LineOfSightTest, AWallStaysSeeThroughUntilTheRuleRunsAgain) {
    frame();
    Config::system.lineOfSight = false;
    const Pixel p = centre(frame());
    EXPECT_FLOAT_EQ(wall->mAlpha, 0.4f);
    EXPECT_GT(p.r, 20) << "and it is still drawn, now as an ordinary transparent object";
    EXPECT_GT(p.b, 20);
    Config::system.lineOfSight = true;
    frame();
    EXPECT_FLOAT_EQ(wall->mAlpha, 0.4f) << "lowered again: it still blocks the view";
    EXPECT_EQ(level->mSavedAlpha.at(wall), 1.0f) << "the saved alpha is the wall's own";
}

TEST_F(LineOfSightTest, NothingIsSeeThroughWhenTheMarbleIsAtTheEye) {
    camera->mPosition = marble->getPosition() + glm::vec3(0.0f, 0.0f, 0.2f); // below the near plane
    frame();
    EXPECT_TRUE(level->mSavedAlpha.empty());
    EXPECT_EQ(wall->mAlpha, 1.0f);
}

TEST_F(LineOfSightTest, InvisibleAndFainterWallsKeepTheirAlpha) {
    wall->mAlpha = 0.0f;
    frame();
    EXPECT_EQ(wall->mAlpha, 0.0f);
    EXPECT_TRUE(level->mTransparent.empty()) << "an invisible wall is not drawn at all";
    wall->mAlpha = 0.2f;
    frame();
    EXPECT_FLOAT_EQ(wall->mAlpha, 0.2f);
    EXPECT_EQ(level->mTransparent.size(), 1u);
}

// The see-through wall's entries are made anew each frame; once warm, that allocates nothing.
TEST_F(LineOfSightTest, FramesWithAWallInTheWayAllocateNothingOnceWarm) {
    game.render(); // makes the entries
    game.render(); // makes room to keep them
    const long before = allocationCount();
    for (int i = 1; i <= 5; ++i) {
        marble->setPosition(glm::vec3(0.1f * float(i), 0.0f, -4.0f)); // another hit distance
        game.render();
    }
    EXPECT_EQ(allocationCount() - before, 0);
    EXPECT_FLOAT_EQ(wall->mAlpha, 0.4f) << "the wall stood in the way throughout";
    EXPECT_EQ(level->mTransparent.size(), 1u);
    EXPECT_EQ(level->mSavedAlpha.size(), 1u);
}

TEST_F(ScenePassTest, ANegativeShadowSizeIsCorrectedForTheMapAndItsPass) {
    Log::instance().mErrors.clear();
    ConsoleCapture console;
    Config::system.shadowSize = -5;
    game.mShadowMap = ShadowMap(Config::system.shadowSize);
    EXPECT_EQ(game.mShadowMap.mSize, 1);
    EXPECT_EQ(console.err(), "Error: Shadow map: system.shadow-size -5 is below 1, using 1\n");
    makeLevel({plate(0.0f, green)});
    // The pass draws at the map's size: frame() finds no OpenGL error.
    EXPECT_GT(centre(frame()).g, 40);
}

TEST(ShadowMapTest, IsASquareDepthTextureWithAWhiteBorderAndACompleteFramebuffer) {
    GlContext::window().setActive(true);
    ShadowMap map(256);
    ASSERT_NE(map.mTexture, 0u);
    ASSERT_NE(map.mFramebuffer, 0u);
    glBindTexture(GL_TEXTURE_2D, map.mTexture);
    GLint width = 0, height = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    GLfloat border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    EXPECT_TRUE(format == GL_DEPTH_COMPONENT || format == GL_DEPTH_COMPONENT24 ||
                format == GL_DEPTH_COMPONENT32 || format == GL_DEPTH_COMPONENT16)
        << format;
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    EXPECT_EQ(border[0], 1.0f);
    EXPECT_EQ(border[3], 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, map.mFramebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // One owner at a time: moving hands the names over, and they are deleted once.
    const GLuint texture = map.mTexture;
    ShadowMap moved(std::move(map));
    EXPECT_EQ(map.mTexture, 0u);
    EXPECT_EQ(moved.mTexture, texture);
    moved = ShadowMap();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
