#include "menu/MenuStyle.h"

#include "config/Config.h"
#include "render/TextRenderer.h"

float MenuStyle::fontSize() {
    return static_cast<float>(TextRenderer::instance().fontSize());
}

glm::ivec3 MenuStyle::layoutKey() {
    const TextRenderer& font = TextRenderer::instance();
    return {Config::system.width, Config::system.height,
            font.mGlyphs.empty() ? 0 : font.fontSize()};
}
