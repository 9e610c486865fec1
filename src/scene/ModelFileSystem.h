#pragma once

#include <assimp/DefaultIOSystem.h>

#include <memory>
#include <string>

// How the model importer opens files: as usual, but only regular files (a device or a pipe
// named by a model or its material library could be read for ever), and material libraries
// without the statements before their first "newmtl", which the importer's reader cannot take:
// they would go to a material that does not exist and crash the process. Owned by the importer
// it is handed to.
class ModelFileSystem : public Assimp::DefaultIOSystem {
  public:
    ModelFileSystem();

    // Opens `file`. Files named ".mtl" are material libraries; while an OBJ model is read (see
    // `setObjModel`), so is every file opened while another is open, whatever its name: the
    // OBJ reader opens nothing else while it reads the model, and a model may name any file,
    // itself included, as its material library.
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

    // Whether the file to import is read as an OBJ model. Off until set.
    void setObjModel(bool objModel);

    // Whether the model file at `path` may be handed to the importer. An OFF file (by its name or
    // its first bytes, as the importer picks its reader) declares its vertex and face counts
    // before them, and the importer allocates them before reading any: counts that the file's
    // size cannot hold are refused (false, with the reason in `problem`), so a file of a few
    // bytes cannot ask for gigabytes.
    static bool mayImport(const std::string& path, std::string& problem);

  private:
    bool mObjModel = false;
    // Streams handed out and not yet closed; shared with them, as they count themselves out.
    std::shared_ptr<int> mOpenStreams;
};
