// `--check` of a level set: the shipped levels pass, and each kind of problem is named.
#include "sets/SetCheck.h"

#include "config/Config.h"
#include "config/SetPaths.h"
#include "level/JsonRead.h"
#include "sets/SetFixture.h"
#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;
using fixturefiles::writeFile;
using setfixture::readFile;

namespace {

// Runs SetCheck::check on the shipped levels, on a small good set and on copies of that set
// spoiled in one way each, and compares the problem lines, counts and summary it returns. Each
// small set is built in a fresh temporary folder, with the models and textures still taken from
// the source tree. One helper joins the returned lines for a full comparison, the other looks for
// a line by its start. The check must not leave the set it looked at in force, which two of the
// tests confirm through SetPaths::active().
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Matches only at the start of a line, so a case can leave out the tail of a message, such as a
// parser's own text or a position.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// A model fuzz input as the model file it stands for (its first byte picks the extension).
std::string fuzzModel(const std::string& name) {
    // Dropping the first byte leaves the bare model. A fixture that cannot be read comes back as
    // an empty string, on which substr(1) throws, so the case cannot pass on an empty file.
    return readFile(sourceDir() / "tests/fixtures/sets" / name).substr(1);
}

} // namespace

// Run from the source tree, as the shipped levels name their objects files from there.
TEST(SetCheck, TheShippedLevelsPass) {
    Config::reset();
    const std::string folder = (sourceDir() / "res/levels").string();
    const SetCheck::Result result = SetCheck::check(folder);
    EXPECT_EQ(joined(result.problems), "");
    // Every level of the index, each with its run.
    Json::Value index;
    std::string errors;
    ASSERT_EQ(JsonRead::parseFile(folder + "/levels.json", index, errors), JsonRead::FileStatus::Ok)
        << errors;
    // Keeps the equal counts below from holding trivially on an empty or cut-down index.
    ASSERT_GE(index.size(), 20u);
    const std::string levels = std::to_string(index.size());
    // The check counts a repeated name once, so this also requires that the shipped index names no
    // level twice.
    EXPECT_EQ(result.levels, index.size());
    EXPECT_EQ(result.runs, index.size());
    EXPECT_GT(result.models, 0u);
    EXPECT_GT(result.images, 0u);
    EXPECT_FALSE(SetPaths::active()) << "the shipped levels stay the ones in force";
    const std::string summary = result.summary("res/levels");
    // Only the two ends of the summary are compared, since the model and image counts between them
    // change with the shipped assets.
    EXPECT_EQ(summary.rfind("Checked res/levels: " + levels + " levels, ", 0), 0u) << summary;
    const std::string end = " " + levels + " runs, no problems";
    EXPECT_EQ(summary.substr(summary.size() - end.size()), end) << summary;
}

// A small index may name one level without end: it is checked, and its run played, once.
TEST(SetCheck, ALevelNamedManyTimesIsCheckedOnce) {
    TempWorkdir dir;
    setfixture::useShippedAssets();
    const fs::path set = dir.path() / "myset";
    setfixture::makeGoodSet(set);
    std::string index = "[";
    for (int i = 0; i < 100000; ++i) {
        index += i ? ", \"01_first_roll.json\"" : "\"01_first_roll.json\"";
    }
    writeFile(set / "levels.json", index + "]");
    const SetCheck::Result result = SetCheck::check(set.string());
    EXPECT_EQ(joined(result.problems), "");
    EXPECT_EQ(result.summary("myset"),
              "Checked myset: 1 level, 0 models, 0 images, 1 run, no problems");
}

// Each case starts from a fresh good set, changes it through `spoil`, and expects a problem line
// with the given start. The first case changes nothing and shows that the problems of the others
// come from their change.
TEST(SetCheck, AGoodSetPassesAndEachKindOfProblemIsNamed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::string line; // the start of the line that names the problem
    };
    const std::string outsideModel = "Assimp (../outside.obj): The model is outside its set";
    const Case cases[] = {
        {"nothing wrong", [](const fs::path&) {}, ""},
        {"broken JSON", [](const fs::path& set) { writeFile(set / "tiers.json", "{\"tiers\": ["); },
         "tiers.json: not valid JSON: "},
        {"no author",
         [](const fs::path& set) {
             writeFile(set / "set.json", "{\"name\": \"a\", \"description\": \"b\", \"version\": "
                                         "\"1\"}");
         },
         "set.json: no \"author\" text"},
        {"no description", [](const fs::path& set) { fs::remove(set / "set.json"); },
         "set.json: missing"},
        {"an index entry outside",
         [](const fs::path& set) {
             // Entries are counted from 0, so the second one is entry 1.
             writeFile(set / "levels.json", "[\"01_first_roll.json\", \"/etc/passwd\"]");
         },
         "levels.json: entry 1 is not the name of a file inside the set"},
        {"a model outside",
         [](const fs::path& set) {
             // A real model lies beside the set, so the refusal rests on where it is and not on a
             // missing file.
             writeFile(set.parent_path() / "outside.obj",
                       fixturefiles::boxObj(glm::vec3(-1.0f), glm::vec3(1.0f)));
             writeFile(set / "levels.json", "[\"01_first_roll.json\", \"escape.json\"]");
             writeFile(set / "escape.json",
                       "{\"objects\": [{\"model\": \"../outside.obj\", \"collision\": \"box\"}]}");
         },
         "escape.json: " + outsideModel},
        {"an objects file outside",
         [](const fs::path& set) {
             writeFile(set.parent_path() / "outside.json", "{\"objects\": []}");
             writeFile(set / "levels.json", "[\"01_first_roll.json\", \"escape.json\"]");
             writeFile(set / "escape.json", "{\"objects\": [{\"object\": \"../outside.json\"}]}");
         },
         "escape.json: Level loader: Objects file outside its set: ../outside.json"},
        {"no reference run",
         [](const fs::path& set) { fs::remove(set / "replays/01_first_roll.replay"); },
         "01_first_roll.json: no reference run replays/01_first_roll.replay"},
        {"a run that does not finish",
         [](const fs::path& set) {
             // This run is marked as finished and carries the good run's finish time, but holds
             // only 30 steps, so it takes playing it to show that the marble does not arrive.
             writeFile(set / "replays/01_first_roll.replay", setfixture::unfinishedRun());
         },
         "replays/01_first_roll.replay: 01_first_roll.json did not finish: the marble ended at ("},
        {"a run over its par",
         [](const fs::path& set) {
             // A bare number is the par in seconds; the good set's own 8 is replaced by 1, which
             // its run of 1.31666 s misses.
             writeFile(set / "tiers.json", "{\"tiers\": [{\"name\": \"Mine\", \"levels\": "
                                           "{\"01_first_roll.json\": 1}}]}");
         },
         "replays/01_first_roll.replay: finishes after 1.31666 s, over the par of 1 s"},
        {"a run over its gold time",
         [](const fs::path& set) {
             // The par of 5 s is met by the run of 1.31666 s, so only the gold time can be at
             // fault.
             writeFile(set / "tiers.json",
                       "{\"tiers\": [{\"name\": \"Mine\", \"levels\": "
                       "{\"01_first_roll.json\": {\"par\": 5, \"gold\": 1}}}]}");
         },
         "replays/01_first_roll.replay: finishes after 1.31666 s, over the gold time of 1 s"},
        {"a link out",
         [](const fs::path& set) {
             fs::create_directories(set / "models");
             fs::create_symlink("/etc/passwd", set / "models/stolen.obj");
         },
         "models/stolen.obj: a link out of the set"},
        {"a fifo",
         [](const fs::path& set) { ASSERT_EQ(mkfifo((set / "pipe.json").c_str(), 0644), 0); },
         "pipe.json: not a regular file or folder"},
        {"a huge image",
         [](const fs::path& set) {
             writeFile(set / "textures/huge.png",
                       readFile(sourceDir() / "tests/fixtures/sets/huge.png"));
         },
         "textures/huge.png: an image of 30000 by 30000 pixels (at most 8192 a side and 16 "
         "Mpixels)"},
        {"a texture outside",
         [](const fs::path& set) {
             // The OBJ names its material library and material before the box's geometry, so
             // loading the model leads to box.mtl and its texture. From models/, the two steps up
             // in ../../outside.png end beside the set.
             writeFile(set / "models/box.obj",
                       "mtllib box.mtl\nusemtl stolen\n" +
                           fixturefiles::boxObj(glm::vec3(-1.0f), glm::vec3(1.0f)));
             writeFile(set / "models/box.mtl", "newmtl stolen\nmap_Kd ../../outside.png\n");
         },
         "models/box.obj: Assimp (SET/models/): The texture ../../outside.png is outside its set"},
        {"control characters in a file's name",
         [](const fs::path& set) { writeFile(set / "bad\x1b[31m\n.json", "{"); },
         "bad\\x1b[31m\\x0a.json: not valid JSON: "},
        {"the importer's glTF overflow",
         [](const fs::path& set) {
             // The reason after the name is left open, here and in the OBJ case below; what counts
             // is that a bad model ends as a problem line and the check still returns.
             writeFile(set / "models/fuzz.gltf", fuzzModel("fuzz-input-gltf-heap-overflow"));
         },
         "models/fuzz.gltf: "},
        {"the importer's OBJ crash",
         [](const fs::path& set) {
             writeFile(set / "models/fuzz.obj", fuzzModel("fuzz-input-obj-segv"));
         },
         "models/fuzz.obj: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkdir dir;
        setfixture::useShippedAssets();
        const fs::path set = dir.path() / "myset";
        setfixture::makeGoodSet(set);
        c.spoil(set);
        const SetCheck::Result result = SetCheck::check(set.string());
        std::string line = c.line;
        if (line.find("SET") != std::string::npos) {
            // SET stands for the set's folder with links resolved, as the message gives it. The
            // temporary path is known only now, and fs::canonical throws if the path does not
            // exist, so this must follow makeGoodSet.
            line.replace(line.find("SET"), 3, fs::canonical(set).string());
        }
        if (line.empty()) {
            EXPECT_EQ(joined(result.problems), "");
            EXPECT_EQ(result.summary("myset"),
                      "Checked myset: 1 level, 0 models, 0 images, 1 run, no problems");
        } else {
            EXPECT_TRUE(hasLineStarting(result.problems, line)) << joined(result.problems);
            EXPECT_FALSE(result.ok());
        }
        EXPECT_FALSE(SetPaths::active());
    }
}

// The game plays a number in levels.json as the file of its decimal text; the check takes the
// same file rather than refusing the entry.
TEST(SetCheck, ANumberInTheIndexIsTheLevelOfItsText) {
    TempWorkdir dir;
    setfixture::useShippedAssets();
    const fs::path set = dir.path() / "myset";
    setfixture::makeGoodSet(set);
    writeFile(set / "levels.json", "[\"01_first_roll.json\", 2, {\"a\": 1}]");
    // The level file is named plainly 2, without an extension, since the number's text is the
    // whole name.
    writeFile(set / "2", readFile(set / "01_first_roll.json"));
    const SetCheck::Result result = SetCheck::check(set.string());
    EXPECT_EQ(result.levels, 2u) << joined(result.problems);
    EXPECT_FALSE(hasLineStarting(result.problems, "levels.json: entry 1 "))
        << joined(result.problems);
    EXPECT_TRUE(hasLineStarting(result.problems,
                                "levels.json: entry 2 is not the name of a file inside the set"))
        << joined(result.problems);
    // A complaint about the missing run shows that file 2 was taken as a level and checked like
    // the other.
    EXPECT_TRUE(hasLineStarting(result.problems, "2: no reference run")) << joined(result.problems);
}
