/*
 * Draws the text overlay: FreeType renders the ASCII glyphs into one texture each, and every glyph
 * goes to the screen as a textured quad. The setters only store strings under fixed keys in
 * `mTexts`; render() later chooses between the help, the game HUD and the plain rows and draws
 * what is stored. GL objects are made on demand by ensureGl() for the context that is active, and
 * made anew when another one is. gameHudLayout() reads the stored strings back and cuts them at
 * known prefixes and separators, so the wording in the setters and the cuts there must change
 * together.
 */
#include "render/TextRenderer.h"

#include "base/RegularFile.h"
#include "config/Config.h"
#include "config/GamePaths.h"
#include "core/Log.h"
#include "gl/Shader.h"
#include "scene/GameObject.h"

#include <SFML/Window/Context.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>

namespace {

// The help lines, bottom to top: the turning keys under F10 (the mouse is not the only way to
// turn; only with `system.extended-hud`), then F10 up to F1, so the screen reads top down as the
// console does.
const char* const kHelpLines[] = {"Q / E: Turn left / right",
                                  "F10: Cycle MSAA qualities",
                                  "F9: Transparency on/off",
                                  "F8: View frustum culling on/off",
                                  "F7: Bloom, HDR, Tone mapping on/off",
                                  "F6: Cycle anisotropic filtering qualities",
                                  "F5: Cycle mip mapping qualities",
                                  "F4: Cycle texture sampling qualities",
                                  "F3: Wireframe on/off",
                                  "F2: Performance output on/off",
                                  "F1: Display this help text"};

// Rows of the HUD lines above the text position, in font sizes.
constexpr int kLevelNameRow = 0;
constexpr int kRecordTimeRow = 1;
constexpr int kLevelTimeRow = 2;
constexpr int kHitRow = 3;
constexpr int kSelectionRow = 4;
constexpr int kJewelsRow = 5;
constexpr int kReplayRow = 6;
constexpr int kGhostRow = 7;
constexpr int kPowerUpRow = 8;
constexpr int kCheckpointRow = 9;
// Above the middle, where the game HUD's status lines never reach.
constexpr int kEditorPaletteRow = 13;
constexpr int kEditorKeysRow = 14; // and the row above
// The help takes rows 0 to 10 at most, so a debug line at the same font size and text position
// stands clear above it.
constexpr int kDebugRow = 16;
// Where the par stands on the record's row, in font sizes from the text position.
constexpr float kParColumn = 9.0f;

// The help lines shown with the current settings: the last ten, or all eleven with the turning
// keys.
std::size_t firstHelpLine() {
    return Config::system.extendedHud ? 0 : 1;
}

// Glyph bitmaps beyond this size would cost hundreds of megabytes for no readable gain.
constexpr int kMaxFontSize = 512;

// The FreeType library and one face, each released by its single owner.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    ~FreeTypeLibrary() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};
// Has to be destroyed before the library it came from, because FT_Done_FreeType also discards the
// faces still open.
struct FreeTypeFace {
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// Appends `value` in fixed notation with two decimals, without a temporary string.
void appendFixed(std::string& out, float value) {
    char buffer[64];
    // snprintf returns the length the whole text would have had, so the copy below is capped at
    // the 63 characters the buffer can hold. A negative result, an encoding error, appends
    // nothing.
    const int length = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    if (length > 0) {
        out.append(buffer,
                   std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
    }
}

// The game HUD's sizes: the running time at up to twice the font's size, as far as a tenth of the
// window's height allows (a small window is not filled by it); the jewel's picture one font size
// square.
constexpr float kTimeScale = 2.0f;
constexpr float kTimeRowsPerWindow = 10.0f;
// The smallest window, in font sizes, that holds the game HUD's corners, bottom row and status
// column apart; a smaller one shows the plain rows.
constexpr int kGameHudColumns = 16;
// At a font size of 48 the game HUD needs a window of at least 768 by 576 pixels.
constexpr int kGameHudRows = 12;
const glm::vec4 kJewelColor{0.35f, 0.85f, 1.0f, 1.0f};
constexpr int kIconSize = 32;

// A cut stone seen from the side: a crown narrowing to its table at the top, the girdle, and the
// pavilion down to its point; the girdle and the facets' edges a little darker.
void makeJewelIcon(GlTexture& icon) {
    std::array<unsigned char, kIconSize * kIconSize> mask{};
    for (int row = 0; row < kIconSize; ++row) {
        const float v = (static_cast<float>(row) + 0.5f) / kIconSize; // 0 at the top
        for (int column = 0; column < kIconSize; ++column) {
            // Distance from the vertical centre line, 0 in the middle to 1 at either side, so the
            // two halves of the stone mirror each other.
            const float u =
                std::fabs((static_cast<float>(column) + 0.5f) / kIconSize * 2.0f - 1.0f);
            // Half the stone's width at this height. It grows from 0.55 at v = 0.12 to 0.95 at v =
            // 0.4, where the lower part takes over at the same 0.95 and shrinks to 0 at v = 0.95.
            // Rows outside that span keep 0 and stay blank.
            float half = 0.0f;
            if (v >= 0.12f && v < 0.4f) {
                half = 0.55f + (v - 0.12f) / 0.28f * 0.4f;
            } else if (v >= 0.4f && v < 0.95f) {
                half = 0.95f * (0.95f - v) / 0.55f;
            }
            unsigned char value = u < half ? 255 : 0;
            // With 32 rows this band catches rows 12 and 13, whose centres lie at v = 0.39 and
            // 0.42.
            const bool girdle = v >= 0.38f && v < 0.43f;
            // The facet edge follows 45 percent of the half width, so it slants with the outline
            // and meets it at the point.
            const bool facet = std::fabs(u - half * 0.45f) < 0.05f && v >= 0.12f;
            if (value != 0 && (girdle || facet)) {
                value = 150;
            }
            mask[static_cast<std::size_t>(row * kIconSize + column)] = value;
        }
    }
    icon = makeGlObject<GlTexture>(glGenTextures);
    glBindTexture(GL_TEXTURE_2D, icon.get());
    // The mask is tightly packed bytes; an alignment of 1 keeps the upload right for any
    // `kIconSize`, not just multiples of 4. The default of 4 is put back afterwards for other
    // uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, kIconSize, kIconSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 mask.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// `text` after `prefix`, or all of it when it does not start so.
std::string_view after(std::string_view text, std::string_view prefix) {
    // The result is a view into the same characters, so it lives no longer than the string behind
    // `text`. "Jewels: 3/10" with the prefix "Jewels: " gives "3/10".
    return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

// A function-local static, made on the first call, so it does not depend on the order in which
// globals are initialised. It lets existing() look at the renderer without creating it.
std::unique_ptr<TextRenderer>& slot() {
    static std::unique_ptr<TextRenderer> renderer;
    return renderer;
}

} // namespace

void TextRenderer::appendPoint(std::string& out, const glm::vec3& point) {
    out += '(';
    appendFixed(out, point.x);
    out += ", ";
    appendFixed(out, point.y);
    out += ", ";
    appendFixed(out, point.z);
    out += ')';
}

// Creates the renderer on first use. The constructor needs no GL context, since the GL objects
// wait for ensureGl().
TextRenderer& TextRenderer::instance() {
    std::unique_ptr<TextRenderer>& renderer = slot();
    if (!renderer) {
        renderer.reset(new TextRenderer());
    }
    return *renderer;
}

// Null until instance() has been called once; callers have to check.
TextRenderer* TextRenderer::existing() {
    return slot().get();
}

// The help's origin and line spacing are copied from the settings here, so lines rebuilt after a
// later reload keep the place and spacing of the first ones.
TextRenderer::TextRenderer()
    : mHelpOrigin(Config::system.textPosition),
      mHelpSpacing(static_cast<float>(Config::system.fontSize)) {
    mHelpLines.reserve(std::size(kHelpLines));
    helpLines();
    updateProjection();
}

const std::vector<TextRenderer::TextLine>& TextRenderer::helpLines() {
    const std::size_t first = firstHelpLine();
    // The number of lines tells which setting they were built for: 11 with the turning keys, 10
    // without. An empty list matches neither, so the constructor's call builds them.
    if (mHelpLines.size() == std::size(kHelpLines) - first) {
        return mHelpLines;
    }
    // The setting changed (a reload): the lines stand where the help's first line stood.
    mHelpLines.clear();
    for (std::size_t i = first; i < std::size(kHelpLines); ++i) {
        TextLine help;
        help.text = kHelpLines[i];
        // Subtracting `first` leaves no gap when the turning keys are left out: F10 then stands at
        // the origin and F1 nine spacings above it.
        help.position =
            glm::vec2(mHelpOrigin.x, mHelpOrigin.y + static_cast<float>(i - first) * mHelpSpacing);
        mHelpLines.push_back(std::move(help));
    }
    return mHelpLines;
}

TextRenderer::~TextRenderer() {
    // At exit the context may be gone, or another one current; names are only deleted in their
    // own context.
    if (mContextId != 0 && sf::Context::getActiveContextId() == mContextId) {
        releaseGl();
    } else {
        abandonGl();
    }
}

// Makes sure the GL objects belong to the active context, and returns false when nothing can be
// drawn yet. Cheap once set up, so render() and renderText() both call it each time.
bool TextRenderer::ensureGl() {
    const std::uint64_t active = sf::Context::getActiveContextId();
    // The function pointer is null until the GL loader has run, even if a context is already
    // active.
    if (active == 0 || glGenVertexArrays == nullptr) {
        return false;
    }
    if (active == mContextId) {
        return true;
    }
    // The old names belong to another context, where the same numbers may mean other objects, so
    // they are dropped without being deleted here.
    abandonGl();
    // Set before the loading below, because updateProjection() uploads only when the active
    // context is this one. It also means that a failed shader or font is not tried again until the
    // context changes or the GL objects are released.
    mContextId = active;

    mShader = std::make_shared<Shader>("shader/text.vert", "shader/text.frag");
    // A program that did not link (its files are reported) draws nothing.
    GLint linked = GL_FALSE;
    if (mShader->mProgram != 0) {
        glGetProgramiv(mShader->mProgram, GL_LINK_STATUS, &linked);
    }
    // An unlinked program does not make ensureGl() fail; renderText() and drawMask() check this
    // flag and draw nothing.
    mProgramLinked = linked == GL_TRUE;
    // Looked up directly: a program without them draws anyway, silently.
    mProjectionLocation =
        mProgramLinked ? glGetUniformLocation(mShader->mProgram, "projection") : -1;
    mColorLocation = mProgramLinked ? glGetUniformLocation(mShader->mProgram, "textColor") : -1;

    loadFont();
    makeJewelIcon(mJewelIcon);
    // A centred line set before the glyphs existed was measured as empty.
    for (auto& entry : mTexts) {
        if (entry.second.centered) {
            entry.second.size = measure(entry.second.text);
        }
    }

    makeQuadBuffers(mVao, mVbo);

    // The new program has no matrix yet, so the projection has to be uploaded again for every new
    // context.
    updateProjection();
    return true;
}

// Rebuilds the glyph table from the configured font. On an early return the table stays empty and
// text measures as zero; errors are logged once, not on each attempt.
void TextRenderer::loadFont() {
    mGlyphs.clear();
    // Declared before the face so that it is destroyed after it, on the early returns too.
    FreeTypeLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        // Cleared so that the destructor does not shut down a library that never started.
        ft.library = nullptr;
        Log::errorOnce("FreeType: Could not initialize FreeType library.");
        return;
    }
    const std::string path = GamePaths::current().data(Config::paths.font);
    FreeTypeFace font;
    // A pipe would be waited on for ever, a device read without end.
    if (RegularFile::check(path) != RegularFile::Status::Ok ||
        FT_New_Face(ft.library, path.c_str(), 0, &font.face) != 0) {
        font.face = nullptr;
        Log::errorOnce("FreeType: Could not load font:" + path);
        return;
    }
    Log::message("FreeType: Font loaded: " + path);

    int size = Config::system.fontSize;
    if (size < 1 || size > kMaxFontSize) {
        Log::errorOnce("FreeType: Font size out of range (1 to 512): " + std::to_string(size));
        size = std::clamp(size, 1, kMaxFontSize);
    }
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(size));
    mFontSize = size;
    int ascent = 0;
    int descent = 0;
    // Glyph rows are packed bytes of any width; with the default alignment of 4, a glyph 7 pixels
    // wide would be read as 8 bytes a row and come out sheared.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int c = 0; c < 128; ++c) {
        // A character that fails is left out of the table and the others still load.
        if (FT_Load_Char(font.face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
            Log::errorOnce("FreeType: Failed to load Glyph: " + std::to_string(c));
            continue;
        }
        const FT_GlyphSlot slot = font.face->glyph;
        Glyph glyph;
        glyph.texture = makeGlObject<GlTexture>(glGenTextures);
        glBindTexture(GL_TEXTURE_2D, glyph.texture.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(slot->bitmap.width),
                     static_cast<GLsizei>(slot->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE,
                     slot->bitmap.buffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glyph.size =
            glm::ivec2(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
        // The bearing is the offset from the pen to the bitmap's left edge and from the baseline
        // up to its top edge.
        glyph.bearing = glm::ivec2(slot->bitmap_left, slot->bitmap_top);
        // FreeType gives the advance in 1/64 pixel, so its users divide by 64.
        glyph.advance = static_cast<unsigned int>(slot->advance.x);
        // The tallest rise above and the deepest drop below the baseline over all loaded glyphs. A
        // glyph of 20 rows with a bearing of 14 drops 6 pixels.
        ascent = std::max(ascent, glyph.bearing.y);
        descent = std::max(descent, glyph.size.y - glyph.bearing.y);
        mGlyphs[c] = std::move(glyph);
    }
    // A centred line below the middle keeps clear of every glyph of the line above it, with a
    // quarter of the font size between.
    mCentredRowStep = ascent + descent + std::max(2, size / 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Deletes the GL objects while their context is active, and otherwise only forgets them. The
// stored texts are kept, so the next ensureGl() builds everything again and the overlay returns
// unchanged.
void TextRenderer::releaseGl() {
    if (mContextId == 0 || sf::Context::getActiveContextId() != mContextId) {
        abandonGl();
        return;
    }
    mGlyphs.clear();
    mJewelIcon.reset();
    mVbo.reset();
    mVao.reset();
    mShader.reset();
    mProgramLinked = false;
    mContextId = 0;
}

void TextRenderer::abandonGl() {
    // Each texture gives up its name before clear() destroys the glyphs, so that no deletion
    // reaches a context the names do not belong to.
    for (auto& entry : mGlyphs) {
        entry.second.texture.abandon();
    }
    mGlyphs.clear();
    mJewelIcon.abandon();
    mVbo.abandon();
    mVao.abandon();
    // The program object is shared by every context of the window system, unlike the vertex
    // array, so the shader may still delete it.
    mShader.reset();
    mProgramLinked = false;
    mContextId = 0;
}

// Maps one unit to one pixel with the origin at the bottom left, so larger y values stand higher.
// To be called again when the configured window size changes. The matrix is kept even when it
// cannot be uploaded yet.
void TextRenderer::updateProjection() {
    mProjection = glm::ortho(0.0f, static_cast<float>(Config::system.width), 0.0f,
                             static_cast<float>(Config::system.height), -1.0f, 1.0f);
    if (mProgramLinked && mProjectionLocation != -1 &&
        sf::Context::getActiveContextId() == mContextId) {
        // A uniform is set on the program in use, so the shader has to be bound around the upload.
        glUseProgram(mShader->mProgram);
        glUniformMatrix4fv(mProjectionLocation, 1, GL_FALSE, glm::value_ptr(mProjection));
        glUseProgram(0);
    }
}

// Draws one of three views: the help, which hides everything but the debug line; the game HUD, if
// it is switched on and the window is large enough; or else every stored line at its own place.
void TextRenderer::render() {
    if (!Config::system.textOutput || !ensureGl()) {
        return;
    }
    // The overlay lies over everything drawn before it.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // The state read above is put back at the end, so the caller's depth testing is unchanged.
    glDisable(GL_DEPTH_TEST);
    if (mHelpVisible) {
        const std::vector<TextLine>& lines = helpLines();
        for (auto help = lines.rbegin(); help != lines.rend(); ++help) {
            renderText(help->text, help->position, 1.0f);
        }
        const auto debug = mTexts.find("debug");
        if (debug != mTexts.end()) {
            renderText(debug->second.text, debug->second.position, 1.0f);
        }
    } else if (Config::system.gameHud && gameHudFits()) {
        renderGameHud();
    } else {
        for (const auto& [key, line] : mTexts) {
            if (line.centered) {
                // A centred line's place is worked out at each draw, so it follows a changed
                // window size; the other lines keep the position they were created with.
                renderText(line.text, centredPen(line), 1.0f);
            } else {
                renderText(line.text, line.position, 1.0f);
            }
        }
    }
    if (depthTest == GL_TRUE) {
        glEnable(GL_DEPTH_TEST);
    }
}

void TextRenderer::renderText(std::string_view text, const glm::vec2& position, float scale) {
    renderText(text, position, scale, Config::system.fontColor);
}

// Draws `text` from left to right with `position` as the pen's start on the baseline. The one
// vertex buffer is overwritten and drawn once per glyph. Ends with nothing bound.
void TextRenderer::renderText(std::string_view text, const glm::vec2& position, float scale,
                              const glm::vec4& color) {
    if (!Config::system.textOutput || !ensureGl() || !mProgramLinked) {
        return;
    }
    bindQuads(color);

    float x = position.x;
    for (const char c : text) {
        // A code that never loaded (or lies outside ASCII) becomes an empty glyph: no quad and
        // no advance.
        const Glyph& glyph = mGlyphs[static_cast<unsigned char>(c)];
        // A space has no bitmap and so no quad, but its advance below still moves the pen.
        if (glyph.size.x > 0 && glyph.size.y > 0) {
            const float xpos = x + static_cast<float>(glyph.bearing.x) * scale;
            // The quad starts below the baseline by the part of the glyph that hangs under it: 20
            // rows with a bearing of 14 start 6 pixels lower.
            const float ypos =
                position.y - static_cast<float>(glyph.size.y - glyph.bearing.y) * scale;
            const float w = static_cast<float>(glyph.size.x) * scale;
            const float h = static_cast<float>(glyph.size.y) * scale;
            // FreeType's first bitmap row is the top one and lands at texture coordinate 0, so the
            // upper corners take v = 0 and the lower ones v = 1.
            const float vertices[6][4] = {
                {xpos, ypos + h, 0.0f, 0.0f}, {xpos, ypos, 0.0f, 1.0f},
                {xpos + w, ypos, 1.0f, 1.0f}, {xpos, ypos + h, 0.0f, 0.0f},
                {xpos + w, ypos, 1.0f, 1.0f}, {xpos + w, ypos + h, 1.0f, 0.0f}};
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
            glBindTexture(GL_TEXTURE_2D, glyph.texture.get());
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        // The integer division drops fractions of a pixel, an advance of 1000 giving 15, so at
        // scale 1 the pen moves by whole pixels. extent() divides the same way, which keeps
        // measured and drawn widths equal.
        x += static_cast<float>(glyph.advance / 64) * scale;
    }

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

glm::vec2 TextRenderer::centredPen(const TextLine& line) const {
    const int x = Config::system.width / 2 - line.size.x / 2;
    const int y = Config::system.height / 2 - line.size.y / 2 - line.centredRow * mCentredRowStep;
    return glm::vec2(static_cast<float>(x), static_cast<float>(y));
}

int TextRenderer::fontSize() const {
    return mGlyphs.empty() ? std::clamp(Config::system.fontSize, 1, kMaxFontSize) : mFontSize;
}

// Keeps the width and the rise above the baseline and drops extent()'s third part, the depth below
// it.
glm::ivec2 TextRenderer::measure(std::string_view text) const {
    return glm::ivec2(extent(text));
}

// Finds the line or creates it with its position at `row`. The position is set only on creation,
// so a later change of the text position or font size moves a line only after it has been erased
// and set again.
TextRenderer::TextLine& TextRenderer::line(const char* key, int row) {
    auto found = mTexts.find(key);
    if (found == mTexts.end()) {
        TextLine created;
        created.position = Config::system.textPosition +
                           glm::vec2(0.0f, static_cast<float>(row * Config::system.fontSize));
        found = mTexts.emplace(key, std::move(created)).first;
    }
    return found->second;
}

void TextRenderer::erase(const char* key) {
    const auto found = mTexts.find(key);
    // A missing key is fine, so the clear methods may be called whether or not their line was set.
    if (found != mTexts.end()) {
        mTexts.erase(found);
    }
}

void TextRenderer::setLevelName(const std::string& name, unsigned number) {
    std::string& text = line("levelName", kLevelNameRow).text;
    // Number 0 means the level has none to show: "Level: Name" in place of "Level 3: Name".
    if (number == 0 || !Config::system.extendedHud) {
        text.assign("Level: ");
    } else {
        text.assign("Level ");
        text.append(std::to_string(number));
        text.append(": ");
    }
    text.append(name);
}

void TextRenderer::setJewels(int collected, int total) {
    std::string& text = line("jewels", kJewelsRow).text;
    // gameHudLayout() strips exactly this prefix and shows the jewel's picture in its place.
    text.assign("Jewels: ");
    text.append(std::to_string(collected));
    text.push_back('/');
    text.append(std::to_string(total));
}

void TextRenderer::setMessage(const std::string& text) {
    // The row only sets a position that goes unused, because a centred line is placed by
    // centredPen() or the game HUD.
    TextLine& message = line("message", kLevelNameRow);
    message.text.assign(text);
    // With no glyphs loaded yet this is zero; ensureGl() measures centred lines again once they
    // are.
    message.size = measure(text);
    message.centered = true;
    // Under the middle, where "Paused" stands when the game is paused during a fall.
    message.centredRow = 1;
}

void TextRenderer::setReplay(int speed) {
    std::string& text = line("replay", kReplayRow).text;
    text.assign("Replay");
    // The normal speed of 1 shows plain "Replay", a speed of 4 "Replay 4x".
    if (speed > 1) {
        text.push_back(' ');
        text.append(std::to_string(speed));
        text.push_back('x');
    }
}

void TextRenderer::clearReplay() {
    erase("replay");
}

void TextRenderer::setGhost(const std::string& state) {
    line("ghost", kGhostRow).text.assign(state);
}

void TextRenderer::clearJewels() {
    erase("jewels");
}

void TextRenderer::setPowerUp(const std::string& title) {
    std::string& text = line("powerUp", kPowerUpRow).text;
    text.assign("Power-up: ");
    text.append(title);
}

void TextRenderer::setCheckpoint() {
    line("checkpoint", kCheckpointRow).text.assign("Checkpoint");
}

void TextRenderer::clearPowerUp() {
    erase("powerUp");
}

void TextRenderer::clearCheckpoint() {
    erase("checkpoint");
}

void TextRenderer::clearMessage() {
    erase("message");
}

void TextRenderer::setRecordTime(float seconds) {
    std::string& text = line("recordTime", kRecordTimeRow).text;
    text.assign("Record: ");
    appendFixed(text, seconds);
    text.append(" s");
    // The record's line exists by now, so the par moves aside to make room for it.
    placePar();
}

void TextRenderer::clearRecordTime() {
    erase("recordTime");
    // Has to follow the erase: placePar() looks for the record's line and moves the par back to
    // the row's start once it is gone.
    placePar();
}

void TextRenderer::setLevelTime(float seconds) {
    // gameHudLayout() strips this prefix, and shows whatever follows a " - " in this text as a
    // line of its own.
    std::string& text = line("levelTime", kLevelTimeRow).text;
    text.assign("Time: ");
    appendFixed(text, seconds);
    text.append(" s");
}

void TextRenderer::setParTime(float seconds, float gold) {
    // Written as a negation so that NaN removes the line too, not just zero and negative times.
    if (!(seconds > 0.0f)) {
        erase("par");
        return;
    }
    auto found = mTexts.find("par");
    if (found == mTexts.end()) {
        const float fontSize = static_cast<float>(Config::system.fontSize);
        // The row's start and the par's offset are kept for placePar(), which then shifts the line
        // without reading the settings again. A font size of 20 gives an offset of 180 pixels.
        mParRowX = Config::system.textPosition.x;
        // Far enough right for "Record: " and a three-digit time.
        mParColumn = kParColumn * fontSize;
        TextLine created;
        created.position = glm::vec2(mParRowX, Config::system.textPosition.y +
                                                   static_cast<float>(kRecordTimeRow) * fontSize);
        found = mTexts.emplace("par", std::move(created)).first;
        // Only works after the emplace above, since placePar() looks the line up by its key.
        placePar();
    }
    std::string& text = found->second.text;
    // The text is rebuilt on each call, which drops marks added by markPar(); a mark has to be set
    // after the time.
    text.assign("Par: ");
    appendFixed(text, seconds);
    text.append(" s");
    if (gold > 0.0f) {
        // gameHudLayout() splits the line at this exact string, the three spaces included.
        text.append("   Gold: ");
        appendFixed(text, gold);
        text.append(" s");
    }
}

void TextRenderer::markPar(const std::string& mark) {
    const auto par = mTexts.find("par");
    if (par != mTexts.end()) {
        // Appended at the very end, so with a gold time the mark stands behind that one. Calling
        // it twice adds it twice.
        par->second.text += mark;
    }
}

// Puts the par beside the record when there is one, and at the row's start otherwise. Does nothing
// without a par line.
void TextRenderer::placePar() {
    const auto par = mTexts.find("par");
    if (par != mTexts.end()) {
        const bool record = mTexts.find("recordTime") != mTexts.end();
        par->second.position.x = mParRowX + (record ? mParColumn : 0.0f);
    }
}

void TextRenderer::setEditorHelp(const std::string& palette, bool grid) {
    // The two key rows take rows 15 and 14 with the palette under them in row 13, so they read
    // downwards in order.
    line("editorKeys", kEditorKeysRow + 1)
        .text.assign("Editor: N add, [ ] palette, V duplicate, K remove, J flags");
    line("editorKeys2", kEditorKeysRow)
        .text.assign("Z undo, Y redo, H grid, F12 save; keypad moves, with 0 turns, with 5 scales");
    std::string& text = line("editorPalette", kEditorPaletteRow).text;
    text.assign("Palette: ");
    text.append(palette);
    text.append(grid ? "   Grid on" : "   Grid off");
}

void TextRenderer::clearEditorHelp() {
    erase("editorKeys");
    erase("editorKeys2");
    erase("editorPalette");
}

void TextRenderer::setHit(const glm::vec3& point) {
    std::string& text = line("hit", kHitRow).text;
    text.assign("Hit at: ");
    appendPoint(text, point);
}

// Stores the name and position as text at this moment; the line does not follow the object, so it
// has to be set again after a move.
void TextRenderer::setSelection(GameObject& object) {
    std::string& text = line("selection", kSelectionRow).text;
    text.assign(object.mName);
    text.append(": ");
    appendPoint(text, object.getPosition());
}

void TextRenderer::setDebug(const std::string& message) {
    line("debug", kDebugRow).text.assign(message);
}

void TextRenderer::setPaused(const std::string& text) {
    TextLine& paused = line("paused", kLevelNameRow);
    paused.text.assign(text);
    paused.size = measure(text);
    paused.centered = true;
}

void TextRenderer::clearDebug() {
    erase("debug");
}

void TextRenderer::clearSelection() {
    erase("selection");
}

void TextRenderer::clearHit() {
    erase("hit");
}

void TextRenderer::clearPaused() {
    erase("paused");
}

std::string TextRenderer::helpText() {
    std::string text;
    // The lines are kept bottom to top; the text reads from F1 down.
    const std::size_t first = firstHelpLine();
    // Counts one above the index in use: the counter is unsigned, and testing an index for >= 0
    // would never end the loop when `first` is 0.
    for (std::size_t i = std::size(kHelpLines); i > first; --i) {
        if (!text.empty()) {
            text += '\n';
        }
        text += kHelpLines[i - 1];
    }
    return text;
}

void TextRenderer::reportStatus(const std::string& message) {
    std::cout << message << std::endl;
    // Uses existing() so that a console message alone does not create the renderer. The overlay
    // shows the message only while the help is visible.
    TextRenderer* overlay = existing();
    if (overlay != nullptr && overlay->mHelpVisible) {
        overlay->setDebug(message);
    }
}

void TextRenderer::makeQuadBuffers(GlVertexArray& vao, GlBuffer& vbo) {
    vao = makeGlObject<GlVertexArray>(glGenVertexArrays);
    vbo = makeGlObject<GlBuffer>(glGenBuffers);
    glBindVertexArray(vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
    // Reserves 96 bytes, six vertices of four floats, without filling them; each draw writes its
    // own quad there.
    glBufferData(GL_ARRAY_BUFFER, 6 * 4 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    // One attribute carries x, y, u and v together. The vertex array remembers the buffer from
    // this call, so unbinding the buffer afterwards does no harm.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

// Measures at scale 1: x is the sum of the advances, y the highest rise above the baseline and z
// the deepest drop below it.
glm::ivec3 TextRenderer::extent(std::string_view text) const {
    glm::ivec3 size(0, 0, 0);
    for (const char c : text) {
        const auto glyph = mGlyphs.find(static_cast<unsigned char>(c));
        // Characters without a glyph count for nothing, just as renderText() gives them no quad
        // and no advance.
        if (glyph == mGlyphs.end()) {
            continue;
        }
        size.x += static_cast<int>(glyph->second.advance / 64);
        size.y = std::max(size.y, glyph->second.bearing.y);
        size.z = std::max(size.z, glyph->second.size.y - glyph->second.bearing.y);
    }
    return size;
}

// Fills `out` with the pieces of the game HUD and returns how many there are. The pieces hold
// views into the strings of `mTexts`, so they are good only until one of those lines is set or
// erased.
std::size_t TextRenderer::gameHudLayout(std::array<HudPiece, kMaxHudPieces>& out) const {
    std::size_t count = 0;
    const float width = static_cast<float>(Config::system.width);
    const float height = static_cast<float>(Config::system.height);
    const float size = static_cast<float>(fontSize());
    const float margin = size;
    const auto text = [&](const char* key) -> const std::string* {
        const auto found = mTexts.find(key);
        return found == mTexts.end() ? nullptr : &found->second.text;
    };
    const auto add = [&](const char* what, std::string_view shown, glm::vec2 pen,
                         float scale) -> HudPiece& {
        // Takes the next slot without comparing it with the array's size. The pieces below come to
        // at most 20, and `kMaxHudPieces` has to cover them; check it when adding one.
        HudPiece& piece = out[count++];
        const glm::ivec3 e = extent(shown);
        // Whole pixels, as glyphs land crisply only there.
        pen = glm::floor(pen);
        // The box is left, bottom, right, top. It starts below the pen by the text's depth, so it
        // also encloses letters that hang under the baseline.
        piece = HudPiece{what,
                         shown,
                         pen,
                         scale,
                         glm::vec4(pen.x, pen.y - static_cast<float>(e.z) * scale,
                                   pen.x + static_cast<float>(e.x) * scale,
                                   pen.y + static_cast<float>(e.y) * scale),
                         false};
        return piece;
    };

    // Top left: the level, and its jewels under it.
    const float nameBaseline = height - margin - size;
    if (const std::string* name = text("levelName")) {
        add("levelName", *name, glm::vec2(margin, nameBaseline), 1.0f);
    }
    if (const std::string* jewels = text("jewels")) {
        // At a font size of 20 the jewels stand 32 pixels below the level's name and the power-up
        // 60, leaving the jewels' row free even when it is not shown.
        const float baseline = nameBaseline - size * 1.6f;
        HudPiece& icon = out[count++];
        icon = HudPiece{
            "jewelIcon",
            {},
            glm::vec2(margin, baseline),
            1.0f,
            glm::vec4(margin, baseline - size * 0.15f, margin + size, baseline + size * 0.85f),
            true};
        // The picture is one font size wide, so starting 1.35 sizes in leaves a gap of about a
        // third.
        add("jewels", after(*jewels, "Jewels: "), glm::vec2(margin + size * 1.35f, baseline), 1.0f);
    }
    // The power-up held, under them: what the player carries stays in one corner.
    if (const std::string* powerUp = text("powerUp")) {
        add("powerUp", *powerUp, glm::vec2(margin, nameBaseline - size * 3.0f), 1.0f);
    }

    // Bottom centre: the running time, large; the record right of it, the par (over the gold time,
    // when the level has one) left of it.
    std::string_view verdict;
    // Without a running time both stay in the middle: the record then starts there and the par
    // ends there.
    float rightX = width / 2.0f;
    float leftX = width / 2.0f;
    float timeBaseline = margin;
    if (const std::string* time = text("levelTime")) {
        std::string_view value = after(*time, "Time: ");
        const std::size_t cut = value.find(" - ");
        // Text behind " - " is cut off the time and shown later as a status line; skipping 3
        // characters drops the separator itself.
        if (cut != std::string_view::npos) {
            verdict = value.substr(cut + 3);
            value = value.substr(0, cut);
        }
        // A window 720 high with a font size of 48 gives 720 / 480 = 1.5; one of 600 with size 20
        // would give 3 and is held at 2.
        const float scale = std::clamp(height / (kTimeRowsPerWindow * size), 1.0f, kTimeScale);
        const glm::ivec3 e = extent(value);
        // Raised by the scaled depth of the text, so that its lowest pixels, not its baseline, sit
        // on the margin.
        timeBaseline = margin + static_cast<float>(e.z) * scale;
        const HudPiece& piece = add(
            "levelTime", value,
            glm::vec2(width / 2.0f - static_cast<float>(e.x) * scale / 2.0f, timeBaseline), scale);
        // One font size of space on either side of the time, measured from its scaled box.
        rightX = piece.box.z + size;
        leftX = piece.box.x - size;
    }
    if (const std::string* record = text("recordTime")) {
        add("recordTime", *record, glm::vec2(rightX, timeBaseline), 1.0f);
    }
    if (const std::string* par = text("par")) {
        std::string_view parText = *par;
        std::string_view gold;
        const std::size_t cut = parText.find("   Gold: ");
        if (cut != std::string_view::npos) {
            // Skips only the three spaces, so the piece still reads "Gold: " and its time.
            gold = parText.substr(cut + 3);
            parText = parText.substr(0, cut);
        }
        // Right-aligned: the pen moves left by the text's width, so that each line ends at
        // `leftX`.
        const auto leftOfTime = [&](const char* what, std::string_view shown, float baseline) {
            add(what, shown, glm::vec2(leftX - static_cast<float>(extent(shown).x), baseline),
                1.0f);
        };
        // With a gold time the par moves up one font size and leaves the time's baseline to the
        // gold.
        leftOfTime("par", parText, gold.empty() ? timeBaseline : timeBaseline + size);
        if (!gold.empty()) {
            leftOfTime("gold", gold, timeBaseline);
        }
    }

    // The status lines, one column across the middle, each on the next row down.
    const float step = mCentredRowStep > 0 ? static_cast<float>(mCentredRowStep) : size * 1.25f;
    float statusBaseline = height / 2.0f;
    const auto status = [&](const char* what, std::string_view shown) {
        // Returns before the baseline moves, so an empty line, such as the verdict of a time
        // without one, leaves no gap.
        if (shown.empty()) {
            return;
        }
        const float shownWidth = static_cast<float>(extent(shown).x);
        add(what, shown, glm::vec2(width / 2.0f - shownWidth / 2.0f, statusBaseline), 1.0f);
        statusBaseline -= step;
    };
    // The order gives the rows from the middle downwards. A line that is not set takes no row, so
    // a message stands in the middle unless "paused" is shown above it.
    for (const char* key : {"paused", "message", "checkpoint"}) {
        if (const std::string* line = text(key)) {
            status(key, *line);
        }
    }
    status("verdict", verdict);
    for (const char* key : {"replay", "ghost"}) {
        if (const std::string* line = text(key)) {
            status(key, *line);
        }
    }

    // The editor's and the function keys' lines where the plain HUD has them.
    for (const char* key :
         {"hit", "selection", "editorPalette", "editorKeys2", "editorKeys", "debug"}) {
        const auto found = mTexts.find(key);
        if (found != mTexts.end()) {
            add(key, found->second.text, found->second.position, 1.0f);
        }
    }
    return count;
}

// Tested at every draw against the current window and font size, so shrinking the window switches
// to the plain rows and enlarging it switches back.
bool TextRenderer::gameHudFits() const {
    const int size = fontSize();
    return Config::system.width >= kGameHudColumns * size &&
           Config::system.height >= kGameHudRows * size;
}

void TextRenderer::renderGameHud() {
    // Laid out and drawn in the same call, so the string views in the pieces cannot outlive a
    // change to the texts.
    const std::size_t count = gameHudLayout(mHudPieces);
    for (std::size_t i = 0; i < count; ++i) {
        const HudPiece& piece = mHudPieces[i];
        if (piece.icon) {
            drawMask(mJewelIcon.get(), piece.box, kJewelColor);
        } else {
            renderText(piece.text, piece.pen, piece.scale);
        }
    }
}

// Leaves the program, the vertex array and the buffer bound: the caller's glBufferSubData and draw
// call rely on them, and the caller unbinds them. Call it only with a linked program, as it uses
// `mShader` unchecked.
void TextRenderer::bindQuads(const glm::vec4& color) {
    glUseProgram(mShader->mProgram);
    if (mColorLocation != -1) {
        glUniform4fv(mColorLocation, 1, glm::value_ptr(color));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(mVao.get());
    glBindBuffer(GL_ARRAY_BUFFER, mVbo.get());
}

// Draws one texture over `box` (left, bottom, right, top) in `color`. It does not call ensureGl()
// itself and relies on render() having done so.
void TextRenderer::drawMask(GLuint texture, const glm::vec4& box, const glm::vec4& color) {
    if (!mProgramLinked || texture == 0) {
        return;
    }
    bindQuads(color);
    // The same corner order as in renderText(): the texture's first row goes to the top edge,
    // box.w, which keeps the jewel's point downwards.
    const float vertices[6][4] = {{box.x, box.w, 0.0f, 0.0f}, {box.x, box.y, 0.0f, 1.0f},
                                  {box.z, box.y, 1.0f, 1.0f}, {box.x, box.w, 0.0f, 0.0f},
                                  {box.z, box.y, 1.0f, 1.0f}, {box.z, box.w, 1.0f, 0.0f}};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}
