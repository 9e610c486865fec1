#pragma once

#include "gl/GlObject.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameObject;
class Shader;

// The text overlay: screen-space text drawn over the finished frame. It shows the heads-up
// display (level name, record, level time, the editor's hit point and selection, a debug line and
// a centred "Paused") or, in help mode, the list of function keys with the debug line. The 128
// ASCII glyphs are rasterised once from `paths.font` at `system.font-size` pixels, one
// single-channel texture each. One process-wide object, created on first use; main thread only.
//
// The HUD lines are plain data, set without an OpenGL context as the game runs (levels are also
// built where there is none). The GL objects (program, glyph textures, vertex buffer and array)
// are made at the first draw and belong to the context current then: they are deleted only while
// it is current, and drawing in another context builds them anew there.
class TextRenderer {
  public:
    // One rasterised character.
    struct Glyph {
        GlTexture texture;        // red channel coverage; 0 for a code that never loaded
        glm::ivec2 size{0, 0};    // bitmap width and rows in pixels
        glm::ivec2 bearing{0, 0}; // left and top bearing in pixels
        unsigned int advance = 0; // in 1/64 pixel
    };

    // One drawable text. Positions are in pixels from the bottom-left corner; y is the baseline.
    struct TextLine {
        std::string text;
        glm::vec2 position{0.0f, 0.0f};
        glm::ivec2 size{0, 0}; // measured width and height, filled for centred lines only
        bool centered = false;
        // For a centred line: how many rows below the middle it stands, a row being the font's
        // full height (highest ascent and deepest descent) and a small gap.
        int centredRow = 0;
    };

    // The single instance, created by the first call.
    static TextRenderer& instance();
    // The instance if it exists, else null; for callers that must not create it.
    static TextRenderer* existing();
    // Makes the vertex array and buffer of one screen quad (six vec4 vertices, attribute 0)
    // that the overlay and the menus refill per draw; needs a current context.
    static void makeQuadBuffers(GlVertexArray& vao, GlBuffer& vbo);

    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Draws the overlay of this frame into the bound framebuffer, over whatever is there: the help
    // lines and the debug line in help mode, else every HUD line in key order. Needs a context.
    void render();
    // Draws one string with its pen starting at `position` (pixels, baseline); scale 1 is the
    // font's size. Needs a context.
    void renderText(std::string_view text, const glm::vec2& position, float scale);
    // The same in `color` instead of `system.font-color` (the menus' rows).
    void renderText(std::string_view text, const glm::vec2& position, float scale,
                    const glm::vec4& color);
    // Rebuilds the screen projection from `system.width` and `system.height`. Called at set-up
    // and when the window is resized.
    void updateProjection();

    // The HUD lines. Each creates its line at its fixed place on first use and afterwards only
    // replaces the text, reusing the line's storage. Times in seconds.
    // "Level: " and the name; with `system.extended-hud` and the level's number in the index
    // (from 1) "Level 3: " and the name.
    void setLevelName(const std::string& name, unsigned number = 0);
    // "Jewels: " collected "/" total.
    void setJewels(int collected, int total);
    // "Power-up: " and the name of the power-up the marble holds ("Super jump").
    void setPowerUp(const std::string& title);
    // "Checkpoint": the marble respawns at a checkpoint after a fall.
    void setCheckpoint();
    // A short message (a fall), centred across the screen one row below the middle, so that it
    // never covers "Paused" in the middle.
    void setMessage(const std::string& text);
    void setRecordTime(float seconds);
    // Removes the record's line (a level without a record).
    void clearRecordTime();
    void setLevelTime(float seconds);
    // "Par: " and the time on the record's row: right of the record, or at the row's start when
    // there is none, followed by "   Gold: " and the gold time when `gold` is above 0. A par of 0
    // or below removes it.
    void setParTime(float seconds, float gold = 0.0f);
    // Appends `mark` to the par line, when there is one.
    void markPar(const std::string& mark);
    // The editor's keys on the three rows below the debug line, the lowest one naming the palette's
    // entry and whether the grid is on; shown by the editor while it is on, with the menus.
    void setEditorHelp(const std::string& palette, bool grid);
    void clearEditorHelp();
    void setHit(const glm::vec3& point);
    void setSelection(GameObject& object);
    void setDebug(const std::string& message);
    void setPaused(const std::string& text);
    void clearDebug();
    void clearSelection();
    void clearHit();
    void clearPaused();
    void clearJewels();
    void clearMessage();
    // While a replay plays: "Replay", or "Replay 2x" / "Replay 4x" when it plays faster.
    void setReplay(int speed);
    void clearReplay();
    // The ghost toggle's state as the console says it ("Ghost on", "Ghost off").
    void setGhost(const std::string& state);
    void clearPowerUp();
    void clearCheckpoint();

    // Width (sum of the advances) and height (largest top bearing) of `text` in pixels.
    glm::ivec2 measure(std::string_view text) const;

    // One drawn piece of the game's HUD (`system.game-hud`): a text, or the jewel's picture when
    // `icon`, with its pen (baseline start) and scale, and the box it covers in window pixels
    // (left, bottom, right, top; y up).
    struct HudPiece {
        const char* what = "";
        std::string_view text;
        glm::vec2 pen{0.0f, 0.0f};
        float scale = 1.0f;
        glm::vec4 box{0.0f};
        bool icon = false;
    };
    static constexpr std::size_t kMaxHudPieces = 20;
    // The game's HUD for the lines as they stand, placed in the window of `system.width` by
    // `system.height`: the level's line at the top left with the jewels' picture and count and the
    // power-up held under it, the running time large at the bottom centre with the record right
    // of it and the par (over the gold time) left of it, and the status lines ("Paused", a fall,
    // "Checkpoint", the finish's verdict, a replay, the ghost) stacked in one column across the
    // middle, each on its own row; the editor's and function keys' lines stay where the plain HUD
    // has them. Fills `out` and returns how many pieces it holds.
    std::size_t gameHudLayout(std::array<HudPiece, kMaxHudPieces>& out) const;
    // Whether the window holds the game HUD: at least 16 font sizes wide and 12 high. A smaller
    // one, where its pieces would run into each other, shows the plain rows instead.
    bool gameHudFits() const;
    // Where the pen of centred `line` starts in the window of `system.width` by
    // `system.height`: the line's measured box centred, lowered by its rows below the middle.
    glm::vec2 centredPen(const TextLine& line) const;
    // The pixel size the glyphs were made at; before they are, `system.font-size` as they will be.
    int fontSize() const;

    // Appends "(x, y, z)" with two decimals each, as the HUD and the editor write points.
    static void appendPoint(std::string& out, const glm::vec3& point);

    // The help text F1 prints: the help lines from F1 to F10 (and the turning keys with
    // `system.extended-hud`), joined by line feeds. The overlay's help lines are the same texts,
    // so the two cannot drift apart.
    static std::string helpText();
    // The help lines for the current settings, F10 (or the turning keys) first at the text
    // position of set-up time, one font size of that time apart upwards. Made again only when
    // `system.extended-hud` has changed since.
    const std::vector<TextLine>& helpLines();

    // A status line of an action: printed on standard output and, while help is shown, also set
    // as the debug line. Does not create the overlay.
    static void reportStatus(const std::string& message);

    // Deletes the GL objects now, while their context is current; the next draw builds them
    // again. Called before the window that owns the context goes away.
    void releaseGl();
    // Builds the GL objects, the glyphs among them, in the current context when they are missing
    // or belong to another one; for a caller that measures text before it draws any. False when
    // no context is current.
    bool ensureGl();

    bool mHelpVisible = false;
    std::map<int, Glyph> mGlyphs;
    std::map<std::string, TextLine, std::less<>> mTexts;
    std::shared_ptr<Shader> mShader;
    glm::mat4 mProjection{1.0f};
    GlBuffer mVbo;
    GlVertexArray mVao;
    std::vector<TextLine> mHelpLines;

  private:
    TextRenderer();

    void loadFont();
    // Forgets the GL objects without deleting them: their context is not current.
    void abandonGl();
    // The line `key`, created at `row` font sizes above the text position when it is new.
    TextLine& line(const char* key, int row);
    void erase(const char* key);
    // Puts the par at the start of its row, or right of the record when there is one.
    void placePar();

    // Where the par's row starts, and how far right of that it stands beside a record, in
    // pixels; fixed when the par's line is made, as every line's place is.
    float mParRowX = 0.0f;
    float mParColumn = 0.0f;
    // Draws the game's HUD (see `gameHudLayout`).
    void renderGameHud();
    // Draws `texture` as a coverage mask over the box (left, bottom, width, height) in `color`.
    void drawMask(GLuint texture, const glm::vec4& box, const glm::vec4& color);
    // The text program with `color`, texture unit 0 and the quads' vertex array and buffer bound,
    // for the draws of glyphs and masks that follow.
    void bindQuads(const glm::vec4& color);
    // Width, ascent and descent of `text` at scale 1.
    glm::ivec3 extent(std::string_view text) const;
    // The jewel's picture: a cut stone's outline as a coverage mask, made with the glyphs.
    GlTexture mJewelIcon;
    std::array<HudPiece, kMaxHudPieces> mHudPieces;

    // The first help line's place and the help's line spacing, from the settings at set-up.
    glm::vec2 mHelpOrigin;
    float mHelpSpacing;
    int mFontSize = 0;       // the glyphs' pixel size
    int mCentredRowStep = 0; // pixels from one centred row to the next

    std::uint64_t mContextId = 0; // the context the GL objects belong to; 0 when there are none
    bool mProgramLinked = false;
    int mProjectionLocation = -1;
    int mColorLocation = -1;
};
