#pragma once

#include "scene/Vertex.h"

#include <GL/glew.h>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Shader;

// One drawable part of a model: its vertices and triangle indices in static GPU buffers, its
// material colours and the textures of its material. Needs the OpenGL context current from
// construction to destruction; owns its vertex array and buffers, not its textures (they belong to
// the texture store).
class Mesh {
  public:
    // Uploads the data and computes the bounds; at least one vertex is expected (an empty list
    // gives zero bounds). Material colours start at (1, 1, 1) and shininess at 32.
    Mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices,
         std::map<std::string, GLuint> textures);
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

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
};
