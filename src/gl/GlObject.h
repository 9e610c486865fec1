#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

// One OpenGL object name with a single owner: move-only, deleted by its destructor or `reset`.
// `Delete` is a function object that deletes one name. The owner must be destroyed (or `reset`)
// while the context that made the name is current; when that context is gone, `abandon` forgets
// the name without a GL call instead.
template <class Delete> class GlObject {
  public:
    GlObject() = default;
    explicit GlObject(GLuint name) : mName(name) {}
    ~GlObject() { reset(); }
    GlObject(GlObject&& other) noexcept : mName(std::exchange(other.mName, 0)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            reset();
            mName = std::exchange(other.mName, 0);
        }
        return *this;
    }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    GLuint get() const { return mName; }

    // Deletes the object now; the name becomes 0.
    void reset() {
        if (mName != 0) {
            Delete{}(mName);
            mName = 0;
        }
    }
    // Forgets the name without deleting it: its context is no longer there to delete it in.
    void abandon() { mName = 0; }

  private:
    GLuint mName = 0;
};

struct GlTextureDelete {
    void operator()(GLuint name) const { glDeleteTextures(1, &name); }
};
struct GlBufferDelete {
    void operator()(GLuint name) const { glDeleteBuffers(1, &name); }
};
struct GlVertexArrayDelete {
    void operator()(GLuint name) const { glDeleteVertexArrays(1, &name); }
};

using GlTexture = GlObject<GlTextureDelete>;
using GlBuffer = GlObject<GlBufferDelete>;
using GlVertexArray = GlObject<GlVertexArrayDelete>;

// Makes one name with `glGen*` (passed as `generate`), for example `makeGlObject<GlTexture>(
// glGenTextures)`.
template <class Owner, class Generate> Owner makeGlObject(Generate generate) {
    GLuint name = 0;
    generate(1, &name);
    return Owner(name);
}

// Makes `vao` and `vbo` (plain names, owned by the caller) for `bytes` of static float vertices
// whose attributes 0, 1, ... have `sizes` floats each, packed one after the other per vertex.
inline void makeStaticVertexArray(GLuint& vao, GLuint& vbo, const float* data, std::size_t bytes,
                                  std::initializer_list<GLint> sizes) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    GLsizei stride = 0;
    for (const GLint size : sizes) {
        stride += size * static_cast<GLsizei>(sizeof(float));
    }
    GLuint index = 0;
    std::size_t offset = 0;
    for (const GLint size : sizes) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset));
        offset += static_cast<std::size_t>(size) * sizeof(float);
        ++index;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
