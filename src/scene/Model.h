#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class Mesh;
class Shader;

// The drawable shape of a scene object: the meshes of one model file with their common bounds.
// Shared by every object that uses the same file; lives as long as one of them or the model cache
// holds it.
class Model {
  public:
    // Takes the finished mesh list and computes the bounds once. An empty list gives zero bounds
    // (the loader never builds such a model).
    explicit Model(std::vector<std::shared_ptr<Mesh>> meshes);

    // Draws every mesh with its material (see Mesh::draw); returns `mTriangles`.
    std::uint32_t draw(const std::shared_ptr<Shader>& shader, bool useAmbient, bool useDiffuse,
                       bool useSpecular, bool useShininess) const;
    // Draws every mesh's triangles only.
    void drawGeometry(const std::shared_ptr<Shader>& shader) const;
    // A copy of the mesh list (the physics layer reads vertices and indices).
    std::vector<std::shared_ptr<Mesh>> getMeshes() const { return mMeshes; }

    std::vector<std::shared_ptr<Mesh>> mMeshes;
    std::uint32_t mTriangles = 0;
    float mRadius = 0.0f;
    glm::vec3 mMin{0.0f};
    glm::vec3 mMax{0.0f};
    glm::vec3 mHalfExtents{0.0f};
    glm::vec3 mCenter{0.0f}; // centre of the bounding box
};
