/*
 * Paints a menu into an off-screen texture and lays that texture over the frame. After begin has
 * redirected drawing to the canvas's framebuffer, panel and text draw into it, and end returns to
 * the framebuffer and viewport that were bound before. present then draws the stored texture as
 * one quad, as often as wanted for one painting. panel and present share one shader, switched by
 * its useCanvas uniform, and one vertex buffer, refilled for each quad.
 */
#include "menu/MenuCanvas.h"

#include "config/Config.h"
#include "gl/Shader.h"
#include "render/TextRenderer.h"

#include <SFML/Window/Context.hpp>
#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

MenuCanvas::~MenuCanvas() {
    // Without a context the names cannot be deleted; the context took them with it.
    if (sf::Context::getActiveContextId() == 0) {
        mFramebuffer.abandon();
        mTexture.abandon();
        mVbo.abandon();
        mVao.abandon();
    }
}

bool MenuCanvas::ensureGl() {
    // The function pointer is null until the GL functions have been loaded, so a current context
    // alone is not enough.
    if (sf::Context::getActiveContextId() == 0 || glGenVertexArrays == nullptr) {
        return false;
    }
    // Made once. A shader that did not link is kept as well, so it is not built again at each
    // painting; begin then returns false and present draws nothing.
    if (!mShader) {
        mShader = std::make_shared<Shader>("shader/panel.vert", "shader/panel.frag");
        mLinked = mShader->isLinked();
        const GLuint program = mShader->mProgram;
        mProjectionLocation = mLinked ? glGetUniformLocation(program, "projection") : -1;
        mColorLocation = mLinked ? glGetUniformLocation(program, "panelColor") : -1;
        mUseCanvasLocation = mLinked ? glGetUniformLocation(program, "useCanvas") : -1;
        mCanvasLocation = mLinked ? glGetUniformLocation(program, "canvas") : -1;
        TextRenderer::makeQuadBuffers(mVao, mVbo);
    }
    // A texture side of 0 would leave the framebuffer incomplete, hence at least 1 pixel each way.
    const glm::ivec2 size(std::max(Config::system.width, 1), std::max(Config::system.height, 1));
    if (size != mSize || mFramebuffer.get() == 0) {
        mSize = size;
        mTexture = makeGlObject<GlTexture>(glGenTextures);
        glBindTexture(GL_TEXTURE_2D, mTexture.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // The canvas is laid down at one texel per pixel, so nearest filtering takes each texel
        // unblended.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        // This may run while another framebuffer is bound, so the binding is put back once the
        // texture is attached.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        mFramebuffer = makeGlObject<GlObject<FramebufferDelete>>(glGenFramebuffers);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture.get(),
                               0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        mProjection = glm::ortho(0.0f, static_cast<float>(size.x), 0.0f, static_cast<float>(size.y),
                                 -1.0f, 1.0f);
        // The new texture has no content yet; present skips it until end marks a finished
        // painting.
        mPainted = false;
    }
    return mLinked;
}

// A begin that returned true needs its end before the next begin: a second one would record the
// canvas's own framebuffer as the one to go back to.
bool MenuCanvas::begin() {
    if (!ensureGl()) {
        return false;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mPreviousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, mPreviousViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer.get());
    glViewport(0, 0, mSize.x, mSize.y);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Colour blended as everywhere, alpha accumulated: the canvas holds premultiplied colour.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

void MenuCanvas::quad(const glm::vec2& corner, const glm::vec2& size) {
    // Texture row 0 is the bottom of the canvas, as in the framebuffer, so v runs from 0 at y0 to
    // 1 at y1 and the picture stays upright.
    const float x0 = corner.x, y0 = corner.y, x1 = corner.x + size.x, y1 = corner.y + size.y;
    const float vertices[6][4] = {{x0, y1, 0.0f, 1.0f}, {x0, y0, 0.0f, 0.0f}, {x1, y0, 1.0f, 0.0f},
                                  {x0, y1, 0.0f, 1.0f}, {x1, y0, 1.0f, 0.0f}, {x1, y1, 1.0f, 1.0f}};
    glBindVertexArray(mVao.get());
    glBindBuffer(GL_ARRAY_BUFFER, mVbo.get());
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void MenuCanvas::panel(const glm::vec2& corner, const glm::vec2& size, const glm::vec4& color) {
    glUseProgram(mShader->mProgram);
    glUniformMatrix4fv(mProjectionLocation, 1, GL_FALSE, glm::value_ptr(mProjection));
    glUniform4fv(mColorLocation, 1, glm::value_ptr(color));
    glUniform1i(mUseCanvasLocation, 0);
    quad(corner, size);
    glUseProgram(0);
}

void MenuCanvas::text(const std::string& text, const glm::vec2& position, const glm::vec4& color,
                      float scale) {
    TextRenderer::instance().renderText(text, position, scale, color);
}

void MenuCanvas::end() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mPreviousFramebuffer));
    glViewport(mPreviousViewport[0], mPreviousViewport[1], mPreviousViewport[2],
               mPreviousViewport[3]);
    mPainted = true;
}

void MenuCanvas::present() {
    if (!mPainted || !mLinked || sf::Context::getActiveContextId() == 0) {
        return;
    }
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The stored colour is already multiplied by its alpha, so it is added as it is. White at
    // alpha 0.5 painted on the cleared canvas is stored as 0.5 in all four channels; GL_SRC_ALPHA
    // here would halve it again to 0.25.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(mShader->mProgram);
    glUniformMatrix4fv(mProjectionLocation, 1, GL_FALSE, glm::value_ptr(mProjection));
    glUniform1i(mUseCanvasLocation, 1);
    glUniform1i(mCanvasLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mTexture.get());
    quad(glm::vec2(0.0f), glm::vec2(mSize));
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (depthTest == GL_TRUE) {
        glEnable(GL_DEPTH_TEST);
    }
}
