#include "gl/Texture.h"

#include "config/Config.h"
#include "core/Log.h"
#include "gl/ContextCaches.h"
#include "gl/GlObject.h"
#include "gl/Image.h"

#include <GL/glx.h>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

// Whether `minFilter` reads mipmaps.
bool mipmapped(GLint minFilter) {
    return minFilter != GL_NEAREST && minFilter != GL_LINEAR;
}

// The level textures get under `minFilter`, at most `cap` (0: no bound). Anisotropic filtering
// picks among mipmaps; without them it has nothing to choose from, and a software renderer then
// samples the full texture for every footprint (a frame a hundred times slower). A level below 1
// is not a valid anisotropy.
GLint anisotropyLevel(GLint minFilter, int cap) {
    if (!mipmapped(minFilter)) {
        return 1;
    }
    const int level = Config::system.anisotropy < 1 ? 1 : Config::system.anisotropy;
    return cap > 0 && level > cap ? cap : level;
}

// Whether a texture is filtered anisotropically: every one, or with `system.anisotropy-color-only`
// the colour maps alone (a cube map is never one).
bool anisotropic(bool colorMap) {
    return colorMap || !Config::system.anisotropyColorOnly;
}

// Filters, wrapping (on every coordinate the target has) and anisotropy level of the texture
// bound to `target`.
void setSampling(GLenum target, GLint minFilter, GLint magFilter, GLint wrap, GLint anisotropy) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_CUBE_MAP) {
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    }
    glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
}

void upload(GLenum target, const Image& image) {
    // Unpack alignment stays at OpenGL's default of 4, the same padding as the image rows.
    glTexImage2D(target, 0, GL_RGB, static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, GL_BGR, GL_UNSIGNED_BYTE, image.bits);
}

// The cube map `encoded` (`faces` faces of `levels` mipmap levels each, 8 bits per channel with
// the images' gamma of 2.2) into `linear` as half floats in linear light. Each texel is decoded
// once here rather than in every pixel of every frame the sky covers, which saved a software
// renderer about a tenth of the sky's cost; the mipmaps are the encoded ones decoded, so every
// level holds the values the sky showed before.
void uploadLinear(GLuint encoded, GLuint linear, size_t faces, int levels) {
    static const std::array<float, 256> kDecode = [] {
        std::array<float, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = std::pow(static_cast<float>(i) / 255.0f, 2.2f);
        }
        return table;
    }();
    std::vector<unsigned char> bytes;
    std::vector<float> texels;
    for (int level = 0; level < levels; ++level) {
        for (size_t face = 0; face < faces; ++face) {
            const auto target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
            glBindTexture(GL_TEXTURE_CUBE_MAP, encoded);
            GLint size = 0;
            glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &size);
            const auto count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
            // Four bytes a texel keep every row aligned whatever the size.
            bytes.resize(4 * count);
            texels.resize(3 * count);
            glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t c = 0; c < 3; ++c) {
                    texels[3 * i + c] = kDecode[bytes[4 * i + c]];
                }
            }
            glBindTexture(GL_TEXTURE_CUBE_MAP, linear);
            glTexImage2D(target, level, GL_RGB16F, size, size, 0, GL_RGB, GL_FLOAT, texels.data());
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// The largest side the driver takes for `limit` (GL_MAX_TEXTURE_SIZE or
// GL_MAX_CUBE_MAP_TEXTURE_SIZE); an image above it would decode for nothing and upload nothing.
unsigned largestSide(GLenum limit) {
    GLint side = 0;
    glGetIntegerv(limit, &side);
    return side > 0 ? static_cast<unsigned>(side) : 1;
}

// Whether the store exists now: meshes that outlive it at exit have no users to drop.
bool gStoreAlive = false;

const char* minFilterName(GLint filter) {
    switch (filter) {
    case GL_NEAREST:
        return "GL_NEAREST";
    case GL_NEAREST_MIPMAP_NEAREST:
        return "GL_NEAREST_MIPMAP_NEAREST";
    default:
        return "GL_LINEAR_MIPMAP_LINEAR";
    }
}

std::string announce(std::string line) {
    std::cout << line << std::endl;
    return line;
}

} // namespace

Texture& Texture::instance() {
    static Texture store;
    return store;
}

Texture::Texture() {
    gStoreAlive = true;
    ContextCaches::add(this, [this] { release(); });
}

Texture::~Texture() {
    ContextCaches::remove(this);
    release();
    gStoreAlive = false;
}

void Texture::release() {
    // The store outlives the game's objects; at exit the window (and with it the context that
    // owns the textures) may already be gone, and then there is nothing left to delete.
    if (glXGetCurrentContext() != nullptr) {
        for (const auto& entry : mTextures) {
            glDeleteTextures(1, &entry.second);
        }
        for (const auto& entry : mCubeMaps) {
            glDeleteTextures(1, &entry.second);
        }
        for (GLuint name : mForgotten) {
            glDeleteTextures(1, &name);
        }
    }
    mTextures.clear();
    mColorMaps.clear();
    mCubeMaps.clear();
    mForgotten.clear();
    mUsers.clear();
}

GLuint Texture::loadTexture(const std::string& path, bool colorMap, ConsoleSink& console) {
    Texture& store = instance();
    const auto cached = store.mTextures.find(path);
    if (cached != store.mTextures.end()) {
        if (colorMap && store.mColorMaps.insert(cached->second).second && !anisotropic(false)) {
            // First used as a normal or specular map, now also as a colour map.
            glBindTexture(GL_TEXTURE_2D, cached->second);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            store.anisotropyInForce());
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        return cached->second;
    }
    const std::shared_ptr<Image> image = loadImage(path, console, largestSide(GL_MAX_TEXTURE_SIZE));
    if (!image) {
        console.errorOnce("Texture: " + path + " not loaded");
        return 0;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    upload(GL_TEXTURE_2D, *image);
    glGenerateMipmap(GL_TEXTURE_2D);
    setSampling(GL_TEXTURE_2D, store.mMinFilter, store.mMagFilter, GL_REPEAT,
                anisotropic(colorMap) ? store.anisotropyInForce() : 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    console.print("Texture: " + path + " loaded");
    store.mTextures[path] = texture;
    if (colorMap) {
        store.mColorMaps.insert(texture);
    }
    return texture;
}

GLuint Texture::loadCubeMap(const std::vector<std::string>& faces, const std::string& name) {
    Texture& store = instance();
    const auto cached = store.mCubeMaps.find(name);
    if (cached != store.mCubeMaps.end()) {
        return cached->second;
    }
    // A cube has six faces; further entries have no face target to go to.
    const size_t count = faces.size() < 6 ? faces.size() : 6;
    std::vector<std::shared_ptr<Image>> images(count);
    const unsigned maxSide = count > 0 ? largestSide(GL_MAX_CUBE_MAP_TEXTURE_SIZE) : 0;
    for (size_t i = 0; i < count; ++i) {
        images[i] = loadImage(faces[i], ConsoleSink::console(), maxSide);
        if (!images[i]) {
            Log::errorOnce("Texture: " + name + " not loaded");
            return 0;
        }
        // OpenGL refuses a face that is not square or not the size of the others, and the cube
        // would stay incomplete: black, and cached as if it had loaded.
        const Image& face = *images[i];
        const Image& first = *images[0];
        if (face.width != face.height || face.width != first.width) {
            const std::string size =
                std::to_string(face.width) + " x " + std::to_string(face.height) + " pixels; ";
            Log::errorOnce("Texture: " + faces[i] + " is " + size +
                           (face.width != face.height
                                ? "a face of " + name + " must be square"
                                : "the faces of " + name + " must be of one size, as " + faces[0] +
                                      " (" + std::to_string(first.width) + " x " +
                                      std::to_string(first.height) + ")"));
            return 0;
        }
    }
    // The faces and their mipmaps as the images store them; the kept texture takes them over in
    // linear light.
    GLuint encodedName = 0;
    glGenTextures(1, &encodedName);
    const GlTexture encoded(encodedName); // only needed until the linear copy is made
    glBindTexture(GL_TEXTURE_CUBE_MAP, encoded.get());
    for (size_t i = 0; i < count; ++i) {
        upload(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), *images[i]);
    }
    // Mipmaps need all six faces; a shorter list is kept as the incomplete texture it is.
    int levels = count > 0 ? 1 : 0;
    if (count == 6) {
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        for (unsigned size = images[0]->width; size > 1; size /= 2) {
            ++levels;
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    uploadLinear(encoded.get(), texture, count, levels);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    // The sky is seen from its centre, where anisotropic filtering has little to sharpen.
    setSampling(GL_TEXTURE_CUBE_MAP, store.mMinFilter, store.mMagFilter, GL_CLAMP_TO_EDGE,
                anisotropic(false) ? store.anisotropyInForce() : 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    std::cout << "Texture: " << name << " loaded" << std::endl;
    store.mCubeMaps[name] = texture;
    return texture;
}

void Texture::applyToAll(GLenum parameter, GLint value) const {
    for (const auto& entry : mTextures) {
        glBindTexture(GL_TEXTURE_2D, entry.second);
        glTexParameteri(GL_TEXTURE_2D, parameter, value);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const auto& entry : mCubeMaps) {
        glBindTexture(GL_TEXTURE_CUBE_MAP, entry.second);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, parameter, value);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void Texture::applyAnisotropy(GLint level) const {
    // The others are set too, to 1 under the colour-only rule: the rule may have changed since
    // they were loaded (the settings read again).
    for (const auto& entry : mTextures) {
        glBindTexture(GL_TEXTURE_2D, entry.second);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        anisotropic(mColorMaps.count(entry.second) != 0) ? level : 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const auto& entry : mCubeMaps) {
        glBindTexture(GL_TEXTURE_CUBE_MAP, entry.second);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        anisotropic(false) ? level : 1);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

std::string Texture::cycleMinFilter() {
    Texture& store = instance();
    switch (store.mMinFilter) {
    case GL_NEAREST:
        store.mMinFilter = GL_NEAREST_MIPMAP_NEAREST;
        break;
    case GL_NEAREST_MIPMAP_NEAREST:
        store.mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
        break;
    default:
        store.mMinFilter = GL_NEAREST;
        break;
    }
    store.applyToAll(GL_TEXTURE_MIN_FILTER, store.mMinFilter);
    store.applyAnisotropy(store.anisotropyInForce());
    return announce(std::string("GL_TEXTURE_MIN_FILTER: ") + minFilterName(store.mMinFilter));
}

std::string Texture::cycleMagFilter() {
    Texture& store = instance();
    store.mMagFilter = store.mMagFilter == GL_NEAREST ? GL_LINEAR : GL_NEAREST;
    store.applyToAll(GL_TEXTURE_MAG_FILTER, store.mMagFilter);
    return announce(std::string("GL_TEXTURE_MAG_FILTER: ") +
                    (store.mMagFilter == GL_NEAREST ? "GL_NEAREST" : "GL_LINEAR"));
}

std::string Texture::cycleAnisotropy() {
    Texture& store = instance();
    int& level = Config::system.anisotropy;
    // Doubling a level below 1 would never reach the maximum; such a level restarts at 1 too.
    level = (level >= Config::system.anisotropyMax || level < 1) ? 1 : level * 2;
    store.applyAnisotropy(store.anisotropyInForce());
    return announce("GL_TEXTURE_MAX_ANISOTROPY_EXT: " + std::to_string(level));
}

void Texture::capAnisotropy(int most) {
    Texture& store = instance();
    store.mAnisotropyCap = most < 0 ? 0 : most;
    store.applyAnisotropy(store.anisotropyInForce());
}

GLint Texture::anisotropyInForce() const {
    return anisotropyLevel(mMinFilter, mAnisotropyCap);
}

void Texture::setAnisotropy(int level) {
    Config::system.anisotropy = level < 1 ? 1 : level;
    Texture& store = instance();
    store.applyAnisotropy(store.anisotropyInForce());
}

void Texture::clear() {
    Texture& store = instance();
    for (const auto& entry : store.mTextures) {
        const GLuint texture = entry.second;
        if (texture == 0) {
            continue;
        }
        const auto users = store.mUsers.find(texture);
        if (users != store.mUsers.end() && users->second == 0) {
            // Its meshes are all gone: no one can draw with it any more.
            store.forget(texture);
        } else {
            store.mForgotten.insert(texture);
        }
    }
    store.mTextures.clear();
    store.mColorMaps.clear();
}

void Texture::addUser(GLuint texture) {
    if (texture != 0) {
        ++instance().mUsers[texture];
    }
}

void Texture::dropUser(GLuint texture) {
    if (texture == 0 || !gStoreAlive) {
        return;
    }
    Texture& store = instance();
    const auto users = store.mUsers.find(texture);
    if (users == store.mUsers.end() || users->second == 0) {
        return;
    }
    --users->second;
    if (users->second == 0 && store.mForgotten.count(texture) != 0) {
        store.forget(texture);
    }
}

void Texture::forget(GLuint texture) {
    // Without a context the name cannot be deleted; it stays forgotten and goes with the rest.
    if (glXGetCurrentContext() == nullptr) {
        mForgotten.insert(texture);
        return;
    }
    glDeleteTextures(1, &texture);
    mForgotten.erase(texture);
    mUsers.erase(texture);
    mColorMaps.erase(texture);
}
