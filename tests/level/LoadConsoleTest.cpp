// Where a level load writes its console lines: every line of the loader, its readers, the model
// import and the texture store goes to the load's console, and an unwatched one writes nothing
// while Log still remembers its texts.
#include "config/Config.h"
#include "core/ConsoleSink.h"
#include "core/Log.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "scene/ModelLoader.h"
#include "support/ConsoleCapture.h"
#include "support/FixtureFiles.h"
#include "support/GlContext.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps every line handed to it, tagged with the operation.
class RecordingConsole final : public ConsoleSink {
  public:
    // Nothing is dropped here: a text sent twice through errorOnce would be kept twice. The tag in
    // front is what lets an expected list tell an error from an errorOnce.
    void error(const std::string& text) override { lines.push_back("error " + text); }
    void errorOnce(const std::string& text) override { lines.push_back("errorOnce " + text); }
    void message(const std::string& text) override { lines.push_back("message " + text); }
    void print(const std::string& line) override { lines.push_back("print " + line); }
    std::vector<std::string> lines;
};

// Gives a load a scratch folder with its own models, textures and levels, and has the marble model
// loaded beforehand, so that what a test records comes from the level alone.
class LoadConsoleTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Models stay cached between tests, so the cache is emptied at both ends. A model left
        // over from another test would be handed out without the import lines that a test expects.
        ModelLoader::clear();
        Config::reset();
        // Absolute folders of this test alone: the texture store keeps what it loaded by path.
        folder = std::filesystem::current_path().string() + "/";
        Config::paths.resource = "";
        Config::paths.models = folder + "models/";
        Config::paths.textures = folder + "textures/";
        Config::paths.levels = folder + "levels/";
        Config::paths.records = folder + "records.json";
        const std::filesystem::path source = sourceDir() / "res/textures";
        std::filesystem::create_directories(folder + "textures");
        // A folder without these three makes the texture store report them as lacking, which would
        // add lines to the load.
        for (const char* name :
             {"default_diffuse.png", "default_specular.png", "default_normal.png"}) {
            std::filesystem::copy_file(source / name, folder + "textures/" + name);
        }
        std::filesystem::create_directories(folder + "models");
        // The picture lies beside the models because lit.mtl names it without a folder, and the
        // expected line looks for it under models/.
        std::filesystem::copy_file(source / "tiles_diffuse.png", folder + "models/tiles.png");
        dir.write("models/marble.obj",
                  fixturefiles::boxObj({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
        dir.write("models/lit.mtl", "newmtl lit\nmap_Kd tiles.png\n");
        // The material lines must stand before the box text, since usemtl applies to the faces
        // that follow it.
        dir.write("models/lit.obj", "mtllib lit.mtl\nusemtl lit\n" +
                                        fixturefiles::boxObj({-1, -0.5f, -1}, {1, 0.5f, 1}));
        const ConsoleCapture quiet; // the marble's lines are not the load's
        ModelLoader::getModel("marble.obj");
    }
    void TearDown() override { ModelLoader::clear(); }

    // Built before SetUp runs, so the current path read there is already this test's folder.
    TempWorkdir dir;
    std::string folder;
};

TEST_F(LoadConsoleTest, EveryLineOfALoadGoesToItsConsole) {
    // Each entry provokes its own lines: a model with a texture, a model file that is absent, an
    // unknown parent, an absent objects file, a string among numbers, and a collision shape with
    // no model to take it from. None of them makes the load fail.
    dir.write("levels/level.json", R"({"objects": [
        {"model": "lit.obj", "collision": "box"},
        {"model": "gone.obj"},
        {"name": "a", "parent": "nobody"},
        {"object": "missing.json"},
        {"position": [0, "up", 0]},
        {"name": "bare", "collision": "box"}
    ]})");
    LevelLoader loader(nullptr, nullptr);
    RecordingConsole console;
    loader.setConsole(console);
    ConsoleCapture capture;
    ASSERT_TRUE(loader.loadLevelFile("level.json", std::make_shared<Player>()));
    // Empty streams show that no line went past the sink; the list below shows that none was lost.
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(capture.err(), "");
    const std::string models = folder + "models/";
    // The marble brought the default textures already.
    const std::vector<std::string> expected = {
        "print Importing model " + models + "lit.obj",
        "print Processing model " + models + "lit.obj",
        "print Texture: " + models + "tiles.png loaded",
        "print Importing model " + models + "gone.obj",
        "errorOnce Assimp (" + models + "gone.obj): Unable to open file \"" + models +
            "gone.obj\".",
        "errorOnce Level loader: Unknown parent nobody",
        "error Level loader: Could not open objects file: missing.json",
        "error Level loader: \"position\" holds an element that is not a number in: " + folder +
            "levels/level.json",
        "errorOnce PhysicsWorld: No physics object generated: no model: bare",
        "message Level loader: Successfully loaded: " + folder + "levels/level.json",
    };
    // Stops here on a different count, because the loop reads both lists by the same index and
    // would run past the end of the shorter one.
    ASSERT_EQ(console.lines.size(), expected.size()) << ::testing::PrintToString(console.lines);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(console.lines[i], expected[i]);
    }
}

// What an unwatched load logged counts as shown: a later once-only text stays quiet, as it did
// when the loads no one watched ran with the console's streams swapped away.
TEST(UnwatchedConsole, WritesNothingAndLogStillRemembers) {
    struct Case {
        const char* name;
        std::function<void(ConsoleSink&, const std::string&)> unwatched;
        std::function<void(const std::string&)> later;
        // This and err hold only the prefix the later call puts before the text; empty means that
        // stream must stay silent.
        std::string out;
        std::string err;
    };
    // Error and errorOnce feed one memory and message another, so a message does not silence a
    // later errorOnce. Print is remembered by neither, and a plain error is written whatever was
    // remembered.
    const std::vector<Case> cases = {
        {"errorOnce, then errorOnce", [](ConsoleSink& c, const std::string& t) { c.errorOnce(t); },
         [](const std::string& t) { Log::errorOnce(t); }, "", ""},
        {"error, then errorOnce", [](ConsoleSink& c, const std::string& t) { c.error(t); },
         [](const std::string& t) { Log::errorOnce(t); }, "", ""},
        {"errorOnce, then error", [](ConsoleSink& c, const std::string& t) { c.errorOnce(t); },
         [](const std::string& t) { Log::error(t); }, "", "Error: "},
        {"message, then messageOnce", [](ConsoleSink& c, const std::string& t) { c.message(t); },
         [](const std::string& t) { Log::messageOnce(t); }, "", ""},
        {"message, then errorOnce", [](ConsoleSink& c, const std::string& t) { c.message(t); },
         [](const std::string& t) { Log::errorOnce(t); }, "", "Error: "},
        {"print, then messageOnce", [](ConsoleSink& c, const std::string& t) { c.print(t); },
         [](const std::string& t) { Log::messageOnce(t); }, "Message: ", ""},
    };
    for (const Case& c : cases) {
        // Log's memory outlasts each pass, so each case needs a text of its own. With a shared
        // one, the fifth case would find its error already remembered and write nothing.
        const std::string text = std::string("Unwatched console test: ") + c.name;
        ConsoleCapture capture;
        c.unwatched(ConsoleSink::unwatched(), text);
        // Checked before the later call, because the same capture then collects that call's output
        // too.
        EXPECT_EQ(capture.out(), "") << c.name;
        EXPECT_EQ(capture.err(), "") << c.name;
        c.later(text);
        EXPECT_EQ(capture.out(), c.out.empty() ? "" : c.out + text + "\n") << c.name;
        EXPECT_EQ(capture.err(), c.err.empty() ? "" : c.err + text + "\n") << c.name;
    }
}

} // namespace
