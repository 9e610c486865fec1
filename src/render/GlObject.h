#pragma once

#include <GL/glew.h>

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
