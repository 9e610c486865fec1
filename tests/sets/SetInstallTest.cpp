// Installing level sets from archives: hostile archives are refused naming the entry, with
// nothing written outside the sets folder's temporary folder (which goes); a good set installs,
// lists, plays and keeps its records under its own key, in the portable and installed layouts.
#include "sets/SetStore.h"

#include "config/SetPaths.h"
#include "game/Level.h"
#include "game/Player.h"
#include "level/LevelLoader.h"
#include "run/ReplayCheck.h"
#include "scene/ModelLoader.h"
#include "sets/SetFixture.h"
#include "support/InstalledLayout.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using fixturefiles::writeFile;
using setfixture::Entry;

namespace {

// Writes archives, good and hostile, installs them through SetStore and then looks at the returned
// problems, the sets folder and the playable result. goodEntries builds a good set on disk, lets
// the caller change it and returns its entries in memory, which setfixture::writeArchive packs as
// a tar.gz or a zip. verifyFirstLevel puts an installed set in force and plays its reference run.
// The set in force is shared state, so code that calls SetPaths::use with a name must call it
// again with empty strings before going on.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The good set's archive entries under the top folder "myset", changed by `change`.
std::vector<Entry> goodEntries(const fs::path& scratch,
                               const std::function<void(const fs::path&)>& change = nullptr) {
    const fs::path set = scratch / "myset";
    fs::remove_all(set);
    setfixture::makeGoodSet(set);
    if (change) {
        change(set);
    }
    std::vector<Entry> entries = setfixture::entriesOf(set, "myset");
    // The folder is taken away again so that only the archive carries the set: the tests compare
    // what is left in the working folder, and a stray copy would show up there.
    fs::remove_all(set);
    return entries;
}

// Plays set `name`'s reference run of its first level; restores the shipped levels after.
std::string verifyFirstLevel(const std::string& name) {
    SetPaths::use(name, SetStore::find(name));
    Replay replay;
    // The folder's text must end in a slash, as the name is added to it directly.
    const std::string path = SetPaths::folder() + "replays/01_first_roll.replay";
    // A run that cannot be read gives a verdict of its own and is not played. There is no early
    // return, because the shipped levels must be put back on this path too.
    std::string verdict = replay.read(path).ok() ? "" : "cannot be read";
    if (verdict.empty()) {
        // The verdict text is filled in by verify, whose return value is dropped; callers look for
        // "01_first_roll.json finished after" at its start.
        ReplayCheck::verify(replay, verdict);
    }
    SetPaths::use("", "");
    ModelLoader::clear();
    return verdict;
}

} // namespace

TEST(SetInstall, HostileArchivesAreRefusedNamingTheEntryAndNothingIsLeftBehind) {
    struct Case {
        const char* what;
        std::function<std::vector<Entry>(const fs::path& work)> entries;
        std::string problem;  // the first line of the refusal; "ARCHIVE" stands for its path
        bool exact;           // the whole line, else its start
        bool tarOnly = false; // a zip cannot hold it
    };
    const std::string box = fixturefiles::boxObj(glm::vec3(-1.0f), glm::vec3(1.0f));
    const Case cases[] = {
        {"path traversal",
         [](const fs::path&) {
             // Two steps up from myset/ lead out of the folder the archive is unpacked into, so
             // this file would land beside it.
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/../../escaped.txt", Entry::File, "x"}};
         },
         "myset/../../escaped.txt: a \"..\" part in its path", true},
        // Shown with its control characters spelt out: it neither breaks the report's line
        // nor reaches the terminal.
        {"control characters in a name",
         [](const fs::path&) {
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/\x1b[2Jred\n.json", Entry::File, "{}"}};
         },
         "myset/\\x1b[2Jred\\x0a.json: a control character in its name", true},
        {"an absolute path",
         [](const fs::path& work) {
             // The absolute path points into the test's own folder, so a file written there by
             // mistake would appear in the listing at the end.
             return std::vector<Entry>{{(work / "escaped.txt").string(), Entry::File, "x"}};
         },
         "WORK/escaped.txt: an absolute path", true},
        {"a symlink out and a file through it",
         [](const fs::path&) {
             // The link alone is enough for a refusal, and it comes first, so the problem names
             // the link and not the file behind it.
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/out", Entry::Symlink, "../../.."},
                                       {"myset/out/escaped.txt", Entry::File, "x"}};
         },
         "myset/out: a symbolic link, which a set may not hold", true},
        {"a hard link",
         [](const fs::path&) {
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/passwd", Entry::Hardlink, "/etc/passwd"}};
         },
         "myset/passwd: a hard link, which a set may not hold", true, true},
        {"a fifo",
         [](const fs::path&) {
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/pipe", Entry::Fifo, ""}};
         },
         "myset/pipe: a fifo, which a set may not hold", true, true},
        {"too many files",
         [](const fs::path&) {
             // The folder counts as an entry too: with 100 files that makes 101, one past the
             // limit.
             std::vector<Entry> entries{{"myset/", Entry::Folder, ""}};
             for (int i = 0; i < 100; ++i) {
                 entries.push_back({"myset/f" + std::to_string(i), Entry::File, ""});
             }
             return entries;
         },
         "ARCHIVE: more than 100 entries", true},
        {"past the size limit",
         [](const fs::path&) {
             // 2 << 20 is 2 MiB, twice the limit. The repeated letter packs down to very little,
             // so the limit has to be on the unpacked size.
             return std::vector<Entry>{{"myset/", Entry::Folder, ""},
                                       {"myset/big", Entry::File, std::string(2 << 20, 'x')}};
         },
         "myset/big: unpacks past the limit of 1 MiB for a set", true},
        {"a level naming a model outside the set",
         [&](const fs::path& work) {
             writeFile(work / "outside.obj", box);
             return goodEntries(work, [](const fs::path& set) {
                 writeFile(set / "levels.json", "[\"01_first_roll.json\", \"escape.json\"]");
                 writeFile(set / "escape.json", "{\"objects\": [{\"model\": "
                                                "\"../../../../outside.obj\"}]}");
             });
         },
         "myset/escape.json: Assimp (../../../../outside.obj): The model is outside its set", true},
        {"a reference run that does not finish",
         [](const fs::path& work) {
             // The archive itself is well formed; this set is refused only once its run is played.
             // The marble's end position follows in the message, so only the start is compared.
             return goodEntries(work, [](const fs::path& set) {
                 writeFile(set / "replays/01_first_roll.replay", setfixture::unfinishedRun());
             });
         },
         "myset/replays/01_first_roll.replay: 01_first_roll.json did not finish: the marble "
         "ended at (",
         false},
    };
    // 100 entries and 1 MiB keep the archives that go past a limit small to make, while still
    // leaving room for the good set that two cases are built on.
    const SetArchive::Limits limits{100, 1 << 20};
    for (const bool zip : {false, true}) {
        for (const Case& c : cases) {
            if (zip && c.tarOnly) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (zip ? " (zip)" : " (tar.gz)"));
            TempWorkdir dir;
            setfixture::useShippedAssets();
            const fs::path archive = dir.path() / "in" / (zip ? "set.zip" : "set.tar.gz");
            fs::create_directories(archive.parent_path());
            setfixture::writeArchive(archive, c.entries(dir.path() / "in"));
            std::vector<std::string> problems;
            std::string installed;
            EXPECT_FALSE(SetStore::install(archive.string(), false, problems, installed, limits));
            ASSERT_FALSE(problems.empty());
            std::string expected = c.problem;
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"ARCHIVE", archive.string()},
                  {"WORK", (dir.path() / "in").string()}}) {
                if (expected.rfind(name, 0) == 0) {
                    expected = value + expected.substr(name.size());
                }
            }
            if (c.exact) {
                EXPECT_EQ(problems[0], expected) << joined(problems);
            } else {
                EXPECT_EQ(problems[0].rfind(expected, 0), 0u) << joined(problems);
            }
            // The sets folder is there and empty: its temporary folder is gone, and nothing
            // was written beside the archive or anywhere else in the working folder.
            std::vector<std::string> left = setfixture::contentsOf(dir.path());
            // Takes out what the test itself put there: the in folder, the archive, and the model
            // lying outside the set. Anything else is the install's doing and stays in the list.
            left.erase(std::remove_if(left.begin(), left.end(),
                                      [&](const std::string& name) {
                                          return name == "in" || name == "in/outside.obj" ||
                                                 name == "in/" + archive.filename().string();
                                      }),
                       left.end());
            EXPECT_EQ(joined(left), "sets\n");
        }
    }
}

TEST(SetInstall, ATruncatedArchiveIsRefused) {
    // A gzip stream cut short is found as it opens; a zip, at the entry it cuts.
    for (const auto& [name, expected] :
         {std::pair<std::string, std::string>{"set.tar.gz", "set.tar.gz: cannot be read: "},
          {"set.zip", "myset/tiers.json: damaged or truncated: "}}) {
        SCOPED_TRACE(name);
        TempWorkdir dir;
        setfixture::useShippedAssets();
        const fs::path whole = dir.path() / "whole" / name;
        fs::create_directories(whole.parent_path());
        setfixture::writeArchive(whole, goodEntries(dir.path()));
        const std::string bytes = setfixture::readFile(whole);
        // The zip is cut just before the end of the tiers file's packed data (the next "PK"
        // record after its name), so the cut falls in that entry whatever the sizes before it.
        std::size_t cut = bytes.size() * 2 / 3;
        if (name == "set.zip") {
            // A zip gives an entry's name just ahead of its data and again in the directory at its
            // end; the first match is the one by the data.
            const std::size_t tiers = bytes.find("myset/tiers.json");
            ASSERT_NE(tiers, std::string::npos);
            // Stopping two bytes short of the next record leaves the entry's header and name whole
            // but its data incomplete, so the error can still name the entry.
            cut = bytes.find("PK", tiers) - 2;
        }
        writeFile(dir.path() / name, bytes.substr(0, cut));
        std::vector<std::string> problems;
        std::string installed;
        EXPECT_FALSE(SetStore::install(name, false, problems, installed));
        ASSERT_EQ(problems.size(), 1u) << joined(problems);
        EXPECT_EQ(problems[0].rfind(expected, 0), 0u) << problems[0];
        // For the tar.gz the expected start ends before the reason; this makes sure that the
        // reason given is the truncation.
        EXPECT_NE(problems[0].find("truncated"), std::string::npos) << problems[0];
        // A missing sets folder also lists as empty, so this rules out leftovers but does not
        // require the folder itself.
        EXPECT_EQ(joined(setfixture::contentsOf(dir.path() / "sets")), "");
    }
}

// Follows one set through its life, and the order matters: later steps use what earlier ones left,
// from the first install through the records, the refused and the forced second install, to the
// removal.
TEST(SetInstall, AGoodSetInstallsListsPlaysAndKeepsItsOwnRecords) {
    TempWorkdir dir;
    setfixture::useShippedAssets();
    setfixture::writeArchive(dir.path() / "myset.tar.gz", goodEntries(dir.path()));
    std::vector<std::string> problems;
    std::string installed;
    ASSERT_TRUE(SetStore::install("myset.tar.gz", false, problems, installed)) << joined(problems);
    EXPECT_EQ(installed, "sets/myset");
    const std::vector<SetStore::Entry> sets = SetStore::list();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].folder, "myset");
    EXPECT_EQ(sets[0].name, "Test Set");
    EXPECT_EQ(sets[0].author, "Tester");
    EXPECT_EQ(sets[0].levels, 1u);
    EXPECT_EQ(verifyFirstLevel("myset").rfind("01_first_roll.json finished after ", 0), 0u);

    // The set's record is its own, beside the shipped level of the same file name.
    writeFile(dir.path() / "records.json",
              "{\"01_first_roll.json\": 99, \"myset/01_first_roll.json\": 5}");
    SetPaths::use("myset", SetStore::find("myset"));
    EXPECT_EQ(SetPaths::recordKey("01_first_roll.json"), "myset/01_first_roll.json");
    {
        // The block lets go of the loader and the level before the shipped levels are put back and
        // the models cleared.
        LevelLoader loader(nullptr, std::make_shared<Player>());
        loader.setConsole(ConsoleSink::unwatched());
        const std::shared_ptr<Level> level = loader.loadLevel(0, std::make_shared<Player>());
        ASSERT_TRUE(level);
        EXPECT_EQ(level->mFile, "01_first_roll.json");
        EXPECT_EQ(level->mRecordTime, 5.0f);
    }
    SetPaths::use("", "");
    ModelLoader::clear();

    // The same name again is refused without --force, and the first set still plays.
    setfixture::writeArchive(dir.path() / "again.zip",
                             goodEntries(dir.path(), [](const fs::path& set) {
                                 // The second set differs from the first in its name only, so the
                                 // listed name tells which of the two is installed.
                                 setfixture::makeGoodSet(set, "Second Set");
                             }));
    problems.clear();
    EXPECT_FALSE(SetStore::install("again.zip", false, problems, installed));
    EXPECT_EQ(joined(problems), "myset: a set of that name is installed (--force replaces it)\n");
    EXPECT_EQ(SetStore::list().at(0).name, "Test Set");
    EXPECT_EQ(verifyFirstLevel("myset").rfind("01_first_roll.json finished after ", 0), 0u);
    EXPECT_EQ(joined(setfixture::contentsOf(dir.path() / "sets")).find(".install"),
              std::string::npos);

    problems.clear();
    ASSERT_TRUE(SetStore::install("again.zip", true, problems, installed)) << joined(problems);
    EXPECT_EQ(SetStore::list().at(0).name, "Second Set");
    std::string problem;
    // Removing goes by the folder's name, myset, and not by the name in set.json, which is Second
    // Set by now.
    EXPECT_TRUE(SetStore::remove("myset", problem)) << problem;
    EXPECT_TRUE(SetStore::list().empty());
    EXPECT_FALSE(SetStore::remove("myset", problem));
    EXPECT_EQ(problem, "myset: no such set in sets/");
    EXPECT_EQ(joined(setfixture::contentsOf(dir.path() / "sets")), "");
}

TEST(SetInstall, AnInstalledGameKeepsItsSetsInThePlayersDataFolder) {
    TempWorkdir dir;
    setfixture::useShippedAssets();
    const InstalledLayout layout(dir.path());
    GamePaths::Environment environment = layout.environment();
    // Set before layout.install takes the environment, so that the sets folder lies below it
    // rather than in the working folder.
    environment.dataHome = (dir.path() / "xdg").string();
    layout.install(environment);
    const std::string folder = (dir.path() / "xdg/pebblerun/sets/").string();
    EXPECT_EQ(SetStore::folder(), folder);

    setfixture::writeArchive(dir.path() / "myset.zip", goodEntries(dir.path()));
    std::vector<std::string> problems;
    std::string installed;
    ASSERT_TRUE(SetStore::install((dir.path() / "myset.zip").string(), false, problems, installed))
        << joined(problems);
    EXPECT_EQ(installed, folder + "myset");
    // Masking with all compares the permission bits alone: owner_all is 0700, so the group and
    // others must have no access.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the sets folder is the player's own";
    EXPECT_EQ(SetStore::find("myset"), folder + "myset");
    EXPECT_EQ(verifyFirstLevel("myset").rfind("01_first_roll.json finished after ", 0), 0u);
    EXPECT_EQ(joined(setfixture::contentsOf(dir.path() / "play")), "")
        << "nothing is written to the working folder";
}
