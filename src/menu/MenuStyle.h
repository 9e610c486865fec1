#pragma once

#include <algorithm>
#include <glm/glm.hpp>
#include <string>

// What every menu screen draws with: one palette, the font's size, and the rule that fits a
// menu's layout to the window. Main thread only (the font is the text overlay's).
namespace MenuStyle {

inline const glm::vec4 kPanel(0.04f, 0.05f, 0.08f, 0.78f);
inline const glm::vec4 kHighlight(0.95f, 0.62f, 0.12f, 0.9f);
inline const glm::vec4 kText(1.0f, 1.0f, 1.0f, 1.0f);
inline const glm::vec4 kSelectedText(0.05f, 0.05f, 0.05f, 1.0f);
inline const glm::vec4 kTier(0.55f, 0.78f, 1.0f, 1.0f);
inline const glm::vec4 kDim(0.72f, 0.75f, 0.82f, 1.0f);

// The smallest scale of a menu's text: below it nothing is legible, and a menu that does not fit
// even there is drawn at it all the same.
constexpr float kMinScale = 0.25f;

// The pixel size of the glyphs the menus are drawn with.
float fontSize();

// `text`, shortened with "..." where it is wider than `width` pixels in the font. For texts
// from other players' files, made when the layout is, not in every frame.
std::string fitted(const std::string& text, float width);

// What a layout is made for: the window's size and the font's size (0 before the font was
// measured with its glyphs). A layout made for another key is out of date.
glm::ivec3 layoutKey();

// The largest scale in twentieths, from 1 down, at which `layoutAt(scale)` lays the menu out
// within the window; `kMinScale` when none does. The last call leaves the layout at that scale.
template <typename LayoutAt> float fittingScale(LayoutAt layoutAt) {
    float scale = 1.0f;
    while (!layoutAt(scale) && scale > kMinScale) {
        scale = std::max(scale - 0.05f, kMinScale);
    }
    return scale;
}

} // namespace MenuStyle
