// New levels of a player's set: the template level, the level index's new entry spliced into
// its text, and the free names the menu's "New level" takes.
#include "sets/LevelMaker.h"

#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

using fixturefiles::writeFile;

// Pins down how a new level joins a set: the index text is edited where it stands, so comments and
// spacing survive, the free name is looked for in both the index and the folder, and a name filter
// keeps out paths and the set's own files. The index cases work on strings alone, while the name
// search needs real files in a temporary folder.
TEST(LevelMaker, ANewEntryGoesToTheEndOfTheIndexKeepingItsText) {
    struct Case {
        const char* what;
        std::string before;
        std::string after; // empty: refused, unchanged
    };
    const Case cases[] = {
        {"an empty list", "[]", "[\"new.json\"]"},
        {"an empty list across lines", "// c\n[\n]\n", "// c\n[\n\"new.json\"]\n"},
        {"a comment alone in a list, which the reader refuses", "[\n  // none yet\n]", ""},
        {"one line", "[\"a.json\", \"b.json\"]", "[\"a.json\", \"b.json\", \"new.json\"]"},
        {"a line per entry", "[\n\t\"a.json\",\n\t\"b.json\" // last\n] // end\n",
         "[\n\t\"a.json\",\n\t\"b.json\",\n\t\"new.json\" // last\n] // end\n"},
        {"a number entry", "[\n  2\n]", "[\n  2,\n  \"new.json\"\n]"},
        {"a byte-order mark", "\xEF\xBB\xBF[\"a.json\"]", "\xEF\xBB\xBF[\"a.json\", \"new.json\"]"},
        {"an object", "{\"levels\": []}", ""},
        {"broken", "[\"a.json\",", ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.before;
        // An empty `after` marks a refusal: the call must return false and leave the text byte for
        // byte as it was.
        EXPECT_EQ(LevelMaker::appendEntry(text, "new.json"), !c.after.empty());
        EXPECT_EQ(text, c.after.empty() ? c.before : c.after);
    }
}

TEST(LevelMaker, TheNextFreeNameSkipsFilesAndEntriesOfTheSet) {
    TempWorkdir dir;
    EXPECT_EQ(LevelMaker::nextFreeName("sets/none"), "level_01.json");
    writeFile(dir.path() / "set/levels.json", "[\"level_01.json\", \"level_03.json\"]");
    writeFile(dir.path() / "set/level_02.json", "{}");
    // Numbers 1 and 3 are taken by the index, though neither file exists, and 2 by a file the
    // index does not name, so the first free one is 4.
    EXPECT_EQ(LevelMaker::nextFreeName("set"), "level_04.json");
    EXPECT_EQ(LevelMaker::nextFreeName("set/"), "level_04.json");
}

TEST(LevelMaker, OnlyPlainFileNamesThatAreNotTheSetsOwnFilesMayNameALevel) {
    for (const char* good : {"level_01.json", "a.json", "Cliff-Path.v2.json"}) {
        EXPECT_TRUE(LevelMaker::isLevelName(good)) << good;
    }
    for (const char* bad : {".json", "a", "a.JSON", "../a.json", "a/b.json", ".a.json",
                            "levels.json", "tiers.json", "set.json", "a b.json", "a\n.json"}) {
        EXPECT_FALSE(LevelMaker::isLevelName(bad)) << bad;
    }
    // The accented letter is two bytes in UTF-8 and gives two question marks; of the escape
    // sequence only the escape byte is replaced.
    EXPECT_EQ(LevelMaker::printable("a\x1b[1m\xc3\xa9"), "a?[1m??");
}
