#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include <FreeImage.h>
#include <glm/glm.hpp>

#include "Generators.h"
#include "Output.h"

// The game's icon for the desktop's menus: a glossy marble resting on a rounded grass tile, on a
// transparent background, in the sizes of the desktop's icon theme folders, and as a scalable
// drawing of the same shapes for the theme's "scalable" folder.

namespace {

const int kSizes[] = {48, 64, 128, 256};
// Samples per pixel along each axis, for smooth edges.
constexpr int kSamples = 4;

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

const glm::vec2 kCentre(0.5f, 0.53f);
constexpr float kRadius = 0.3f;

// Signed distance from (x, y) to a square of half size `half` centred at 0.5 with corners
// rounded by `round`; negative inside.
float roundedSquare(float x, float y, float half, float round) {
    const glm::vec2 q = glm::abs(glm::vec2(x, y) - 0.5f) - glm::vec2(half - round);
    return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - round;
}

// Colour and coverage of one sample at (x, y) in [0, 1], y up.
glm::vec4 sample(float x, float y) {
    const glm::vec2 p(x, y);
    const glm::vec2 d = (p - kCentre) / kRadius;
    const float r2 = glm::dot(d, d);
    if (r2 < 1.0f) {
        // The marble: deep blue glass with a white swirl, lit from the upper left.
        const glm::vec3 n(d.x, d.y, std::sqrt(1.0f - r2));
        const glm::vec3 light = glm::normalize(glm::vec3(-0.45f, 0.6f, 0.7f));
        const float diffuse = std::max(glm::dot(n, light), 0.0f);
        const glm::vec3 half = glm::normalize(light + glm::vec3(0.0f, 0.0f, 1.0f));
        const float specular = std::pow(std::max(glm::dot(n, half), 0.0f), 48.0f);
        const float swirl = std::sin(4.0f * (0.8f * n.x + 0.6f * n.y) + 2.5f * n.z);
        const glm::vec3 glass(0.1f, 0.3f, 0.85f);
        const glm::vec3 band(0.92f, 0.95f, 1.0f);
        const glm::vec3 base = std::abs(swirl) < 0.3f ? band : glass;
        const float rim = std::pow(1.0f - n.z, 3.0f) * 0.25f;
        return glm::vec4(base * (0.25f + 0.75f * diffuse) + glm::vec3(specular + rim), 1.0f);
    }
    const float tile = roundedSquare(x, y, 0.44f, 0.14f);
    if (tile > 0.0f) {
        return glm::vec4(0.0f);
    }
    // The tile: grass darker towards the bottom, a lighter edge, and the marble's soft shadow
    // falling to the lower right.
    glm::vec3 colour = glm::mix(glm::vec3(0.22f, 0.46f, 0.2f), glm::vec3(0.42f, 0.72f, 0.32f), y);
    if (tile > -0.025f) {
        colour = glm::mix(colour, glm::vec3(0.75f, 0.88f, 0.55f), 0.6f);
    }
    const glm::vec2 s = (p - (kCentre + glm::vec2(0.07f, -0.09f))) / glm::vec2(1.05f, 0.8f);
    const float shadow = 1.0f - glm::smoothstep(kRadius * 0.7f, kRadius * 1.15f, glm::length(s));
    colour *= 1.0f - 0.55f * shadow;
    return glm::vec4(colour, 1.0f);
}

BYTE toByte(float v) {
    return BYTE(std::lround(glm::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool writeIcon(int size, const std::filesystem::path& path) {
    Bitmap bitmap(FreeImage_Allocate(size, size, 32));
    if (!bitmap) {
        return false;
    }
    for (int py = 0; py < size; ++py) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), py);
        for (int px = 0; px < size; ++px) {
            // Colours are averaged weighted by coverage, so edges do not darken.
            glm::vec3 colour(0.0f);
            float coverage = 0.0f;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const glm::vec4 s = sample((float(px) + (float(sx) + 0.5f) / kSamples) / size,
                                               (float(py) + (float(sy) + 0.5f) / kSamples) / size);
                    colour += glm::vec3(s) * s.a;
                    coverage += s.a;
                }
            }
            if (coverage > 0.0f) {
                colour /= coverage;
            }
            BYTE* pixel = row + px * 4;
            pixel[FI_RGBA_RED] = toByte(colour.r);
            pixel[FI_RGBA_GREEN] = toByte(colour.g);
            pixel[FI_RGBA_BLUE] = toByte(colour.b);
            pixel[FI_RGBA_ALPHA] = toByte(coverage / float(kSamples * kSamples));
        }
    }
    return FreeImage_Save(FIF_PNG, bitmap.get(), path.string().c_str(), PNG_Z_DEFAULT_COMPRESSION);
}

// The same icon in SVG, in a 256 unit square with y down: the tile's gradient and lighter edge,
// the marble's shadow, then the marble shaded from the upper left with two swirl bands and a rim.
// The numbers follow `sample` (its y runs up, hence 1 - y).
bool writeScalableIcon(const std::filesystem::path& path) {
    std::ofstream file(path, std::ios::binary);
    file << R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="grass" gradientUnits="userSpaceOnUse" x1="0" y1="256" x2="0" y2="0">
      <stop offset="0" stop-color="#387533"/>
      <stop offset="1" stop-color="#6bb852"/>
    </linearGradient>
    <radialGradient id="shadow">
      <stop offset="0.61" stop-color="#000" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#000" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="glass" cx="128" cy="120.3" r="76.8" fx="100" fy="88" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="0.12" stop-color="#5f86f0"/>
      <stop offset="0.55" stop-color="#1f4fc4"/>
      <stop offset="1" stop-color="#0a1f5c"/>
    </radialGradient>
    <radialGradient id="rim" cx="128" cy="120.3" r="76.8" gradientUnits="userSpaceOnUse">
      <stop offset="0.7" stop-color="#fff" stop-opacity="0"/>
      <stop offset="1" stop-color="#fff" stop-opacity="0.25"/>
    </radialGradient>
    <clipPath id="tile">
      <rect x="15.36" y="15.36" width="225.28" height="225.28" rx="35.84"/>
    </clipPath>
    <clipPath id="marble">
      <circle cx="128" cy="120.32" r="76.8"/>
    </clipPath>
  </defs>
  <rect x="15.36" y="15.36" width="225.28" height="225.28" rx="35.84" fill="url(#grass)"/>
  <rect x="18.56" y="18.56" width="218.88" height="218.88" rx="32.64" fill="none"
        stroke="#bfe08c" stroke-opacity="0.6" stroke-width="6.4"/>
  <ellipse cx="145.92" cy="143.36" rx="92.74" ry="70.66" fill="url(#shadow)"
           clip-path="url(#tile)"/>
  <circle cx="128" cy="120.32" r="76.8" fill="url(#glass)"/>
  <g clip-path="url(#marble)" fill="none" stroke="#ebf2ff" stroke-opacity="0.85"
     stroke-width="11" stroke-linecap="round">
    <path d="M 60 150 C 95 120, 125 80, 150 45"/>
    <path d="M 110 195 C 140 165, 175 130, 200 100"/>
  </g>
  <circle cx="128" cy="120.32" r="76.8" fill="url(#rim)"/>
</svg>
)svg";
    return bool(file.flush());
}

} // namespace

bool generateIcon(Output& out) {
    bool ok = true;
    for (int size : kSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        ok = writeIcon(size, out.file("icons/hicolor/" + folder + "/apps/pebblerun.png")) && ok;
    }
    return writeScalableIcon(out.file("icons/hicolor/scalable/apps/pebblerun.svg")) && ok;
}
