#pragma once

// Small models built in code for tests that need shapes but no model files. Meshes upload to the
// GPU, so the OpenGL context must be current (derive the test from GlTest).

#include "scene/GameObject.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace testmodels {

inline Vertex vertexAt(const glm::vec3& position) {
    return Vertex{position, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec2(0.0f),
                  glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
}

// An axis-aligned box from `min` to `max`: 8 corners, 12 triangles.
inline std::shared_ptr<Model> box(const glm::vec3& min, const glm::vec3& max) {
    std::vector<Vertex> vertices;
    for (int i = 0; i < 8; ++i) {
        vertices.push_back(vertexAt(
            glm::vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z)));
    }
    const std::vector<std::uint32_t> indices = {
        0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, // -z, +z
        0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, // -y, +y
        0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5, // -x, +x
    };
    return std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{
        std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
}

// An octahedron with its corners `radius` from the origin on the axes: a model of that radius.
inline std::shared_ptr<Model> ball(float radius) {
    std::vector<Vertex> vertices;
    for (const glm::vec3& axis : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                                  glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
        vertices.push_back(vertexAt(axis * radius));
    }
    const std::vector<std::uint32_t> indices = {0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 0,
                                                0, 4, 3, 4, 1, 3, 1, 5, 3, 5, 0, 3};
    return std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{
        std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
}

// A latitude-longitude sphere: (segments + 1) x (rings + 1) vertices, segments x rings x 2
// triangles.
inline std::shared_ptr<Model> sphere(float radius, int segments, int rings) {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int r = 0; r <= rings; ++r) {
        const float polar = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            const float azimuth = 2.0f * 3.14159265f * float(s) / float(segments);
            vertices.push_back(
                vertexAt(radius * glm::vec3(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                            std::sin(polar) * std::sin(azimuth))));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const std::uint32_t a = r * (segments + 1) + s;
            const std::uint32_t b = a + segments + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{
        std::make_shared<Mesh>(vertices, indices, std::map<std::string, GLuint>{})});
}

// A 1x1 texture of one colour, deleted with the holder.
struct PlainTexture {
    explicit PlainTexture(std::array<unsigned char, 3> rgb) {
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~PlainTexture() { glDeleteTextures(1, &mName); }
    PlainTexture(const PlainTexture&) = delete;
    PlainTexture& operator=(const PlainTexture&) = delete;
    GLuint mName = 0;
};

// The textures of a plainly lit object: white diffuse, a flat normal map, no specular.
struct PlainMaterial {
    PlainTexture white{{255, 255, 255}};
    PlainTexture black{{0, 0, 0}};
    PlainTexture flatNormal{{128, 128, 255}};
};

// An object at `position` whose model is a box from `min` to `max` around it, with `material`'s
// textures and `color` as its diffuse colour.
inline std::shared_ptr<GameObject> coloredBox(const PlainMaterial& material,
                                              const glm::vec3& position, const glm::vec3& min,
                                              const glm::vec3& max, const glm::vec3& color,
                                              float alpha = 1.0f) {
    auto model = box(min, max);
    std::map<std::string, GLuint> textures{{"texDiffuse", material.white.mName},
                                           {"texNormal", material.flatNormal.mName},
                                           {"texSpecular", material.black.mName}};
    auto mesh =
        std::make_shared<Mesh>(model->mMeshes[0]->mVertices, model->mMeshes[0]->mIndices, textures);
    auto object = std::make_shared<GameObject>();
    object->setModel(std::make_shared<Model>(std::vector<std::shared_ptr<Mesh>>{mesh}));
    object->mCollision = "box";
    object->setLocalPosition(position);
    object->mDiffuse = color;
    object->mDiffuseSet = true;
    object->mAlpha = alpha;
    return object;
}

} // namespace testmodels
