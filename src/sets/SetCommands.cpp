/*
 * Turns the command-line modes for level sets into calls on SetStore, SetCheck, SetArchive and
 * LevelMaker, and their outcomes into printed text and an exit status. A caller asks handles()
 * first; run() then loads the settings and passes the arguments to the function for the mode,
 * which checks the argument count itself. chooseSet() stands apart: it makes a set the current one
 * through SetPaths and leaves the rest of the command line to its caller.
 */
#include "sets/SetCommands.h"

#include "base/PrintableText.h"
#include "config/Config.h"
#include "config/SetPaths.h"
#include "sets/LevelMaker.h"
#include "sets/SetArchive.h"
#include "sets/SetCheck.h"
#include "sets/SetStore.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

int install(int argc, const char* const* argv) {
    // The flag counts only as the fourth argument. With three, "--force" in the archive's place is
    // taken as the archive's name; with four, any other last word gives the usage line.
    const bool force = argc == 4 && std::string(argv[3]) == "--force";
    if (argc < 3 || argc > 4 || (argc == 4 && !force)) {
        std::cerr << "Usage: pebblerun --install-set ARCHIVE [--force]" << std::endl;
        return 1;
    }
    std::vector<std::string> problems;
    std::string installed;
    if (!SetStore::install(argv[2], force, problems, installed)) {
        for (const std::string& line : problems) {
            std::cerr << line << "\n";
        }
        std::cerr << "Not installed: " << argv[2] << std::endl;
        return 1;
    }
    // The description is read from the folder now in place, not from the archive. The last part of
    // its path is the set's name: "sets/caves" gives "caves".
    const SetStore::Entry set =
        SetStore::describe(installed, std::filesystem::path(installed).filename().string());
    // The folder name is printed as it is because SetStore::install accepts only letters, digits,
    // '-', '_' and '.' in it; name and author are free text from set.json, so they are spelt out.
    std::cout << "Installed " << set.folder << ": " << PrintableText::spelt(set.name) << " by "
              << PrintableText::spelt(set.author) << ", " << set.levels
              << (set.levels == 1 ? " level" : " levels") << ", in " << installed << std::endl;
    return 0;
}

int list(int argc) {
    if (argc != 2) {
        std::cerr << "Usage: pebblerun --list-sets" << std::endl;
        return 1;
    }
    const std::vector<SetStore::Entry> sets = SetStore::list();
    // Having no sets is an answer, not a failure, so the status is still 0.
    if (sets.empty()) {
        std::cout << "No sets installed in " << SetStore::folder() << std::endl;
        return 0;
    }
    for (const SetStore::Entry& set : sets) {
        // Another player's texts: spelt out, so that they cannot steer the terminal.
        std::cout << set.folder << ": " << PrintableText::spelt(set.name) << " by "
                  << PrintableText::spelt(set.author) << ", " << set.levels
                  << (set.levels == 1 ? " level" : " levels") << ", version "
                  << PrintableText::spelt(set.version) << " - "
                  << PrintableText::spelt(set.description) << "\n";
    }
    std::cout << std::flush;
    return 0;
}

int remove(int argc, const char* const* argv) {
    if (argc != 3) {
        std::cerr << "Usage: pebblerun --remove-set NAME" << std::endl;
        return 1;
    }
    std::string problem;
    if (!SetStore::remove(argv[2], problem)) {
        std::cerr << problem << std::endl;
        return 1;
    }
    std::cout << "Removed " << argv[2] << std::endl;
    return 0;
}

int pack(int argc, const char* const* argv) {
    if (argc != 4) {
        std::cerr << "Usage: pebblerun --pack-set DIR ARCHIVE" << std::endl;
        return 1;
    }
    // What is shared is what the installer takes.
    const SetCheck::Result result = SetCheck::check(argv[2]);
    // The archive is not begun until the check has found no problem, so a refused set leaves
    // whatever is at ARCHIVE as it was.
    if (!result.ok()) {
        for (const std::string& line : result.problems) {
            std::cout << line << "\n";
        }
        std::cout << result.summary(argv[2]) << "\n";
        std::cerr << "Not packed: " << argv[3] << std::endl;
        return 1;
    }
    std::string problem;
    if (!SetArchive::pack(argv[2], argv[3], problem)) {
        std::cerr << problem << "\nNot packed: " << argv[3] << std::endl;
        return 1;
    }
    std::cout << result.summary(argv[2]) << "\nPacked " << argv[2] << " into " << argv[3]
              << std::endl;
    return 0;
}

int newLevel(int argc, const char* const* argv) {
    // argv[2] is read only when the count is right; otherwise the target stays empty, has no slash
    // and ends in the usage line.
    const std::string target = argc == 3 ? argv[2] : "";
    const std::size_t slash = target.find('/');
    if (argc != 3 || slash == std::string::npos) {
        std::cerr << "Usage: pebblerun --new-level SET/NAME" << std::endl;
        return 1;
    }
    LevelMaker::Made made;
    std::string problem;
    // The split is at the first slash: "caves/deep" gives "caves" and "deep", while "a/b/c" gives
    // "a" and "b/c". An empty half is passed on, so LevelMaker::make has to judge the names.
    if (!LevelMaker::make(target.substr(0, slash), target.substr(slash + 1), made, problem)) {
        std::cerr << problem << "\nNo level made" << std::endl;
        return 1;
    }
    const std::string set = target.substr(0, slash);
    if (made.newSet) {
        std::cout << "New set " << set << " in " << made.folder
                  << ": set.json, levels.json, tiers.json\n";
    }
    // The run takes the level file's name with another extension: "deep.json" gives "deep.replay",
    // the name the check looks for in replays/.
    const std::string replay =
        std::filesystem::path(made.file).replace_extension(".replay").string();
    std::cout << LevelMaker::describe(made) << "\n"
              << "Its reference run: pebblerun --set " << set << " --record SCRIPT " << made.folder
              << "/replays/" << replay << std::endl;
    return 0;
}

} // namespace

bool SetCommands::handles(int argc, const char* const* argv) {
    if (argc < 2) {
        return false;
    }
    const std::string mode = argv[1];
    return mode == "--check" || mode == "--install-set" || mode == "--list-sets" ||
           mode == "--remove-set" || mode == "--pack-set" || mode == "--new-level";
}

// Needs at least two arguments, since argv[1] is read without a test; handles() returning true
// ensures that.
int SetCommands::run(int argc, const char* const* argv) {
    const std::string mode = argv[1];
    // The checks play the reference runs, which hear nothing, as `--verify`'s do.
    Config::load(nullptr);
    if (mode == "--check") {
        return SetCheck::run(argc, argv);
    }
    if (mode == "--install-set") {
        return install(argc, argv);
    }
    if (mode == "--list-sets") {
        return list(argc);
    }
    if (mode == "--remove-set") {
        return remove(argc, argv);
    }
    if (mode == "--pack-set") {
        return pack(argc, argv);
    }
    if (mode == "--new-level") {
        return newLevel(argc, argv);
    }
    // Reached only by a mode that has no branch above. A mode added to handles() needs its branch
    // here too, or it ends with status 1 and no message.
    return 1;
}

int SetCommands::chooseSet(int argc, const char* const* argv) {
    if (argc < 3) {
        std::cerr << "Usage: pebblerun --set NAME ..." << std::endl;
        return -1;
    }
    // An empty result also covers a name that is not allowed for a set and a folder without
    // levels.json.
    const std::string folder = SetStore::find(argv[2]);
    if (folder.empty()) {
        std::cerr << "Sets: No such set: " << argv[2] << " (pebblerun --list-sets lists them)"
                  << std::endl;
        return -1;
    }
    SetPaths::use(argv[2], folder);
    // The two are "--set" and NAME; the program's own name is not counted, though argc includes
    // it.
    return 2;
}
