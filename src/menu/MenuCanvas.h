#pragma once

#include "gl/GlObject.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

class Shader;

// Where the menus are drawn: flat, semi-transparent panels and text, painted into a texture of
// the window's size only when a menu's content changes, and laid over every frame with one quad.
// A menu then costs a frame about what the HUD does, however many rows it shows. The GL objects
// belong to the context current at the first paint and are deleted with the canvas, which must
// go while that context is current (the game owns it beside its display). Main thread only.
class MenuCanvas {
  public:
    MenuCanvas() = default;
    ~MenuCanvas();
    MenuCanvas(const MenuCanvas&) = delete;
    MenuCanvas& operator=(const MenuCanvas&) = delete;

    // Starts painting anew at the window's size (`system.width` x `system.height`): the canvas is
    // cleared to transparent. False when no context is current; nothing is painted then.
    bool begin();
    // A flat quad with its bottom-left corner at `corner` (pixels from the bottom-left of the
    // window) and `size` pixels; `color` with alpha.
    void panel(const glm::vec2& corner, const glm::vec2& size, const glm::vec4& color);
    // One string with its pen at `position` (pixels, baseline), through the text overlay, at
    // `scale` times the font's size.
    void text(const std::string& text, const glm::vec2& position, const glm::vec4& color,
              float scale = 1.0f);
    // Ends painting; the window's framebuffer is bound again.
    void end();
    // Lays the last painting over the bound framebuffer at the window's size.
    void present();
    // True once something was painted.
    bool painted() const { return mPainted; }

  private:
    struct FramebufferDelete {
        void operator()(GLuint name) const { glDeleteFramebuffers(1, &name); }
    };
    bool ensureGl();
    void quad(const glm::vec2& corner, const glm::vec2& size);

    std::shared_ptr<Shader> mShader;
    GlObject<FramebufferDelete> mFramebuffer;
    GlTexture mTexture;
    GlBuffer mVbo;
    GlVertexArray mVao;
    glm::ivec2 mSize{0, 0};
    glm::mat4 mProjection{1.0f};
    GLint mProjectionLocation = -1;
    GLint mColorLocation = -1;
    GLint mUseCanvasLocation = -1;
    GLint mCanvasLocation = -1;
    GLint mPreviousFramebuffer = 0;
    GLint mPreviousViewport[4] = {0, 0, 0, 0};
    bool mPainted = false;
    bool mLinked = false;
};
