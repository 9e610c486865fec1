#include "scene/Mesh.h"

#include "gl/ContextCaches.h"
#include "gl/Shader.h"
#include "gl/Texture.h"

#include <GL/glx.h>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>

namespace {

struct Attribute {
    GLint size;
    std::size_t offset;
};

constexpr Attribute kAttributes[] = {
    {3, offsetof(Vertex, position)},  {3, offsetof(Vertex, normal)},
    {2, offsetof(Vertex, texCoords)}, {3, offsetof(Vertex, tangent)},
    {3, offsetof(Vertex, bitangent)},
};

} // namespace

Mesh::Mesh(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices,
           std::map<std::string, GLuint> textures, std::vector<TextureFile> textureFiles,
           ConsoleSink& console)
    : mVertices(std::move(vertices)), mIndices(std::move(indices)), mTextures(std::move(textures)),
      mTextureFiles(std::move(textureFiles)) {
    computeBounds();
    upload(console);
}

void Mesh::computeBounds() {
    mTriangles = static_cast<std::uint32_t>(mIndices.size() / 3);
    if (!mVertices.empty()) {
        mMin = mVertices.front().position;
        mMax = mMin;
    }
    for (const Vertex& vertex : mVertices) {
        mRadius = glm::max(mRadius, glm::length(vertex.position));
        mMin = glm::min(mMin, vertex.position);
        mMax = glm::max(mMax, vertex.position);
    }
    mHalfExtents = (mMax - mMin) / 2.0f;
}

bool Mesh::uploaded() const {
    return mUploaded && mContextGeneration == ContextCaches::generation();
}

bool Mesh::upload(ConsoleSink& console) {
    if (uploaded()) {
        return true;
    }
    // Without a context (or before the functions are loaded) there is nothing to make them in.
    if (glXGetCurrentContext() == nullptr || glGenVertexArrays == nullptr) {
        return false;
    }
    // Names of an earlier generation went with their context.
    mContextGeneration = ContextCaches::generation();
    mUploaded = true;
    // The store's lookups in the order the loader asked for them, so its lines keep their order;
    // a material texture that does not load falls back to the default one.
    // Names taken in an earlier generation went with their context, and so did their counts.
    mStoreTextures.clear();
    for (const TextureFile& file : mTextureFiles) {
        GLuint texture =
            file.path.empty() ? 0 : Texture::loadTexture(file.path, file.colorMap, console);
        if (texture == 0) {
            texture = Texture::loadTexture(file.fallback, file.colorMap, console);
        }
        mTextures[file.sampler] = texture;
        if (texture != 0) {
            Texture::addUser(texture);
            mStoreTextures.push_back(texture);
        }
    }

    glGenVertexArrays(1, &mVAO);
    glGenBuffers(1, &mVBO);
    glGenBuffers(1, &mEBO);
    glBindVertexArray(mVAO);
    glBindBuffer(GL_ARRAY_BUFFER, mVBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertices.size() * sizeof(Vertex)),
                 mVertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mEBO);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mIndices.size() * sizeof(std::uint32_t)), mIndices.data(),
                 GL_STATIC_DRAW);
    for (GLuint location = 0; location < 5; ++location) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, kAttributes[location].size, GL_FLOAT, GL_FALSE,
                              sizeof(Vertex),
                              reinterpret_cast<const void*>(kAttributes[location].offset));
    }
    glBindVertexArray(0);
    return true;
}

Mesh::~Mesh() {
    // A mesh may outlive its context (held past its window, or at exit); its buffers went with
    // that context, and the names may by now belong to another one.
    if (!uploaded()) {
        return;
    }
    // Textures the store forgot (a reload) are deleted with their last mesh.
    for (GLuint texture : mStoreTextures) {
        Texture::dropUser(texture);
    }
    if (glXGetCurrentContext() == nullptr) {
        return;
    }
    glDeleteBuffers(1, &mVBO);
    glDeleteBuffers(1, &mEBO);
    glDeleteVertexArrays(1, &mVAO);
}

std::uint32_t Mesh::draw(const std::shared_ptr<Shader>& shader, bool useAmbient, bool useDiffuse,
                         bool useSpecular, bool useShininess) {
    // Made on the first draw in a context; the textures are bound below.
    if (!uploaded() && !upload()) {
        return mTriangles;
    }
    // Names the program lacks give -1, which the lookup has reported; skip them.
    const auto setColor = [&](bool use, const char* name, const glm::vec3& value) {
        if (!use) {
            return;
        }
        const GLint location = shader->getUniformLocation(name);
        if (location != -1) {
            glUniform3fv(location, 1, glm::value_ptr(value));
        }
    };
    setColor(useAmbient, "material.ambient", mAmbient);
    setColor(useDiffuse, "material.diffuse", mDiffuse);
    setColor(useSpecular, "material.specular", mSpecular);
    if (useShininess) {
        const GLint location = shader->getUniformLocation("material.shininess");
        if (location != -1) {
            glUniform1f(location, mShininess);
        }
    }
    GLint unit = 0;
    for (const auto& [sampler, texture] : mTextures) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const GLint location = shader->getUniformLocation(sampler);
        if (location != -1) {
            glUniform1i(location, unit);
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        ++unit;
    }
    drawGeometry(shader);
    return mTriangles;
}

void Mesh::drawGeometry(const std::shared_ptr<Shader>&) {
    if (!uploaded() && !upload()) {
        return;
    }
    glBindVertexArray(mVAO);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mIndices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}
