#pragma once

#include "core/ConsoleSink.h"
#include "scene/Vertex.h"

#include <GL/glew.h>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Shader;

// One drawable part of a model: its vertices and triangle indices, its material colours and the
// textures of its material. The data and the bounds are plain memory, read without OpenGL (the
// collision shapes, the replay check); the vertex array, the buffers and the texture names are
// made by `upload` in the context that draws. Owns its vertex array and buffers, not its textures
// (they belong to the texture store, which counts the mesh as a user of each until it goes).
class Mesh {
  public:
    // A material texture by file, resolved through the texture store on upload: `path` is the
    // material's own file ("" when it names none), `fallback` the default texture taken when that
    // one is missing or does not load.
    struct TextureFile {
        std::string sampler; // sampler uniform name, e.g. "texDiffuse"
        std::string path;
        std::string fallback;
        bool colorMap = true;
    };

    // Keeps the data and computes the bounds; at least one vertex is expected (an empty list gives
    // zero bounds). Material colours start at (1, 1, 1) and shininess at 32. `textures` holds
    // texture names made already; `textureFiles` names the material's textures by file, looked up
    // in their order when the mesh uploads, so a mesh made without a context touches no OpenGL
    // until it is drawn. Uploads at once when a context is current (see `upload`), writing the
    // texture store's lines to `console`.
    Mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices,
         std::map<std::string, GLuint> textures, std::vector<TextureFile> textureFiles = {},
         ConsoleSink& console = ConsoleSink::console());
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Makes the vertex array and buffers in the current context and resolves the texture files
    // into `mTextures`, once per context generation (see `ContextCaches`); a mesh held past its
    // context is made again in the next one that draws it. Called by the constructors, so the
    // game's loads upload (and print the texture store's lines) where they always did, and by
    // the first draw. False, with nothing done, when no context is current.
    bool upload(ConsoleSink& console = ConsoleSink::console());
    // The GPU objects exist in the current context generation.
    bool uploaded() const;

    // Draws with the material: sets the material uniforms whose flag is true (the caller set the
    // others), binds the textures to units 0, 1, 2 in sampler-name order, draws the triangles.
    // `shader` must be in use. Returns `mTriangles`.
    virtual std::uint32_t draw(const std::shared_ptr<Shader>& shader, bool useAmbient,
                               bool useDiffuse, bool useSpecular, bool useShininess);
    // Draws the triangles only (shadow pass).
    virtual void drawGeometry(const std::shared_ptr<Shader>& shader);

    glm::vec3 mAmbient{1.0f};
    glm::vec3 mDiffuse{1.0f};
    glm::vec3 mSpecular{1.0f};
    float mShininess = 32.0f;
    std::vector<Vertex> mVertices;
    std::vector<std::uint32_t> mIndices;
    std::map<std::string, GLuint> mTextures; // sampler uniform name -> texture name
    // The files behind `mTextures`, empty for a mesh made with texture names.
    std::vector<TextureFile> mTextureFiles;
    GLuint mVAO = 0;
    GLuint mVBO = 0;
    GLuint mEBO = 0;
    std::uint32_t mTriangles = 0;
    float mRadius = 0.0f;
    glm::vec3 mMin{0.0f};
    glm::vec3 mMax{0.0f};
    glm::vec3 mHalfExtents{0.0f};
    // The context generation the buffers were made in (see `ContextCaches`).
    unsigned mContextGeneration = 0;

  private:
    // The bounds and the triangle count, from the data alone.
    void computeBounds();
    bool mUploaded = false;
    // The textures `upload` took from the store for `mTextureFiles`, one entry per sampler, given
    // back when the mesh goes.
    std::vector<GLuint> mStoreTextures;
};
