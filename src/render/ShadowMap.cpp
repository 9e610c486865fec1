/*
 * Creates a square depth texture and a framebuffer that renders into it, and keeps both names
 * under one owner. The sizing constructor first brings the requested edge length into the driver's
 * range, then fills the texture, and only then attaches it to the framebuffer. Moving hands over
 * both names and leaves zeros behind, which release() takes as nothing to delete, so a name is
 * never deleted twice.
 */
#include "render/ShadowMap.h"

#include "core/Log.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The largest square both a texture and a viewport may have on this driver.
int largestSize() {
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The tightest limit wins: a texture limit of 16384 with viewport limits of 8192 and 16384
    // gives 8192.
    const int largest = std::min({texture, viewport[0], viewport[1]});
    // The queried values start at 0, so a query that writes nothing still yields a usable size of
    // 1.
    return largest < 1 ? 1 : largest;
}

} // namespace

ShadowMap::ShadowMap(int size) : mSize(size) {
    const int largest = largestSize();
    if (size < 1) {
        Log::error("Shadow map: system.shadow-size " + std::to_string(size) +
                   " is below 1, using 1");
        mSize = 1;
    } else if (size > largest) {
        Log::error("Shadow map: system.shadow-size " + std::to_string(size) +
                   " is above the driver's maximum of " + std::to_string(largest) + ", using " +
                   std::to_string(largest));
        mSize = largest;
    }
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, mSize, mSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat border[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mTexture, 0);
    // There is no colour attachment to draw to or read from; some drivers report a depth-only
    // framebuffer as incomplete unless both buffers are switched off.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // A failure is only logged: the names and `mSize` stay set, and release() still deletes them.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("Shadow map: Framebuffer is not complete");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

ShadowMap::~ShadowMap() {
    release();
}

ShadowMap::ShadowMap(ShadowMap&& other) noexcept
    : mTexture(std::exchange(other.mTexture, 0)),
      mFramebuffer(std::exchange(other.mFramebuffer, 0)), mSize(std::exchange(other.mSize, 0)) {}

ShadowMap& ShadowMap::operator=(ShadowMap&& other) noexcept {
    // Without this test, assigning an object to itself would delete the names it is about to take.
    if (this != &other) {
        release();
        mTexture = std::exchange(other.mTexture, 0);
        mFramebuffer = std::exchange(other.mFramebuffer, 0);
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

void ShadowMap::release() {
    if (mTexture != 0) {
        glDeleteTextures(1, &mTexture);
        mTexture = 0;
    }
    if (mFramebuffer != 0) {
        glDeleteFramebuffers(1, &mFramebuffer);
        mFramebuffer = 0;
    }
    mSize = 0;
}
