#pragma once

#include "core/ConsoleSink.h"

#include <GL/glew.h>
#include <map>
#include <set>
#include <string>
#include <vector>

// The process-wide texture store: turns image files into OpenGL textures, loads each file once,
// and holds the sampling state that the function keys switch at run time. All operations need the
// window's OpenGL context to be current. Texture names belong to the store; 0 means "no texture".
class Texture {
  public:
    // The one store, created on first use and destroyed at process exit.
    static Texture& instance();

    // The 2D texture of the image at `path`, from the cache if it was loaded before. 0 on failure
    // (logged once); a failed path is tried again on the next request. With
    // `system.anisotropy-color-only` only colour maps are filtered anisotropically: on normal and
    // specular maps (`colorMap` false) and the sky it changes little that shows, and a software
    // renderer pays for it on every lookup.
    static GLuint loadTexture(const std::string& path, bool colorMap = true,
                              ConsoleSink& console = ConsoleSink::console());

    // A cube map from one image per face, in face order from positive x (+x, -x, +y, -y, +z, -z),
    // cached under `name`. It holds linear light, as half floats: the images' values (gamma 2.2)
    // decoded, in every mipmap level. 0 when any face fails to load or is not square and of the
    // first face's size (logged once, naming the file); nothing is cached then, so the next request
    // tries again.
    static GLuint loadCubeMap(const std::vector<std::string>& faces, const std::string& name);

    // Advance one sampling setting, apply it to every texture in the store, print the new state
    // and return the same line. The anisotropy setting applies only while the minifying filter
    // reads mipmaps; under GL_NEAREST (F5) textures are at 1 and get the setting back when
    // the filter reads mipmaps again.
    static std::string cycleMinFilter();
    static std::string cycleMagFilter();
    static std::string cycleAnisotropy();
    // Sets `system.anisotropy` to `level` (at least 1) and applies it as the cycle does, without a
    // message; the frame-rate target lowers and restores the filtering.
    static void setAnisotropy(int level);

    // Holds the level in force at or below `most` (0: no bound) and applies it, while
    // `system.anisotropy` and the cycle's lines stay as the player chose: the display holds it at
    // 1 on a renderer whose anisotropic filtering can take seconds a frame (see Display).
    static void capAnisotropy(int most);
    // The level textures filtered anisotropically get now: the setting under the minifying
    // filter's rule and the cap.
    GLint anisotropyInForce() const;

    // Forgets every cached 2D texture so that the next request reads its file again. A texture
    // whose meshes are all gone is deleted at once; one still drawn with stays valid until its last
    // mesh lets go (`dropUser`), and one never handed to a mesh until exit.
    static void clear();

    // A mesh draws with `texture`, a name the store made (0 is ignored); each call is matched by
    // one `dropUser` while the same context lasts.
    static void addUser(GLuint texture);
    // The mesh no longer draws with `texture`; a forgotten texture is deleted with its last user
    // (when a context is current). Harmless after the store is gone, at exit.
    static void dropUser(GLuint texture);

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::map<std::string, GLuint> mTextures;
    // The textures loaded as colour maps: the ones the anisotropy applies to under
    // `system.anisotropy-color-only`.
    std::set<GLuint> mColorMaps;
    std::map<std::string, GLuint> mCubeMaps;
    GLint mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    GLint mMagFilter = GL_LINEAR;
    int mAnisotropyCap = 0; // the most anisotropy in force; 0 for no bound
    // Textures dropped from the cache by `clear`; still in use by earlier meshes.
    std::set<GLuint> mForgotten;
    // How many meshes draw with each texture they took from the store; a texture without an entry
    // was never handed to one.
    std::map<GLuint, unsigned> mUsers;

    // Deletes every texture of the store (while a context is current) and empties it. Runs when
    // the context they belong to ends (see `ContextCaches`) and at exit.
    void release();

  private:
    Texture();
    // Sets one integer parameter on every cached texture, 2D ones first, then the cube maps.
    void applyToAll(GLenum parameter, GLint value) const;
    // Sets the anisotropy level on every texture and cube map it applies to, 1 on the others.
    void applyAnisotropy(GLint level) const;
    // Deletes the forgotten `texture` no one draws with, or keeps it forgotten without a context.
    void forget(GLuint texture);
};
