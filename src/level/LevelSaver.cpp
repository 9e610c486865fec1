#include "level/LevelSaver.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"
#include "core/Log.h"
#include "game/Level.h"
#include "level/JsonSourceEdit.h"
#include "scene/GameObject.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

// The changes of one file.
struct FileChanges {
    std::string file;
    std::vector<ObjectSource*> sources; // the changed objects read from it
    std::string path;                   // where it really lives (links followed)
    std::string current;                // its text on disk now
    std::string result;                 // its text with the changes
};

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
// the value with nine significant digits.
template <typename Accept> std::string shortestText(double value, Accept accepts) {
    char text[512];
    for (int decimals = 0; decimals <= 9; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (accepts(static_cast<float>(std::strtod(text, nullptr)))) {
            // "-0" reads back as 0 as well; the sign would only puzzle a reader of the file.
            return std::string(text) == "-0" ? "0" : text;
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

bool LevelSaver::save(Level& level) {
    if (level.mSourceTexts.empty()) {
        Log::error("Editor: The default level has no file to save to; nothing saved");
        return false;
    }

    // The changed objects, grouped by file in reading order.
    std::vector<FileChanges> files;
    for (ObjectSource& source : level.mSources) {
        const std::shared_ptr<GameObject> object = source.object.lock();
        if (!object || (object->getLocalPosition() == source.position &&
                        object->getLocalRotation() == source.rotation &&
                        object->getLocalScale() == source.scale)) {
            continue;
        }
        if (!finite(object->getLocalPosition()) || !finite(object->getLocalRotation()) ||
            !finite(object->getLocalScale())) {
            Log::error("Editor: " + (object->mName.empty() ? "An object" : object->mName) +
                       " has a transform that cannot be written; nothing saved");
            return false;
        }
        auto file = files.begin();
        while (file != files.end() && file->file != source.file) {
            ++file;
        }
        if (file == files.end()) {
            file = files.insert(files.end(), FileChanges{source.file, {}, {}, {}, {}});
        }
        file->sources.push_back(&source);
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
        for (const ObjectSource* source : changes.sources) {
            const std::shared_ptr<GameObject> object = source->object.lock();
            const glm::vec3& p = object->getLocalPosition();
            const glm::vec3& r = object->getLocalRotation();
            const glm::vec3& s = object->getLocalScale();
            const bool written =
                (p == source->position ||
                 edit.setVector(source->entry, "position",
                                {numberText(p.x), numberText(p.y), numberText(p.z)},
                                same(p, source->position))) &&
                (r == source->rotation ||
                 edit.setVector(source->entry, "rotation",
                                {degreesText(r.x), degreesText(r.y), degreesText(r.z)},
                                same(r, source->rotation))) &&
                (s == source->scale ||
                 edit.setVector(source->entry, "scale",
                                {numberText(s.x), numberText(s.y), numberText(s.z)},
                                same(s, source->scale)));
            if (!written) {
                Log::error("Editor: Object entry " + std::to_string(source->entry) +
                           " is missing in: " + changes.file + "; nothing saved");
                return false;
            }
        }
        changes.result = edit.result();
    }

    std::string summary;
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
        for (ObjectSource* source : changes.sources) {
            const std::shared_ptr<GameObject> object = source->object.lock();
            source->position = object->getLocalPosition();
            source->rotation = object->getLocalRotation();
            source->scale = object->getLocalScale();
        }
        summary += (summary.empty() ? "" : ", ") + objectsText(changes.sources.size()) + " to " +
                   changes.file;
    }
    if (summary.empty()) {
        return false;
    }
    Log::message("Editor: Saved " + summary + " (the previous versions are kept as .bak)");
    return true;
}
