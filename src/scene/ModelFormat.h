#pragma once

#include <string>

namespace Assimp {
class Importer;
}

// The kinds of model file the game reads, and which of the import library's readers reads a
// given file. Only readers whose input the game has tried hard to break, or checks itself first,
// are used: the others would read a hostile file past its end or crash on it.
class ModelFormat {
  public:
    enum class Kind { None, Obj, Off, Stl, Gltf };

    // Leaves `importer` (whose file system must be set) only the reader that reads the file at
    // `path` and returns its kind: by the name's extension as the importer picks a reader, else
    // by the file's first bytes. None when no reader the game uses takes the file; the importer
    // then has no reader and says so as it reads. A file named as a kind the game does not read
    // is refused: None, with the reason in `problem` (empty otherwise).
    static Kind keepReader(Assimp::Importer& importer, const std::string& path,
                           std::string& problem);
};
