#pragma once

#include <GL/glew.h>

// The depth texture of the shadow pass and the framebuffer that renders into it; owns both GL
// names and deletes them (texture first). Created with the window's OpenGL context current, and
// must be destroyed while it still is. Move-only.
class ShadowMap {
  public:
    ShadowMap() = default;
    // A square depth texture of `size` texels: linear filtering, clamped to a white border so
    // that everything outside the map counts as lit. The framebuffer has no colour attachment.
    // A size below 1 or beyond the driver's texture and viewport limits is brought into range,
    // with an error; `mSize` is the size made, the one the shadow pass must draw at.
    explicit ShadowMap(int size);
    ~ShadowMap();
    ShadowMap(ShadowMap&& other) noexcept;
    ShadowMap& operator=(ShadowMap&& other) noexcept;
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    GLuint mTexture = 0;
    GLuint mFramebuffer = 0;
    int mSize = 0; // edge length of the texture in texels

  private:
    void release();
};
