// The level list of the front end: tiers and par times read from "tiers.json" beside the level
// index, hostile tiers files, and the shipped pars against the reference runs that prove them.
#include "level/LevelCatalog.h"

#include "config/Config.h"
#include "game/Replay.h"
#include "level/JsonRead.h"
#include "support/ConsoleCapture.h"
#include "support/RepositorySettings.h"
#include "support/TempWorkdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every shipped level has a par and a gold time under it, and its reference run finishes at or
// under the gold time: both medals are within reach of a run that exists.
TEST(LevelCatalogTest, EveryReferenceRunEarnsItsLevelsGold) {
    useRepositorySettings(sourceDir() / "res/levels");
    LevelCatalog catalog;
    catalog.load();
    Json::Value index;
    std::string errors;
    ASSERT_EQ(JsonRead::parseFile((sourceDir() / "res/levels/levels.json").string(), index, errors),
              JsonRead::FileStatus::Ok)
        << errors;
    ASSERT_GE(index.size(), 20u);
    ASSERT_EQ(catalog.mLevels.size(), index.size()) << "every level of levels.json is listed";
    for (const LevelCatalog::Entry& level : catalog.mLevels) {
        SCOPED_TRACE(level.file);
        EXPECT_NE(level.tier, "Other") << "every shipped level has a tier";
        EXPECT_GT(level.par, 0.0f);
        EXPECT_EQ(LevelCatalog::parTime(level.file), level.par);
        EXPECT_GT(level.gold, 0.0f);
        EXPECT_LT(level.gold, level.par) << "gold asks more than par";
        EXPECT_EQ(LevelCatalog::goldTime(level.file), level.gold);
        const fs::path run =
            sourceDir() / "res/levels/replays" / fs::path(level.file).replace_extension(".replay");
        Replay replay;
        ASSERT_TRUE(replay.read(run.string()).ok()) << run;
        ASSERT_TRUE(replay.mFinished);
        EXPECT_LE(replay.mFinishTime, level.gold)
            << "the reference run takes " << replay.mFinishTime << " s";
        EXPECT_EQ(LevelCatalog::medal(replay.mFinishTime, level.par, level.gold),
                  LevelCatalog::Medal::Gold);
    }
    Config::reset();
}

// A working folder with three levels; the tiers file is the case's.
class LevelCatalogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("res/levels/levels.json", R"(["a.json", "b.json", 7])");
        dir.write("res/levels/a.json", R"({"world": {"name": "Alpha"}, "objects": []})");
        dir.write("res/levels/b.json", R"({"world": {"name": ["no"]}, "objects": []})");
    }
    TempWorkdir dir;
};

TEST_F(LevelCatalogFileTest, ReadsTiersAndParsAndSurvivesHostileFiles) {
    struct Case {
        const char* name;
        const char* tiers; // null: no file
        const char* tierOfA;
        float parOfA;
        const char* tierOfB;
        float parOfB;
        bool logged;
        float goldOfA = 0.0f;
        float goldOfB = 0.0f;
    };
    const Case cases[] = {
        {"good", R"({"tiers": [{"name": "T1", "levels": {"a.json": 12.5}},
                               {"name": "T2", "levels": {"b.json": 3}}]})",
         "T1", 12.5f, "T2", 3.0f, false},
        {"missing file", nullptr, "Other", 0.0f, "Other", 0.0f, false},
        {"broken JSON", R"({"tiers": [)", "Other", 0.0f, "Other", 0.0f, true},
        {"tiers not an array", R"({"tiers": {"a.json": 3}})", "Other", 0.0f, "Other", 0.0f, true},
        {"array root", R"([1, 2])", "Other", 0.0f, "Other", 0.0f, true},
        // Pars that are no time a run can show are no pars; the level keeps its tier.
        {"bad pars", R"({"tiers": [{"name": "T", "levels": {"a.json": -4, "b.json": "9"}}]})", "T",
         0.0f, "T", 0.0f, false},
        {"huge par", R"({"tiers": [{"name": "T", "levels": {"a.json": 1e300}}]})", "T", 0.0f,
         "Other", 0.0f, false},
        {"levels not an object, nameless tier",
         R"({"tiers": [{"name": "T", "levels": [1]}, {"levels": {"b.json": 5}}]})", "Other", 0.0f,
         "Other", 5.0f, false},
        {"deep nesting", nullptr, "Other", 0.0f, "Other", 0.0f, true},
        // The times of a level as an object; a number alone is a par without gold.
        {"par and gold", R"({"tiers": [{"name": "T", "levels": {"a.json": {"par": 14, "gold": 10},
                                                                "b.json": 9}}]})",
         "T", 14.0f, "T", 9.0f, false, 10.0f, 0.0f},
        // A gold time needs a par at or above it; a par needs no gold.
        {"gold without par, gold over par",
         R"({"tiers": [{"name": "T", "levels": {"a.json": {"gold": 10},
                                                "b.json": {"par": 5, "gold": 6}}}]})",
         "T", 0.0f, "T", 5.0f, false},
        {"times of the wrong kind", R"({"tiers": [{"name": "T", "levels": {
             "a.json": {"par": "14", "gold": [10]}, "b.json": {"par": 8, "gold": -1}}}]})",
         "T", 0.0f, "T", 8.0f, false},
        {"times as an array", R"({"tiers": [{"name": "T", "levels": {"a.json": [14, 10]}}]})", "T",
         0.0f, "Other", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("res/levels/tiers.json");
        if (c.tiers) {
            dir.write("res/levels/tiers.json", c.tiers);
        } else if (std::string(c.name) == "deep nesting") {
            dir.write("res/levels/tiers.json", std::string(100000, '[') + std::string(100000, ']'));
        }
        ConsoleCapture console;
        LevelCatalog catalog;
        catalog.load();
        ASSERT_EQ(catalog.mLevels.size(), 3u);
        EXPECT_EQ(catalog.mLevels[0].name, "Alpha");
        EXPECT_EQ(catalog.mLevels[1].name, "b.json") << "a name of the wrong kind: the file's";
        EXPECT_EQ(catalog.mLevels[2].file, "7");
        EXPECT_EQ(catalog.mLevels[2].name, "7") << "a level that cannot be read keeps its entry";
        EXPECT_EQ(catalog.mLevels[0].tier, c.tierOfA);
        EXPECT_EQ(catalog.mLevels[0].par, c.parOfA);
        EXPECT_EQ(catalog.mLevels[1].tier, c.tierOfB);
        EXPECT_EQ(catalog.mLevels[1].par, c.parOfB);
        EXPECT_EQ(LevelCatalog::parTime("a.json"), c.parOfA);
        EXPECT_EQ(catalog.mLevels[0].gold, c.goldOfA);
        EXPECT_EQ(catalog.mLevels[1].gold, c.goldOfB);
        EXPECT_EQ(LevelCatalog::goldTime("a.json"), c.goldOfA);
        const std::string errors = console.err();
        if (c.logged) {
            EXPECT_NE(errors.find("Level catalog: "), std::string::npos) << errors;
        }
    }
}

// Gold at or under the gold time, else par at or under the par; a level without times gives none.
TEST(LevelCatalogTest, MedalsGoToTimesAtOrUnderTheirMark) {
    using Medal = LevelCatalog::Medal;
    struct Case {
        float time, par, gold;
        Medal medal;
    };
    const Case cases[] = {
        {9.0f, 14.0f, 10.0f, Medal::Gold},
        {10.0f, 14.0f, 10.0f, Medal::Gold},
        {10.01f, 14.0f, 10.0f, Medal::Par},
        {14.0f, 14.0f, 10.0f, Medal::Par},
        {14.01f, 14.0f, 10.0f, Medal::None},
        {-2.0f, 14.0f, 10.0f, Medal::Gold},
        {3.0f, 14.0f, 0.0f, Medal::Par},
        {3.0f, 0.0f, 0.0f, Medal::None},
        {std::numeric_limits<float>::max(), 14.0f, 10.0f, Medal::None},
        {std::numeric_limits<float>::infinity(), 14.0f, 10.0f, Medal::None},
        {std::numeric_limits<float>::quiet_NaN(), 14.0f, 10.0f, Medal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(LevelCatalog::medal(c.time, c.par, c.gold), c.medal);
    }
}

TEST_F(LevelCatalogFileTest, AnUnreadableIndexGivesNoLevels) {
    dir.write("res/levels/levels.json", R"({"levels": ["a.json"]})");
    LevelCatalog catalog;
    catalog.mLevels.resize(2);
    catalog.load();
    EXPECT_TRUE(catalog.mLevels.empty());
}

} // namespace
