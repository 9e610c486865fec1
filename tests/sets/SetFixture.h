#pragma once

// Level sets for the tests: a good one made from a shipped level and its reference run, and
// archives written entry by entry, hostile ones included.
#include "config/Config.h"
#include "game/Replay.h"
#include "support/FixtureFiles.h"
#include "support/TempWorkdir.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace setfixture {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The shipped models and textures are the source tree's, wherever the test runs.
inline void useShippedAssets() {
    Config::paths.resource = (sourceDir() / "res").string() + "/";
}

// A set of one level, the shipped first level with its reference run, in `folder`.
inline void makeGoodSet(const fs::path& folder, const std::string& name = "Test Set") {
    using fixturefiles::writeFile;
    const fs::path levels = sourceDir() / "res" / "levels";
    writeFile(folder / "set.json", "{\"name\": \"" + name +
                                       "\", \"author\": \"Tester\", \"description\": \"One "
                                       "level.\", \"version\": \"1.0\"}");
    writeFile(folder / "levels.json", "[\"01_first_roll.json\"]");
    writeFile(folder / "tiers.json",
              "{\"tiers\": [{\"name\": \"Mine\", \"levels\": {\"01_first_roll.json\": 8}}]}");
    writeFile(folder / "01_first_roll.json", readFile(levels / "01_first_roll.json"));
    writeFile(folder / "replays" / "01_first_roll.replay",
              readFile(levels / "replays" / "01_first_roll.replay"));
}

// A reference run of the good set's level that stops long before the goal.
inline std::string unfinishedRun() {
    Replay good;
    good.read((sourceDir() / "res/levels/replays/01_first_roll.replay").string());
    Replay cut;
    cut.mLevel = good.mLevel;
    cut.mLevelHash = good.mLevelHash;
    cut.mSettings = good.mSettings;
    cut.mFinished = true;
    cut.mFinishTime = good.mFinishTime;
    for (int i = 0; i < 30; ++i) {
        cut.addStep({});
    }
    return cut.encode();
}

struct Entry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo };
    std::string name;
    Kind kind = File;
    std::string content; // a file's data, a link's target
};

// The entries of folder `folder`, named below `top`.
inline std::vector<Entry> entriesOf(const fs::path& folder, const std::string& top) {
    std::vector<Entry> entries{{top + "/", Entry::Folder, ""}};
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        paths.push_back(item.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::string name = top + "/" + path.lexically_relative(folder).generic_string();
        if (fs::is_directory(path)) {
            entries.push_back({name + "/", Entry::Folder, ""});
        } else {
            entries.push_back({name, Entry::File, readFile(path)});
        }
    }
    return entries;
}

// Writes `entries` as a .tar.gz, or a .zip when the name says so.
inline void writeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    if (path.extension() == ".zip") {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            break;
        case Entry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::File && !e.content.empty()) {
            archive_write_data(a, e.content.data(), e.content.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Every file and folder below `folder`, as relative names.
inline std::vector<std::string> contentsOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().lexically_relative(folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace setfixture
