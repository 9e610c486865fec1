#pragma once

#include "core/ConsoleSink.h"
#include "scene/Mesh.h"

#include <assimp/material.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiMesh;
struct aiNode;
struct aiScene;
class Model;

// The process-wide model cache: imports each model file once and hands the same Model to every
// object that names it. Needs no OpenGL context: with one current the meshes upload at once (the
// game's loads), without one they keep their data until first drawn (the replay check, which
// only needs the collision shapes). The cache is emptied when a context ends.
class ModelLoader {
  public:
    // The one cache, created on first use and destroyed at process exit.
    static ModelLoader& instance();

    // The model of file `name` below the models folder, imported on the first request after start
    // or `clear`. Empty on failure (logged once); a failure is not cached. The import's lines
    // go to `console`.
    static std::shared_ptr<Model> getModel(const std::string& name,
                                           ConsoleSink& console = ConsoleSink::console());
    // Forgets every cached model; objects keep the models they hold.
    static void clear();

    // Imports the file at `path` (relative to the working directory) into a new Model; empty on
    // failure, which is logged once as an error.
    std::shared_ptr<Model> loadModel(const std::string& path,
                                     ConsoleSink& console = ConsoleSink::console());

    std::string mDirectory; // folder of the last imported file, with its trailing '/'
    std::map<std::string, std::shared_ptr<Model>> mModels;

    ~ModelLoader();
    ModelLoader(const ModelLoader&) = delete;
    ModelLoader& operator=(const ModelLoader&) = delete;

  private:
    // Registers `clear` to run when the context of the cached meshes ends (see `ContextCaches`).
    ModelLoader();
    // Depth first: a node's own meshes, then its children's.
    void processNode(const aiNode& node, const aiScene& scene,
                     std::vector<std::shared_ptr<Mesh>>& meshes, ConsoleSink& console);
    // Empty for a mesh without vertices or triangles.
    std::shared_ptr<Mesh> processMesh(const aiMesh& mesh, const aiScene& scene,
                                      ConsoleSink& console);
    // The material's first texture of `type` by file, with the default texture to take when
    // there is none or it does not load; the texture store reads them when the mesh uploads.
    Mesh::TextureFile materialTexture(const aiMaterial* material, aiTextureType type,
                                      const char* sampler, const std::string& defaultFile,
                                      bool colorMap, ConsoleSink& console) const;
};
