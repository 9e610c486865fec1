/*
 * Adds a new level to a set, making the set's folder and its own files where they are absent.
 * `make` first checks the names, the folder and the index, and works out the new index text in
 * memory; only then does it write into the set, taking back what it wrote if a later write fails.
 * The index is edited as text at offsets reported by the JSON parser, so its comments and layout
 * survive. It is written last, so that it does not name the new level before the level's file
 * exists.
 */
#include "sets/LevelMaker.h"

#include "base/AtomicFile.h"
#include "base/RegularFile.h"
#include "config/GamePaths.h"
#include "config/SetPaths.h"
#include "sets/SetStore.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kJson[] = ".json";

// The size test comes first because the subtraction would wrap around for a text shorter than
// `end`.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What is at `path` itself, without following a link: 0 for nothing, else its mode.
mode_t modeAt(const std::string& path) {
    // `lstat` reports a link itself, so even a link to nothing counts as something there.
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// The entries of levels.json `text` (strings only); empty when it is not an array.
bool parseIndex(const std::string& text, Json::Value& root, std::size_t& base) {
    // The parser starts after a byte order mark and counts its offsets from there; `base` lets
    // `appendEntry` turn them back into positions in `text`.
    base = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data() + base, text.data() + text.size(), &root, &errors) &&
               root.isArray();
    } catch (const std::exception&) {
        return false; // nesting beyond the reader's limit
    }
}

// An index that cannot be read or parsed gives an empty set, the same as one without entries.
std::set<std::string> listed(const std::string& indexPath) {
    std::set<std::string> names;
    std::string text;
    Json::Value root;
    std::size_t base = 0;
    if (RegularFile::read(indexPath, text) == RegularFile::Status::Ok &&
        parseIndex(text, root, base)) {
        for (const Json::Value& entry : root) {
            if (entry.isString()) {
                names.insert(entry.asString());
            }
        }
    }
    return names;
}

// "level_01.json" is shown as "Level 01".
std::string titleOf(const std::string& file) {
    // `sizeof kJson` counts the closing zero, so 5 characters are cut: "level_01.json" has 13 and
    // leaves "level_01". The name must already end in ".json".
    std::string title = file.substr(0, file.size() - (sizeof kJson - 1));
    for (char& c : title) {
        if (c == '_') {
            c = ' ';
        }
    }
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') {
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    }
    return title;
}

// The result brings its own quotation marks, so the templates put none around it.
std::string quoted(const std::string& text) {
    return Json::valueToQuotedString(text.c_str());
}

std::string setText(const std::string& set) {
    return "// A level set made in the game. --check wants every text filled in.\n"
           "{\n"
           "    \"name\": " +
           quoted(set) +
           ",\n"
           "    \"author\": \"Unknown\",\n"
           "    \"description\": \"Levels made in the game's editor.\",\n"
           "    \"version\": \"1\"\n"
           "}\n";
}

// The brackets have to be there even without entries: `appendEntry` places the first one between
// them.
const char kIndexText[] = "// The play order: each entry is a level file in this folder.\n[]\n";
const char kTiersText[] =
    "// The tiers of the levels in levels.json and each level's par and gold time in seconds,\n"
    "// as {\"name\": \"Easy\", \"levels\": {\"level_01.json\": {\"par\": 14, \"gold\": 10}}}.\n"
    "// A level missing here has no times and is listed under \"Other\".\n"
    "{\"tiers\": []}\n";

} // namespace

std::string LevelMaker::printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            c = '?';
        }
    }
    return shown;
}

// Meant for a `Made` that `make` filled with success; after a failure its folder and file are
// empty.
std::string LevelMaker::describe(const Made& made) {
    return "New level " + made.folder + "/" + made.file +
           ": a start platform with the marble's spawn and a goal 10 m ahead, level " +
           std::to_string(made.entry) + " of the set's levels.json";
}

bool LevelMaker::isLevelName(const std::string& file) {
    // The size test refuses a bare ".json", which would leave `titleOf` nothing to show.
    if (!endsWith(file, kJson) || file.size() == sizeof kJson - 1 || !SetPaths::isSetName(file)) {
        return false;
    }
    // These names belong to the set's own files in the same folder, which a level would collide
    // with.
    return file != "levels.json" && file != "tiers.json" && file != "set.json";
}

// The title also stands unquoted in the leading `//` line, so it must hold no line break. The 10 m
// are the way from the spawn at z 5 to the goal at z -5; moving either one makes this text and
// `describe` wrong.
std::string LevelMaker::templateText(const std::string& title) {
    return "// " + title +
           ": a start platform with the marble's spawn, and the goal 10 m ahead. Forward is -z:\n"
           "// the marble starts looking along it.\n"
           "{\n"
           "    \"world\": {\"name\": " +
           quoted(title) +
           "},\n"
           "    \"player\": {\"spawn\": [0, 1, 5], \"yaw\": 0},\n"
           "    \"camera\": {\"pitch\": 15},\n"
           "    \"objects\": [\n"
           "        {\"name\": \"start\", \"model\": \"platform_20x20.obj\", \"position\": [0, "
           "-0.5, 0],\n"
           "         \"collision\": \"box\"},\n"
           "        {\"name\": \"goal\", \"model\": \"goal.obj\", \"position\": [0, 0.1, -5], "
           "\"win\": true,\n"
           "         \"collision\": \"box\"}\n"
           "    ]\n"
           "}\n";
}

// Leaves `text` untouched when it returns false. It does not look for duplicates; `make` does that
// before calling.
bool LevelMaker::appendEntry(std::string& text, const std::string& entry) {
    Json::Value root;
    std::size_t base = 0;
    if (!parseIndex(text, root, base)) {
        return false;
    }
    const std::string value = quoted(entry);
    if (root.empty()) {
        // Just inside the closing bracket, after what stands between the brackets: spaces and
        // comments.
        std::size_t at = base + static_cast<std::size_t>(root.getOffsetStart()) + 1;
        // Comments are stepped over whole, since a ']' inside one would otherwise pass for the end
        // of the array.
        while (at < text.size() && text[at] != ']') {
            if (text.compare(at, 2, "//") == 0) {
                at = text.find('\n', at);
            } else if (text.compare(at, 2, "/*") == 0) {
                at = text.find("*/", at + 2);
                at = at == std::string::npos ? at : at + 2;
            } else if (std::isspace(static_cast<unsigned char>(text[at])) != 0) {
                ++at;
            } else {
                // Something other than space or a comment stands in the array although the parser
                // found no entries, so no place is certain.
                return false;
            }
            // A comment that never ends leaves no closing bracket to find.
            if (at == std::string::npos) {
                return false;
            }
        }
        if (at >= text.size()) {
            return false;
        }
        text.insert(at, value);
        return true;
    }
    const Json::Value& last = root[root.size() - 1];
    // The limit is one past the entry's last character: in `["a.json"]` the entry spans 1 to 9,
    // and inserting at 9 gives `["a.json", "b.json"]`.
    const std::size_t end = base + static_cast<std::size_t>(last.getOffsetLimit());
    const std::size_t start = base + static_cast<std::size_t>(last.getOffsetStart());
    const std::size_t lineStart = text.rfind('\n', start);
    const std::size_t open = base + static_cast<std::size_t>(root.getOffsetStart());
    std::string separator = ", ";
    // A list of a line per entry gets the new one on a line of its own, indented as the last.
    if (lineStart != std::string::npos && lineStart > open) {
        std::size_t indent = lineStart + 1;
        while (indent < start && (text[indent] == ' ' || text[indent] == '\t')) {
            ++indent;
        }
        separator = ",\n" + text.substr(lineStart + 1, indent - lineStart - 1);
    }
    text.insert(end, separator + value);
    return true;
}

// Looks at both the index and the disk: with level_01.json only listed and level_02.json only on
// disk, the answer is level_03.json. Empty when all numbers up to 999 are taken.
std::string LevelMaker::nextFreeName(const std::string& folder) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::set<std::string> names = listed(base + "levels.json");
    for (int i = 1; i < 1000; ++i) {
        char name[32];
        // Two digits are the least width, not the most: 9 gives level_09.json and 100 gives
        // level_100.json.
        std::snprintf(name, sizeof name, "level_%02d.json", i);
        if (names.count(name) == 0 && modeAt(base + name) == 0) {
            return name;
        }
    }
    return {};
}

// `made` is complete only when this returns true, and `problem` is set only when it returns false.
// `name` may come without ".json".
bool LevelMaker::make(const std::string& set, std::string name, Made& made, std::string& problem) {
    made = Made{};
    if (!SetPaths::isSetName(set)) {
        problem = "Sets: Not a set's name: " + printable(set) +
                  " (1 to 64 letters, digits, '-', '_' and '.', not beginning with '.')";
        return false;
    }
    if (!endsWith(name, kJson)) {
        name += kJson;
    }
    if (!isLevelName(name)) {
        problem = "Sets: Not a level's file name: " + printable(name) +
                  " (letters, digits, '-', '_' and '.', not beginning with '.', and none of "
                  "set.json, levels.json and tiers.json)";
        return false;
    }
    const std::string sets = SetStore::folder();
    if (sets.empty() || !SetStore::makeFolder(sets)) {
        problem = "Sets: No folder for sets: " + sets;
        return false;
    }
    // The two are joined as they stand, so the sets folder has to end in '/'.
    const std::string folder = sets + set;
    const mode_t mode = modeAt(folder);
    if (mode != 0 && !S_ISDIR(mode)) {
        problem = "Sets: " + folder + " is not a folder (a link or a file)";
        return false;
    }
    const std::string level = folder + "/" + name;
    // An existing level is refused, whatever it is, so making one does not replace it.
    if (modeAt(level) != 0) {
        problem = "Sets: The level exists: " + level;
        return false;
    }
    // The set's own files, where it lacks them; a file of the name that is no regular file
    // (a link, a folder) is not written over.
    const std::string index = folder + "/levels.json";
    for (const char* file : {"levels.json", "set.json", "tiers.json"}) {
        const mode_t own = modeAt(folder + "/" + file);
        if (own != 0 && !S_ISREG(own)) {
            problem =
                "Sets: " + folder + "/" + file + " is not a file of its own (a link or a folder)";
            return false;
        }
    }
    // Stands in for an index that does not exist yet, so both cases go through the same parsing
    // and appending.
    std::string indexText = kIndexText;
    if (modeAt(index) != 0) {
        int error = 0;
        const RegularFile::Status status = RegularFile::read(index, indexText, &error);
        if (status != RegularFile::Status::Ok) {
            problem = "Sets: " + index + " " + RegularFile::describe(status, error);
            return false;
        }
    }
    Json::Value entries;
    std::size_t base = 0;
    if (!parseIndex(indexText, entries, base)) {
        problem = "Sets: " + index + " is not a JSON array of level files; nothing was made";
        return false;
    }
    bool listedAlready = false;
    for (const Json::Value& entry : entries) {
        listedAlready = listedAlready || (entry.isString() && entry.asString() == name);
    }
    // Counted from 1: a new entry after two others is level 3.
    made.entry = entries.size() + 1;
    // The index can name a level whose file is absent. It keeps its place: for the second of three
    // entries the number is 2, and nothing is appended.
    if (listedAlready) {
        made.entry = 0;
        for (const Json::Value& entry : entries) {
            ++made.entry;
            if (entry.isString() && entry.asString() == name) {
                break;
            }
        }
    } else if (!appendEntry(indexText, name)) {
        problem = "Sets: " + index + " cannot take another entry; nothing was made";
        return false;
    }

    if (mode == 0) {
        // An installed game makes the folder for its owner alone; otherwise others may read it
        // too. The process's umask can narrow both.
        if (mkdir(folder.c_str(), GamePaths::current().installed() ? 0700 : 0755) != 0 &&
            errno != EEXIST) {
            problem = "Sets: Could not make the folder " + folder;
            return false;
        }
        made.newSet = true;
    }
    // Each file written whole or not at all; a link planted meanwhile is replaced, never
    // followed.
    const auto write = [](const std::string& path, const std::string& text) {
        return AtomicFile::write(path, text, nullptr, AtomicFile::Links::Replace) ==
               AtomicFile::Result::Ok;
    };
    std::vector<std::string> written;
    // The files go first, because `rmdir` removes only an empty folder. A folder that was there
    // before stays.
    const auto undo = [&written, &made, &folder]() {
        for (const std::string& path : written) {
            unlink(path.c_str());
        }
        if (made.newSet) {
            rmdir(folder.c_str());
        }
    };
    for (const auto& [file, text] : {std::pair<std::string, std::string>{"set.json", setText(set)},
                                     {"tiers.json", kTiersText}}) {
        const std::string path = folder + "/" + file;
        // A file already there is kept as it is and stays out of `written`, so `undo` cannot
        // delete it.
        if (modeAt(path) == 0) {
            if (!write(path, text)) {
                undo();
                problem = "Sets: Could not write " + path;
                return false;
            }
            written.push_back(path);
        }
    }
    if (!write(level, templateText(titleOf(name)))) {
        undo();
        problem = "Sets: Could not write " + level;
        return false;
    }
    written.push_back(level);
    // An index that already lists the level is unchanged and needs no writing. It is not added to
    // `written`, as no step after it can fail.
    if (!listedAlready || modeAt(index) == 0) {
        if (!write(index, indexText)) {
            undo();
            problem = "Sets: Could not write " + index;
            return false;
        }
    }
    made.folder = folder;
    made.file = name;
    return true;
}
