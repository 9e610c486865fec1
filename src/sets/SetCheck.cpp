/*
 * Checks a level set by using it as the game does, and collects the faults as lines of text
 * instead of stopping at the first. `check` puts the set in force and a Checker works through it:
 * the files on disk, the description and the index, then levels, models, images and reference
 * runs. The index's list of levels drives both the loading and the runs. The loading steps share
 * one console, whose messages are taken after each file so that they are reported under that
 * file's name.
 */
#include "sets/SetCheck.h"

#include "base/PrintableText.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Replay.h"
#include "gl/Image.h"
#include "level/JsonRead.h"
#include "level/LevelCatalog.h"
#include "level/LevelLoader.h"
#include "run/ReplayCheck.h"
#include "scene/ModelLoader.h"
#include "sets/CollectingConsole.h"

#include <FreeImage.h>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    // Lets "A.PNG" count as ".png". The character goes in as unsigned because tolower is undefined
    // for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool isModelFile(const fs::path& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".obj" || extension == ".off" || extension == ".stl" ||
           extension == ".gltf" || extension == ".glb";
}

bool isImageFile(const fs::path& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" ||
           extension == ".bmp" || extension == ".tga";
}

// The size of a regular file; 0 when it cannot be asked (reading it then says why).
std::uint64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The first line of a reader's report, enough to find the fault.
std::string firstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Puts the set in force back when the check ends.
class SetScope {
  public:
    // The old name and folder are copied in the initialisers, before `use` replaces them. The
    // models are cleared because the same name, such as "marble.obj", may stand for another file
    // in another set.
    SetScope(const std::string& name, const std::string& folder)
        : mName(SetPaths::name()), mFolder(SetPaths::folder()) {
        SetPaths::use(name, folder);
        ModelLoader::clear();
    }
    // Clears the models again, so that none from the checked set is served to the set put back.
    ~SetScope() {
        SetPaths::use(mName, mFolder);
        ModelLoader::clear();
    }
    // A copy would put the old set back twice, the first time perhaps while the check still runs.
    SetScope(const SetScope&) = delete;
    SetScope& operator=(const SetScope&) = delete;

  private:
    std::string mName;
    std::string mFolder;
};

// One check of one set. `mFolder` must end in a slash, since file names are appended to it
// directly, and the set must be in force already. `run` moves the result out, so a Checker serves
// once.
class Checker {
  public:
    Checker(std::string folder, bool shipped) : mFolder(std::move(folder)), mShipped(shipped) {}

    void problem(const std::string& file, const std::string& text) {
        // The set's own names are in the lines: each is one line, and plain text.
        mResult.problems.push_back(PrintableText::spelt(file + ": " + text));
    }

    std::string relative(const fs::path& path) const {
        return path.lexically_relative(mFolder).generic_string();
    }

    // Links out, devices, pipes, and the counts; every JSON file parses. False when the set is
    // too big to look at further.
    bool walk() {
        std::error_code error;
        std::uint32_t files = 0;
        std::uint64_t bytes = 0;
        fs::recursive_directory_iterator it(mFolder, fs::directory_options::none, error);
        if (error) {
            problem(mFolder, "cannot be read (" + error.message() + ")");
            return false;
        }
        for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (error) {
                problem(relative(it->path()), "cannot be read (" + error.message() + ")");
                return false;
            }
            const fs::path path = it->path();
            const std::string name = relative(path);
            const fs::file_status status = it->symlink_status(error);
            // Counts whatever the iterator meets, folders and links included, so a tree of empty
            // folders reaches the limit too.
            if (++files > SetCheck::kMaxFiles) {
                problem(mFolder, "more than " + std::to_string(SetCheck::kMaxFiles) + " files");
                return false;
            }
            // A link that stays inside the set is allowed but not looked at further: its target is
            // met under its own name. The iterator does not enter linked folders either.
            if (fs::is_symlink(status)) {
                if (!SetPaths::staysInside(mFolder, path.string())) {
                    problem(name, "a link out of the set");
                }
                continue;
            }
            if (fs::is_directory(status)) {
                continue;
            }
            if (!fs::is_regular_file(status)) {
                problem(name, "not a regular file or folder");
                continue;
            }
            // A file whose size cannot be asked adds 0 and does not stop the walk.
            bytes += sizeOf(path);
            if (bytes > SetCheck::kMaxBytes) {
                problem(mFolder,
                        "more than " + std::to_string(SetCheck::kMaxBytes >> 20) + " MiB of files");
                return false;
            }
            // Each JSON file is parsed here, whether or not a level uses it. `checkDescription`
            // and `readIndex` count on this and stay silent about a parse failure.
            if (lowerExtension(path) == ".json") {
                checkJson(path, name);
            }
        }
        return true;
    }

    void checkJson(const fs::path& path, const std::string& name) {
        Json::Value root;
        std::string errors;
        // The parsed value is dropped; only whether the file can be read matters here. What the
        // file means is for the later steps.
        switch (JsonRead::parseFile(path.string(), root, errors)) {
        case JsonRead::FileStatus::CannotOpen:
            problem(name, "cannot be opened");
            break;
        case JsonRead::FileStatus::ParseFailed:
            problem(name, "not valid JSON: " + firstLine(errors));
            break;
        case JsonRead::FileStatus::Ok:
            break;
        }
    }

    void checkDescription() {
        const std::string path = mFolder + "set.json";
        Json::Value root;
        std::string errors;
        const JsonRead::FileStatus status = JsonRead::parseFile(path, root, errors);
        if (status == JsonRead::FileStatus::CannotOpen) {
            problem("set.json", "missing (it gives the set's name, author, description and "
                                "version)");
            return;
        }
        if (status != JsonRead::FileStatus::Ok) {
            return; // reported with the other JSON files
        }
        // Checked before the members are looked up, as a list or a number has none.
        if (!root.isObject()) {
            problem("set.json", "not a JSON object");
            return;
        }
        // Each key is reported by itself, so one check names all that are missing. The value must
        // be text: "version": 2 is reported, "version": "2" is not.
        for (const char* key : {"name", "author", "description", "version"}) {
            const Json::Value& value = JsonRead::member(root, key);
            if (!value.isString() || value.asString().empty()) {
                problem("set.json", std::string("no \"") + key + "\" text");
            }
        }
    }

    // The level index's distinct entries; empty (with the problem) when it cannot be used.
    std::vector<std::string> readIndex() {
        std::vector<std::string> levels;
        std::unordered_set<std::string> seen;
        Json::Value root;
        std::string errors;
        const JsonRead::FileStatus status =
            JsonRead::parseFile(SetPaths::levelsFolder() + "levels.json", root, errors);
        if (status == JsonRead::FileStatus::CannotOpen) {
            problem("levels.json", "missing");
            return levels;
        }
        // The walk has already reported this file as not valid JSON.
        if (status != JsonRead::FileStatus::Ok) {
            return levels;
        }
        if (!root.isArray() || root.empty()) {
            problem("levels.json", "not a list of level files");
            return levels;
        }
        for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
            // As the game reads the index: a number or true/false stands for its text.
            const Json::Value& entry = root[i];
            // asString throws on a list or an object, so these become an empty name and are
            // reported below. A null entry gives empty text and ends there too.
            const std::string name =
                entry.isArray() || entry.isObject() ? std::string() : entry.asString();
            // The plain name rule is left out for the shipped set; an entry there need only give a
            // level file. A bad entry is skipped and the others are still checked. Entries are
            // numbered from 0 in the message.
            if (name.empty() || SetPaths::levelFile(name).empty() ||
                (!mShipped && !SetPaths::isPlainName(name))) {
                problem("levels.json",
                        "entry " + std::to_string(i) + " is not the name of a file inside the set");
                continue;
            }
            // A level named again is the same file: checked, and its run played, once.
            if (seen.insert(name).second) {
                levels.push_back(name);
            }
        }
        return levels;
    }

    void checkLevel(LevelLoader& loader, CollectingConsole& console, const std::string& entry) {
        ++mResult.levels;
        // Each level gets a new player, so nothing a level does to its player carries over to the
        // next one.
        std::shared_ptr<Level> level = loader.loadLevelFile(entry, std::make_shared<Player>());
        // Taken after each level, so that the messages stand under the level that caused them. A
        // level can load and still have problems.
        for (const std::string& error : console.take()) {
            problem(entry, error);
        }
        if (!level) {
            problem(entry, "does not load");
        }
    }

    void checkModels(CollectingConsole& console) {
        // The shipped set's models lie in the game's own models folder, any other set's in its
        // "models" folder. A set without that folder is no problem; it just has no models to
        // check.
        const std::string folder =
            mShipped ? resourcePath(Config::paths.models) : mFolder + "models/";
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            return;
        }
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path path = it->path();
            // Links are the walk's to report; a query that fails leaves the walk going.
            std::error_code ignored;
            if (it->is_symlink(ignored) || !it->is_regular_file(ignored) || !isModelFile(path)) {
                continue;
            }
            ++mResult.models;
            // The loader is given the name below the models folder, such as "rocks/a.obj", while
            // the message shows where the file lies.
            const std::string name = path.lexically_relative(folder).generic_string();
            const std::string shown = mShipped ? path.generic_string() : "models/" + name;
            // Asked before the import, so that a huge file is not read at all. It still counts as
            // a model in the summary.
            if (sizeOf(path) > SetCheck::kMaxFileBytes) {
                problem(shown,
                        "larger than " + std::to_string(SetCheck::kMaxFileBytes >> 20) + " MiB");
                continue;
            }
            // Goes through the loader the game uses, so a model that a level has already brought
            // in may come from its cache.
            const bool imported = ModelLoader::getModel(name, console) != nullptr;
            for (const std::string& text : console.take()) {
                problem(shown, text);
            }
            if (!imported) {
                problem(shown, "does not import");
            }
        }
    }

    void checkImage(const fs::path& path, const std::string& shown, CollectingConsole& console) {
        ++mResult.images;
        // The first of three steps, each cheaper than the next: the file's size, then the size in
        // the header, then the full decoding.
        if (sizeOf(path) > SetCheck::kMaxFileBytes) {
            problem(shown, "larger than " + std::to_string(SetCheck::kMaxFileBytes >> 20) + " MiB");
            return;
        }
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
        // The size is read from the header before any pixel: a small file may claim a huge
        // image, which only a format with a header of its own can tell beforehand.
        if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsNoPixels(format)) {
            problem(shown, "not an image the check can read (PNG, JPEG, BMP or TGA)");
            return;
        }
        // FIF_LOAD_NOPIXELS reads the header only, so memory for the claimed width and height is
        // not taken yet.
        FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
        if (header == nullptr) {
            problem(shown, "does not decode");
            return;
        }
        // Held in 64 bits so that the product below does not wrap: 65536 by 65536 would be 0 in 32
        // bits.
        const std::uint64_t width = FreeImage_GetWidth(header);
        const std::uint64_t height = FreeImage_GetHeight(header);
        // Only the two numbers are needed from here on; unloading now covers each return below.
        FreeImage_Unload(header);
        if (width == 0 || height == 0 || width > SetCheck::kMaxImageSide ||
            height > SetCheck::kMaxImageSide || width * height > SetCheck::kMaxImagePixels) {
            std::ostringstream out;
            out << "an image of " << width << " by " << height << " pixels (at most "
                << SetCheck::kMaxImageSide << " a side and " << (SetCheck::kMaxImagePixels >> 20)
                << " Mpixels)";
            problem(shown, out.str());
            return;
        }
        // Decodes the whole image with the game's own function, since a good header says nothing
        // about the pixels after it.
        const bool decoded = loadImage(path.string(), console) != nullptr;
        for (const std::string& text : console.take()) {
            problem(shown, text);
        }
        if (!decoded) {
            problem(shown, "does not decode");
        }
    }

    void checkImages(CollectingConsole& console) {
        // A set's images may lie anywhere in its folder, so all of it is searched; for the shipped
        // set it is the game's textures folder.
        const std::string folder = mShipped ? resourcePath(Config::paths.textures) : mFolder;
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            return;
        }
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code ignored;
            if (it->is_symlink(ignored) || !it->is_regular_file(ignored) ||
                !isImageFile(it->path())) {
                continue;
            }
            const std::string shown = mShipped ? it->path().generic_string() : relative(it->path());
            checkImage(it->path(), shown, console);
        }
    }

    void checkRun(const std::string& entry) {
        // The run of "level_01.json" is "replays/level_01.replay", and that of "a/b.json" is
        // "replays/a/b.replay".
        const std::string name =
            "replays/" + fs::path(entry).replace_extension(".replay").generic_string();
        Replay replay;
        const Replay::ReadResult read = replay.read(mFolder + name);
        if (read.status == Replay::Status::CannotOpen) {
            problem(entry, "no reference run " + name);
            return;
        }
        // Counts the runs found, those that then fail included; a level without a run adds a
        // problem but no run.
        ++mResult.runs;
        if (!read.ok()) {
            problem(name, "cannot be read: " + read.describe());
            return;
        }
        // Compared before the run is played: a replay copied from another level would otherwise be
        // judged on the wrong one.
        if (replay.mLevel != entry) {
            problem(name, "is a run of " + replay.mLevel + ", not of " + entry);
            return;
        }
        std::string verdict;
        // Plays the run again; `mFinishTime` is used below only once this has passed.
        if (!ReplayCheck::verify(replay, verdict)) {
            problem(name, verdict);
            return;
        }
        // Both medals must be within reach of a run that exists.
        const float par = LevelCatalog::parTime(entry);
        const float gold = LevelCatalog::goldTime(entry);
        // A time of 0 or less is not checked. At most one line comes out: with a par of 30 s and a
        // gold time of 20 s, a run of 35 s is reported for the par and one of 25 s for the gold
        // time.
        if (par > 0.0f && replay.mFinishTime > par) {
            std::ostringstream out;
            out << "finishes after " << replay.mFinishTime << " s, over the par of " << par << " s";
            problem(name, out.str());
        } else if (gold > 0.0f && replay.mFinishTime > gold) {
            std::ostringstream out;
            out << "finishes after " << replay.mFinishTime << " s, over the gold time of " << gold
                << " s";
            problem(name, out.str());
        }
    }

    SetCheck::Result run() {
        // A set that is too big or cannot be read ends here with what was found so far, before
        // anything in it is loaded.
        if (!walk()) {
            return std::move(mResult);
        }
        checkDescription();
        const std::vector<std::string> levels = readIndex();
        // Declared before the loader that is given it, so it outlives the loader.
        CollectingConsole console;
        {
            // The marble's model first, through this console: a new marble takes it from the
            // cache, quietly.
            ModelLoader::getModel("marble.obj", console);
            for (const std::string& text : console.take()) {
                problem("marble.obj", text);
            }
            LevelLoader loader(nullptr, std::make_shared<Player>());
            loader.setConsole(console);
            for (const std::string& entry : levels) {
                checkLevel(loader, console, entry);
            }
        }
        checkModels(console);
        checkImages(console);
        // The runs come last and use the index's entries, so a level listed twice is played once,
        // and one that did not load is still tried.
        for (const std::string& entry : levels) {
            checkRun(entry);
        }
        return std::move(mResult);
    }

  private:
    std::string mFolder;
    bool mShipped;
    SetCheck::Result mResult;
};

} // namespace

std::string SetCheck::Result::summary(const std::string& folder) const {
    std::ostringstream out;
    out << "Checked " << folder << ": " << levels << (levels == 1 ? " level, " : " levels, ")
        << models << (models == 1 ? " model, " : " models, ") << images
        << (images == 1 ? " image, " : " images, ") << runs << (runs == 1 ? " run, " : " runs, ");
    if (problems.empty()) {
        out << "no problems";
    } else {
        out << problems.size() << (problems.size() == 1 ? " problem" : " problems");
    }
    return out.str();
}

SetCheck::Result SetCheck::check(const std::string& folder, const std::string& name) {
    std::error_code error;
    Result result;
    // Returns before SetScope is made, so the set in force is not touched for a folder that does
    // not exist.
    if (!fs::is_directory(folder, error)) {
        result.problems.push_back(folder + ": not a folder");
        return result;
    }
    // The added empty part gives the closing slash that Checker needs: "/sets/x" becomes
    // "/sets/x/".
    const std::string canonical = (fs::canonical(folder, error) / "").string();
    const std::string shipped =
        (fs::weakly_canonical(fs::absolute(resourcePath(Config::paths.levels)), error) / "")
            .string();
    // Both paths are resolved and end in a slash, so the shipped folder is known however it was
    // typed, through a link or a relative path.
    const bool isShipped = canonical == shipped;
    std::string setName = name;
    if (setName.empty()) {
        // The closing slash leaves filename() empty, so the parent is taken first: "/sets/x/"
        // gives "/sets/x", then "x".
        setName = fs::path(canonical).parent_path().filename().string();
    }
    // The shipped set is put in force with an empty name. The scope must live until `run` has
    // returned, as levels, models and times are looked up in the set in force.
    const SetScope scope(isShipped ? std::string() : setName, canonical);
    return Checker(canonical, isShipped).run();
}

int SetCheck::run(int argc, const char* const* argv) {
    // The program's name, the option and the folder make three.
    if (argc != 3) {
        std::cerr << "Usage: pebblerun --check DIR" << std::endl;
        return 1;
    }
    const Result result = check(argv[2]);
    for (const std::string& line : result.problems) {
        std::cout << line << "\n";
    }
    std::cout << result.summary(argv[2]) << std::endl;
    // The exit status tells a script the outcome: 0 when the result is ok, 1 for problems and for
    // wrong usage.
    return result.ok() ? 0 : 1;
}
