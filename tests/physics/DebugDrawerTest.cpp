/*
 * Checks which modes the Bullet debug drawer accepts, which lines it gathers and what it finally
 * puts on the screen. Bullet or a test hands it segments, `mLines` keeps two vertices for each,
 * and `draw` sends them through `mVBO` to the window, where the tests read the pixels back. The
 * mode has to be switched on before a line is handed over, because mode 0 gathers nothing. Some
 * tests set `mModeIndex` directly, which changes the mode without going through `setDebugMode`.
 * The last test replaces the game's shaders with a pair that can't be linked.
 */
#include "physics/DebugDrawer.h"

#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/PhysicsObject.h"
#include "support/ConsoleCapture.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"
#include "support/TestModels.h"

#include <GL/glew.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

constexpr int kSize = 64; // the test window's edge

// A drawer built from the game's shader files, in a working folder of its own.
class DebugDrawerTest : public GlTest {
  protected:
    // The order matters: the base class provides the GL context and the link makes `shader/`
    // reachable from the working folder, and the drawer's constructor needs both to build its
    // program.
    void SetUp() override {
        GlTest::SetUp();
        std::filesystem::create_directory_symlink(sourceDir() / "shader", dir.path() / "shader");
        drawer = std::make_unique<DebugDrawer>();
    }

    // Lines of the drawer's current mode for one `debugDrawWorld` of `world`.
    size_t collect(PhysicsWorld& world) {
        // Lines pile up from call to call, so the old ones go first. The number returned counts
        // vertices, two for each line.
        drawer->mLines.clear();
        world.getWorld()->debugDrawWorld();
        return drawer->mLines.size();
    }

    TempWorkdir dir;
    std::unique_ptr<DebugDrawer> drawer;
};

TEST_F(DebugDrawerTest, OffersSixModesAndRefusesOthers) {
    EXPECT_EQ(drawer->mModes, (std::vector<int>{0, 1, 8, 9, 2, 11}));
    EXPECT_EQ(drawer->getDebugMode(), 0);
    ConsoleCapture console;
    drawer->setDebugMode(9);
    EXPECT_EQ(drawer->mModeIndex, 3);
    EXPECT_EQ(drawer->getDebugMode(), 9);
    // Asked for twice but reported once, as the exact texts below show. The same holds for the
    // repeated warning and for `draw3dText`, which gives one message even though the two labels
    // differ.
    drawer->setDebugMode(4);
    drawer->setDebugMode(4);
    EXPECT_EQ(drawer->getDebugMode(), 9) << "an unknown mode changes nothing";
    drawer->reportErrorWarning("ray test failed");
    drawer->reportErrorWarning("ray test failed");
    drawer->draw3dText(btVector3(0, 0, 0), "label");
    drawer->draw3dText(btVector3(1, 0, 0), "other");
    EXPECT_EQ(console.out(), "Debug drawer: Mode: 9\nMessage: Debug drawer: draw3dText()\n");
    EXPECT_EQ(console.err(), "Error: Debug drawer: Mode not supported: 4\n"
                             "Error: Debug drawer: ray test failed\n");
}

TEST_F(DebugDrawerTest, SegmentsAndContactPointsBecomeLinesOnlyWhileOn) {
    const btVector3 red(1, 0, 0);
    drawer->drawLine(btVector3(0, 0, 0), btVector3(1, 2, 3), red);
    drawer->drawContactPoint(btVector3(0, 0, 0), btVector3(0, 1, 0), 0.1f, 2, red);
    EXPECT_TRUE(drawer->mLines.empty()) << "mode 0 collects nothing";

    drawer->mModeIndex = 1;
    drawer->drawLine(btVector3(0, 0, 0), btVector3(1, 2, 3), red);
    // From the point along its normal, one unit long; distance and life time play no part.
    drawer->drawContactPoint(btVector3(4, 5, 6), btVector3(0, 0, -1), 0.5f, 7, btVector3(1, 1, 0));
    // Two segments with two vertices each: 0 and 1 from `drawLine`, 2 and 3 from the contact
    // point.
    ASSERT_EQ(drawer->mLines.size(), 4u);
    EXPECT_EQ(drawer->mLines[0].position, glm::vec3(0, 0, 0));
    EXPECT_EQ(drawer->mLines[1].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(drawer->mLines[1].color, glm::vec3(1, 0, 0));
    EXPECT_EQ(drawer->mLines[2].position, glm::vec3(4, 5, 6));
    EXPECT_EQ(drawer->mLines[3].position, glm::vec3(4, 5, 5));
    EXPECT_EQ(drawer->mLines[3].color, glm::vec3(1, 1, 0));
}

TEST_F(DebugDrawerTest, EachModeCollectsTheLinesItNames) {
    // A crate resting on a ground slab, so that there are contacts.
    PhysicsWorld world;
    world.init();
    auto ground = std::make_shared<GameObject>();
    ground->setModel(testmodels::box({-5, -0.5f, -5}, {5, 0.5f, 5}));
    ground->mCollision = "box";
    world.addBox(ground);
    auto crate = std::make_shared<GameObject>();
    crate->setModel(testmodels::box(glm::vec3(-0.5f), glm::vec3(0.5f)));
    crate->mCollision = "box";
    crate->mMass = 1.0f;
    // The crate's underside is at 1.0 - 0.5 = 0.5, level with the slab's top, so it starts out
    // touching instead of falling first.
    crate->setPosition({0, 1.0f, 0});
    world.addBox(crate);
    // Half a second of simulation lets Bullet find the contacts and the crate come to rest before
    // anything is drawn.
    for (int i = 0; i < 30; ++i) {
        world.step(1.0f / 60.0f);
    }
    world.getWorld()->setDebugDrawer(drawer.get());

    std::map<int, std::vector<DebugDrawer::LineVertex>> lines;
    for (const int mode : drawer->mModes) {
        drawer->setDebugMode(mode);
        collect(world);
        lines[mode] = drawer->mLines;
    }
    EXPECT_TRUE(lines[0].empty());
    // A box's wireframe and its bounding box are 12 edges each.
    EXPECT_EQ(lines[1].size(), 2u * 12u * 2u);
    // Two boxes of 12 edges with two vertices each make 48, for wireframes and bounding boxes
    // alike.
    EXPECT_EQ(lines[2].size(), 2u * 12u * 2u);
    ASSERT_FALSE(lines[8].empty());
    // Goes by pairs, since each contact is one line: it starts at the point on the slab and is one
    // unit long.
    for (size_t i = 0; i < lines[8].size(); i += 2) {
        EXPECT_NEAR(glm::distance(lines[8][i].position, lines[8][i + 1].position), 1.0f, 1e-4f);
        EXPECT_NEAR(lines[8][i].position.y, 0.5f, 0.05f) << "on the slab's top";
    }
    // Modes are sums of Bullet's flags: 1 for wireframes, 2 for bounding boxes, 8 for contact
    // points. So 9 gathers what 1 and 8 do, and 11 what all three do.
    EXPECT_EQ(lines[9].size(), lines[1].size() + lines[8].size());
    EXPECT_EQ(lines[11].size(), lines[1].size() + lines[2].size() + lines[8].size());
    // Bullet keeps just the pointer and doesn't own the drawer, which belongs to the fixture.
    world.getWorld()->setDebugDrawer(nullptr);
}

// Whether each pixel of the window is pure red, bottom row first.
std::vector<bool> redMask() {
    std::vector<unsigned char> bytes(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<bool> red(kSize * kSize);
    for (size_t i = 0; i < red.size(); ++i) {
        // The limits leave room for slight differences in colour between drivers.
        red[i] = bytes[i * 4] > 200 && bytes[i * 4 + 1] < 50 && bytes[i * 4 + 2] < 50;
    }
    return red;
}

int redPixels() {
    const std::vector<bool> red = redMask();
    return int(std::count(red.begin(), red.end(), true));
}

void clearWindow() {
    // Drawing and reading back both go to the window itself, with a viewport that covers all of
    // it, so that clip space maps onto exactly `kSize` pixels each way.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(DebugDrawerTest, DrawsItsLinesInTheirColourAndNothingInModeZero) {
    clearWindow();

    drawer->setDebugMode(1);
    // Across the picture at mid height, in clip space.
    drawer->drawLine(btVector3(-1, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    drawer->draw(glm::mat4(1.0f), glm::mat4(1.0f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Two pixels may be missing, since the ends of a line can be rasterised differently.
    EXPECT_GE(redPixels(), kSize - 2);
    const GLuint buffer = drawer->mVBO.get();
    EXPECT_NE(buffer, 0u);

    // Mode 0: nothing drawn, and the last buffer stays as it was.
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->mModeIndex = 0;
    drawer->draw(glm::mat4(1.0f), glm::mat4(1.0f));
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(drawer->mVBO.get(), buffer);
    EXPECT_TRUE(glIsBuffer(buffer));

    // On again without lines: the old buffer goes and nothing is drawn.
    drawer->mModeIndex = 1;
    drawer->mLines.clear();
    drawer->draw(glm::mat4(1.0f), glm::mat4(1.0f));
    EXPECT_EQ(drawer->mVBO.get(), 0u);
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DebugDrawerTest, PointsGoThroughTheViewFirstAndThenTheProjection) {
    // A vertical line at x = 0. The view moves it right by 0.5, the projection halves x: 0.25
    // in clip space (column 40), where the other order would give 0.5 (column 48).
    clearWindow();
    drawer->setDebugMode(1);
    drawer->drawLine(btVector3(0, -1, 0), btVector3(0, 1, 0), btVector3(1, 0, 0));
    // Clip x becomes a column by (x + 1) / 2 * 64, so 0.25 gives 40 and 0.5 gives 48. The two
    // orders are eight columns apart, far more than the one column of tolerance below.
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 0.0f));
    const glm::mat4 projection = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, 1.0f));
    drawer->draw(view, projection);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<bool> red = redMask();
    int inColumn = 0, elsewhere = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (red[size_t(y * kSize + x)]) {
                (std::abs(x - 40) <= 1 ? inColumn : elsewhere) += 1;
            }
        }
    }
    EXPECT_GE(inColumn, kSize - 2);
    EXPECT_EQ(elsewhere, 0);
}

// Has its own fixture because `DebugDrawerTest` would already have built a drawer from the working
// shaders.
class DebugDrawerProgramTest : public GlTest {};

TEST_F(DebugDrawerProgramTest, AProgramThatDidNotLinkDrawsNothingAndRaisesNoError) {
    TempWorkdir dir;
    dir.write("shader/debug.vert", "#version 400\nin vec3 position;\n"
                                   "void main() { gl_Position = vec4(position, 1.0); }\n");
    dir.write("shader/debug.frag", "#version 400\nout vec4 c;\nvoid main() { c = nothing; }\n");
    std::unique_ptr<DebugDrawer> drawer;
    {
        ConsoleCapture console; // the compile and link logs
        drawer = std::make_unique<DebugDrawer>();
        EXPECT_NE(console.err().find("Could not compile shader shader/debug.frag"),
                  std::string::npos);
    }
    // Empties GL's queue of errors left from building the program, so the checks below see only
    // what `draw` raises.
    while (glGetError() != GL_NO_ERROR) {
    }
    clearWindow();
    drawer->setDebugMode(1);
    drawer->drawLine(btVector3(-1, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    // The second frame also meets whatever state the first one left behind.
    for (int frame = 0; frame < 2; ++frame) {
        drawer->draw(glm::mat4(1.0f), glm::mat4(1.0f));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frame;
    }
    EXPECT_EQ(redPixels(), 0);
}

} // namespace
