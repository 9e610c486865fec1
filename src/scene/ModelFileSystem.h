#pragma once

#include <assimp/DefaultIOSystem.h>

// How the model importer opens files: as usual, but only regular files (a device or a pipe
// named by a model or its material library could be read for ever), and material libraries
// (".mtl") without the statements before their first "newmtl", which the importer's reader
// cannot take: they would go to a material that does not exist and crash the process. Owned by
// the importer it is handed to.
class ModelFileSystem : public Assimp::DefaultIOSystem {
  public:
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
};
