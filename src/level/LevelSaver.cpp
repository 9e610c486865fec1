#include "level/LevelSaver.h"

#include "base/AtomicFile.h"
#include "base/JsonFile.h"
#include "core/Log.h"
#include "game/Level.h"
#include "level/JsonSourceEdit.h"
#include "level/LevelEdits.h"
#include "scene/GameObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

// The changes of one file.
struct LevelSaver::FileChanges {
    std::string file;
    std::vector<ObjectSource*> sources; // the changed objects read from it
    std::vector<ObjectSource*> removed; // the objects read from it that were taken out
    std::string path;                   // where it really lives (links followed)
    std::string current;                // its text on disk now
    std::string result;                 // its text with the changes
    bool added = false;                 // the level's added objects go into it
    std::size_t entries = 0;            // entries of its "objects" array once written
    std::size_t addedCount = 0;
    std::vector<unsigned> dropped; // entries taken out of its array as a whole
};

namespace {

// A file the process may not write, or one without any write permission bit: a superuser may
// write anything, yet such a file was meant to stay as it is.
bool readOnly(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::perms permissions = fs::status(path, error).permissions();
    const fs::perms writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return access(path.c_str(), W_OK) != 0 ||
           (!error && (permissions & writable) == fs::perms::none);
}

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Which components kept the value their entry gave; their text in the file can stay.
std::array<bool, 3> same(const glm::vec3& now, const glm::vec3& loaded) {
    return {now.x == loaded.x, now.y == loaded.y, now.z == loaded.z};
}

std::string objectsText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " object" : " objects");
}

// The shortest fixed-point text of `value` (up to 9 decimals) that `accepts` takes; otherwise
// (a value too small for that) the fewest significant digits that it takes, nine at most.
template <typename Accept> std::string shortestText(double value, Accept accepts) {
    char text[512];
    for (int decimals = 0; decimals <= 9; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (accepts(static_cast<float>(std::strtod(text, nullptr)))) {
            // "-0" reads back as 0 as well; the sign would only puzzle a reader of the file.
            return std::string(text) == "-0" ? "0" : text;
        }
    }
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (accepts(static_cast<float>(std::strtod(text, nullptr)))) {
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

std::string LevelSaver::numberText(float value) {
    return shortestText(value, [value](float read) { return read == value; });
}

std::string LevelSaver::degreesText(float radians) {
    // The reader's own conversion decides, so that loading the text gives these very radians.
    GameObject probe;
    const double degrees = static_cast<double>(radians) / 0.017453292;
    return shortestText(degrees, [&probe, radians](float read) {
        probe.setRotationDegrees(read, 0.0f, 0.0f);
        return probe.getLocalRotation().x == radians;
    });
}

std::string LevelSaver::entryText(GameObject& object, const LevelEdits::Members& members) {
    std::vector<std::string> written;
    const ObjectFlags flags = ObjectFlags::of(object);
    std::vector<std::string> own;
    if (flags.collectible) {
        own.push_back("\"collectible\": true");
    }
    if (flags.win) {
        own.push_back("\"win\": true");
    }
    if (flags.checkpoint) {
        own.push_back("\"checkpoint\": true");
    }
    if (flags.powerUp != ObjectRole::PowerUp::None) {
        own.push_back(std::string("\"powerup\": \"") + ObjectRole::powerUpKey(flags.powerUp) +
                      "\"");
    }
    const glm::vec3& p = object.getLocalPosition();
    const glm::vec3& r = object.getLocalRotation();
    const glm::vec3& s = object.getLocalScale();
    own.push_back("\"position\": [" + numberText(p.x) + ", " + numberText(p.y) + ", " +
                  numberText(p.z) + "]");
    if (r != glm::vec3(0.0f)) {
        own.push_back("\"rotation\": [" + degreesText(r.x) + ", " + degreesText(r.y) + ", " +
                      degreesText(r.z) + "]");
    }
    if (s != glm::vec3(1.0f)) {
        own.push_back("\"scale\": [" + numberText(s.x) + ", " + numberText(s.y) + ", " +
                      numberText(s.z) + "]");
    }
    // The name and model lead, as authors write them; the object's own values follow them.
    std::size_t lead = 0;
    while (lead < members.size() &&
           (members[lead].first == "name" || members[lead].first == "model")) {
        ++lead;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i == lead) {
            written.insert(written.end(), own.begin(), own.end());
        }
        written.push_back("\"" + members[i].first + "\": " + members[i].second);
    }
    if (lead == members.size()) {
        written.insert(written.end(), own.begin(), own.end());
    }
    std::string text = "{";
    for (const std::string& member : written) {
        text += (text.size() == 1 ? "" : ", ") + member;
    }
    return text + "}";
}

bool LevelSaver::writeChanges(JsonSourceEdit& edit, const ObjectSource& source) {
    const std::shared_ptr<GameObject> object = source.object.lock();
    const glm::vec3& p = object->getLocalPosition();
    const glm::vec3& r = object->getLocalRotation();
    const glm::vec3& s = object->getLocalScale();
    if (!((p == source.position ||
           edit.setVector(source.entry, "position",
                          {numberText(p.x), numberText(p.y), numberText(p.z)},
                          same(p, source.position))) &&
          (r == source.rotation ||
           edit.setVector(source.entry, "rotation",
                          {degreesText(r.x), degreesText(r.y), degreesText(r.z)},
                          same(r, source.rotation))) &&
          (s == source.scale || edit.setVector(source.entry, "scale",
                                               {numberText(s.x), numberText(s.y), numberText(s.z)},
                                               same(s, source.scale))))) {
        return false;
    }
    // A flag that changed is written where the entry has it, and added only when it is set: an
    // absent flag reads as off, and an empty power-up as none.
    const ObjectFlags now = ObjectFlags::of(*object);
    const auto flag = [&](const char* key, bool was, bool is) {
        if (was != is && (is || edit.hasMember(source.entry, key))) {
            edit.setValue(source.entry, key, is ? "true" : "false");
        }
    };
    flag("collectible", source.flags.collectible, now.collectible);
    flag("win", source.flags.win, now.win);
    flag("checkpoint", source.flags.checkpoint, now.checkpoint);
    if (now.powerUp != source.flags.powerUp &&
        (now.powerUp != ObjectRole::PowerUp::None || edit.hasMember(source.entry, "powerup"))) {
        edit.setValue(source.entry, "powerup",
                      std::string("\"") + ObjectRole::powerUpKey(now.powerUp) + "\"");
    }
    return true;
}

void LevelSaver::committed(Level& level, FileChanges& changes,
                           std::vector<const ObjectSource*>& gone,
                           std::vector<ObjectSource>& fresh) {
    for (ObjectSource* source : changes.sources) {
        const std::shared_ptr<GameObject> object = source->object.lock();
        source->position = object->getLocalPosition();
        source->rotation = object->getLocalRotation();
        source->scale = object->getLocalScale();
        source->flags = ObjectFlags::of(*object);
    }
    for (const ObjectSource* source : changes.removed) {
        gone.push_back(source);
    }
    // The entries after one taken out moved up.
    for (ObjectSource& source : level.mSources) {
        if (source.file != changes.file || source.removed) {
            continue;
        }
        const unsigned before = static_cast<unsigned>(
            std::count_if(changes.dropped.begin(), changes.dropped.end(),
                          [&source](unsigned dropped) { return dropped < source.entry; }));
        source.entry -= before;
    }
    if (changes.added) {
        // The added objects are entries of the file now, at its end.
        unsigned entry = static_cast<unsigned>(changes.entries - level.mAdded.size());
        for (const AddedEntry& added : level.mAdded) {
            GameObject& object = *added.object;
            fresh.push_back({added.object, changes.file, entry++, object.getLocalPosition(),
                             object.getLocalRotation(), object.getLocalScale(),
                             ObjectFlags::of(object), false});
        }
        level.mAdded.clear();
    }
}

bool LevelSaver::save(Level& level) {
    if (level.mSourceTexts.empty()) {
        Log::error("Editor: The default level has no file to save to; nothing saved");
        return false;
    }

    // The changed and removed objects, grouped by file in reading order; the added ones go into
    // the level file.
    std::vector<FileChanges> files;
    auto changesOf = [&files](const std::string& file) -> FileChanges& {
        auto found = files.begin();
        while (found != files.end() && found->file != file) {
            ++found;
        }
        if (found == files.end()) {
            found = files.insert(files.end(), FileChanges{});
            found->file = file;
        }
        return *found;
    };
    auto writable = [](GameObject& object) {
        if (finite(object.getLocalPosition()) && finite(object.getLocalRotation()) &&
            finite(object.getLocalScale())) {
            return true;
        }
        Log::error("Editor: " + (object.mName.empty() ? "An object" : object.mName) +
                   " has a transform that cannot be written; nothing saved");
        return false;
    };
    for (ObjectSource& source : level.mSources) {
        if (source.removed) {
            changesOf(source.file).removed.push_back(&source);
            continue;
        }
        const std::shared_ptr<GameObject> object = source.object.lock();
        if (!object ||
            (object->getLocalPosition() == source.position &&
             object->getLocalRotation() == source.rotation &&
             object->getLocalScale() == source.scale && ObjectFlags::of(*object) == source.flags)) {
            continue;
        }
        if (!writable(*object)) {
            return false;
        }
        changesOf(source.file).sources.push_back(&source);
    }
    if (!level.mAdded.empty()) {
        for (const AddedEntry& added : level.mAdded) {
            if (!writable(*added.object)) {
                return false;
            }
        }
        if (level.mLevelPath.empty()) {
            Log::error("Editor: The level has no file to add objects to; nothing saved");
            return false;
        }
        changesOf(level.mLevelPath).added = true;
    }
    if (files.empty()) {
        Log::message("Editor: Nothing to save; no object was moved, turned or scaled");
        return false;
    }

    // Every file is checked before any is written, so a save happens whole or not at all.
    for (FileChanges& changes : files) {
        // Links are written through: the file they name is the one replaced and backed up.
        changes.path = AtomicFile::resolve(changes.file);
        if (changes.path.empty() || !JsonFile::read(changes.path, changes.current)) {
            Log::error("Editor: The file is gone: " + changes.file + "; nothing saved");
            return false;
        }
        if (readOnly(changes.path)) {
            Log::error("Editor: The file is read-only: " + changes.file + "; nothing saved");
            return false;
        }
        const auto loaded = level.mSourceTexts.find(changes.file);
        if (loaded == level.mSourceTexts.end() || loaded->second != changes.current) {
            Log::error("Editor: The file was changed since the level was loaded: " + changes.file +
                       "; nothing saved (load the level again to edit the new version)");
            return false;
        }
        JsonSourceEdit edit(changes.current);
        bool written = true;
        unsigned missing = 0;
        for (const ObjectSource* source : changes.sources) {
            if (!writeChanges(edit, *source)) {
                written = false;
                missing = source->entry;
                break;
            }
        }
        for (const ObjectSource* source : changes.removed) {
            if (!written) {
                break;
            }
            if (!edit.hasMember(source->entry, "object")) {
                changes.dropped.push_back(source->entry);
            }
            if (!edit.removeEntry(source->entry)) {
                written = false;
                missing = source->entry;
            }
        }
        if (!written) {
            Log::error("Editor: Object entry " + std::to_string(missing) +
                       " is missing in: " + changes.file + "; nothing saved");
            return false;
        }
        if (changes.added) {
            if (!edit.valid()) {
                Log::error("Editor: No objects array to add to in: " + changes.file +
                           "; nothing saved");
                return false;
            }
            for (const AddedEntry& added : level.mAdded) {
                edit.appendEntry(entryText(*added.object, added.members));
            }
            changes.addedCount = level.mAdded.size();
        }
        changes.result = edit.result();
        changes.entries = edit.valid() ? edit.entryCount() : 0;
    }

    std::string summary;
    // Records of removed entries go, and the added objects get theirs, once every file is done:
    // the changes point into the records.
    std::vector<const ObjectSource*> gone;
    std::vector<ObjectSource> fresh;
    for (FileChanges& changes : files) {
        const std::string backup = changes.path + ".bak";
        // The backup is the game's own file: a link found at its name is replaced, not followed.
        if (AtomicFile::write(backup, changes.current, nullptr, AtomicFile::Links::Replace) !=
            AtomicFile::Result::Ok) {
            Log::error("Editor: Could not write the backup " + backup + "; " + changes.file +
                       " is unchanged");
            continue;
        }
        if (AtomicFile::write(changes.path, changes.result, mBeforeCommit) !=
            AtomicFile::Result::Ok) {
            Log::error("Editor: Could not write " + changes.file + "; the file is unchanged");
            continue;
        }
        // What is on disk now is what later saves compare with and start from.
        level.mSourceTexts[changes.file] = changes.result;
        committed(level, changes, gone, fresh);
        const std::size_t count = changes.sources.size() + changes.removed.size() +
                                  (changes.added ? changes.addedCount : 0);
        summary += (summary.empty() ? "" : ", ") + objectsText(count) + " to " + changes.file;
    }
    // Each record is looked at in its place, before anything moved into it.
    level.mSources.erase(std::remove_if(level.mSources.begin(), level.mSources.end(),
                                        [&gone](const ObjectSource& source) {
                                            return std::find(gone.begin(), gone.end(), &source) !=
                                                   gone.end();
                                        }),
                         level.mSources.end());
    level.mSources.insert(level.mSources.end(), fresh.begin(), fresh.end());
    if (summary.empty()) {
        return false;
    }
    Log::message("Editor: Saved " + summary + " (the previous versions are kept as .bak)");
    return true;
}
