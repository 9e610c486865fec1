#pragma once

#include "sets/SetArchive.h"

#include <string>
#include <vector>

// The player's level sets: folders in the sets folder, $XDG_DATA_HOME/pebblerun/sets/ when the
// game is installed, "sets/" beside config.json in a portable folder. Installing writes nothing
// outside that folder: an archive is unpacked into a temporary folder in it (".install-" and a
// random part), checked as `--check` checks, and moved into place in one rename; a set of the
// same name is replaced only when asked, and kept until the new one is in place. A temporary
// folder is locked while its command runs; one left by a command that was killed is removed by
// the next install or listing. Main thread only.
class SetStore {
  public:
    struct Entry {
        std::string folder; // the set's folder name, its name on the command line
        std::string name;   // from set.json; the folder name when it gives none
        std::string author;
        std::string description;
        std::string version;
        unsigned levels = 0; // entries of its levels.json
    };

    // The sets folder with a trailing '/'; empty when installed without a home folder.
    static std::string folder();
    // Makes the sets folder `folder` and the folders on its way (folders already there are left
    // as they are); true when it is a folder.
    static bool makeFolder(const std::string& folder);
    // The installed sets, by folder name; folders without a set.json or levels.json are not
    // sets and are left out.
    static std::vector<Entry> list();
    // The folder of set `name`, or empty when there is no such set.
    static std::string find(const std::string& name);

    // Installs the set in `archive`. True when it is in place; otherwise false with the reasons
    // in `problems` (one line each), and the sets folder as it was.
    static bool install(const std::string& archive, bool force, std::vector<std::string>& problems,
                        std::string& installed,
                        const SetArchive::Limits& limits = SetArchive::Limits{
                            SetArchive::kMaxFiles, SetArchive::kMaxBytes});
    // Removes set `name`; false with the reason in `problem`.
    static bool remove(const std::string& name, std::string& problem);
    // The description of the set in `folder` (for `list` and the title).
    static Entry describe(const std::string& folder, const std::string& folderName);
    // Removes the temporary folders in the sets folder `base` that commands killed midway left:
    // only real folders named as ours, of this player, that no running command holds; links are
    // never followed. `install` and `list` call it first.
    static void removeStaleWork(const std::string& base);
};
