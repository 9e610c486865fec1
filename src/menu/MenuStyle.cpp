/*
 * Measures with the text overlay's font.
 */
#include "menu/MenuStyle.h"

#include "config/Config.h"
#include "render/TextRenderer.h"

float MenuStyle::fontSize() {
    return static_cast<float>(TextRenderer::instance().fontSize());
}

glm::ivec3 MenuStyle::layoutKey() {
    const TextRenderer& font = TextRenderer::instance();
    // The 0 makes the key change when glyphs arrive, so earlier layouts are remade.
    return {Config::system.width, Config::system.height,
            font.mGlyphs.empty() ? 0 : font.fontSize()};
}

std::string MenuStyle::fitted(const std::string& text, float width) {
    const TextRenderer& font = TextRenderer::instance();
    if (static_cast<float>(font.measure(text).x) <= width) {
        return text;
    }
    std::string shortened = text;
    // Stops at an empty string, so a width too small even for the dots still returns "...".
    while (!shortened.empty() && static_cast<float>(font.measure(shortened + "...").x) > width) {
        shortened.pop_back();
    }
    return shortened + "...";
}
