#pragma once

#include <assimp/DefaultIOSystem.h>

#include <string>

// How the model importer opens files: as usual, but only regular files (a device or a pipe
// named by a model or its material library could be read for ever), and material libraries
// (".mtl") without the statements before their first "newmtl", which the importer's reader
// cannot take: they would go to a material that does not exist and crash the process. Owned by
// the importer it is handed to.
class ModelFileSystem : public Assimp::DefaultIOSystem {
  public:
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

    // Whether the model file at `path` may be handed to the importer. An OFF file (by its name or
    // its first bytes, as the importer picks its reader) declares its vertex and face counts
    // before them, and the importer allocates them before reading any: counts that the file's
    // size cannot hold are refused (false, with the reason in `problem`), so a file of a few
    // bytes cannot ask for gigabytes.
    static bool mayImport(const std::string& path, std::string& problem);
};
