#pragma once

#include <string>

// The level set being played and where its files are. The shipped levels are the game's own
// set: with none chosen every path is the one the settings give. A player's set is a folder of
// its own (levels.json, tiers.json, the level and objects files, models/, textures/, replays/,
// set.json), and every name its files give is taken inside that folder; a model or texture the
// set lacks is the shipped one of that name. A name that is absolute or climbs out with ".."
// names nothing, and so does one that reaches out through a link. Main thread only.
class SetPaths {
  public:
    // Plays the set `name` kept in `folder` from now on; an empty name goes back to the shipped
    // levels. `folder` is made absolute and canonical.
    static void use(const std::string& name, const std::string& folder);
    // The set in force: its name, empty for the shipped levels, and its canonical folder with a
    // trailing '/'.
    static const std::string& name();
    static const std::string& folder();
    static bool active() { return !name().empty(); }

    // A set's folder name: 1 to 64 of a-z, A-Z, 0-9, '-', '_' and '.', not beginning with '.'.
    static bool isSetName(const std::string& name);
    // A relative name without an empty, "." or ".." part or a control character, of at most 255
    // bytes: what a set's files may name.
    static bool isPlainName(const std::string& name);
    // Whether `path` (existing or not) stays inside `folder` once every link on its way is
    // followed. `folder` is canonical and ends in '/'.
    static bool staysInside(const std::string& folder, const std::string& path);

    // The level index, tiers file and level file `entry` of the set in force. Empty when the
    // entry names something outside the set.
    static std::string levelsFolder();
    static std::string levelFile(const std::string& entry);
    // Model `name`: the set's models/ file when it has one, else the shipped model. Empty when
    // the name reaches outside.
    static std::string modelFile(const std::string& name);
    // Objects file `name`: for a set, relative to its folder; otherwise as the game always took
    // it. Empty when the name reaches outside.
    static std::string objectsFile(const std::string& name);
    // Texture `name` named by the material library of a model in `modelFolder`: the file beside
    // the model when it stays inside the set, else the shipped texture of that name; empty when
    // it is neither. Outside a set, or for a shipped model, it is `modelFolder` + `name` as ever.
    static std::string textureFile(const std::string& modelFolder, const std::string& name);

    // The folder of sky `name` (a plain name) when the set in force has one, "skybox/<name>/" in
    // its folder; empty otherwise (the shipped sky of that name is taken).
    static std::string skyFolder(const std::string& name);

    // The key of level file `entry` in the records file: the file name for the shipped levels,
    // "<set>/<level file>" for a player's set.
    static std::string recordKey(const std::string& entry);
};
