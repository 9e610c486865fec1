#include <cmath>
#include <string>
#include <vector>

#include "Generators.h"
#include "Image.h"
#include "Noise.h"
#include "Output.h"

// Material textures: for each material a diffuse colour map, a tangent-space normal map and a
// grey specular map, all tiling seamlessly. Every pattern is a function of the texture
// coordinate (u, t) in [0, 1)^2, where t runs along the rows from the bottom as the game
// samples them; the normal map encodes the slope of a height field in that same frame
// (red along +u, green along +t).

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSize = 256;

struct Sample {
    glm::vec3 colour{1.0f};
    float height = 0.0f;
    float specular = 0.5f;
    glm::vec2 slope{0.0f}; // extra normal tilt for facets that a height field cannot express
};

using Pattern = Sample (*)(glm::vec2 uv);

float fract(float v) {
    return v - std::floor(v);
}

glm::vec3 mix3(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * t;
}

// Two-by-two checkered ceramic tiles with bevelled edges and grout.
Sample tiles(glm::vec2 uv) {
    glm::vec2 q = uv * 2.0f;
    glm::vec2 cell = glm::floor(q), f = q - cell;
    float edge = std::min(std::min(f.x, 1.0f - f.x), std::min(f.y, 1.0f - f.y));
    float bevel = smoothstep01(0.015f, 0.06f, edge);
    bool dark = (int(cell.x) + int(cell.y)) % 2 == 1;
    float tone = hash2(int(cell.x), int(cell.y), 11u) * 0.06f - 0.03f;
    float stain = fbm(uv * 8.0f, 4, glm::ivec2(8), 12u);
    glm::vec3 tile = dark ? glm::vec3(0.55f, 0.6f, 0.68f) : glm::vec3(0.9f, 0.87f, 0.8f);
    tile = tile * (0.92f + 0.16f * stain) + glm::vec3(tone);
    glm::vec3 grout(0.33f, 0.31f, 0.29f);
    Sample s;
    s.colour = mix3(grout, tile, bevel);
    s.height = bevel * 3.0f + stain * 0.3f;
    s.specular = 0.1f + 0.7f * bevel * (0.8f + 0.2f * stain);
    return s;
}

// Four planks along u, each with its own tone, grain and a butt joint.
Sample wood(glm::vec2 uv) {
    float row = uv.y * 4.0f;
    int plank = int(std::floor(row));
    float across = row - float(plank);
    float joint = hash2(plank, 0, 21u);
    float along = fract(uv.x - joint);
    float grainNoise =
        fbm(glm::vec2(uv.x * 2.0f, uv.y * 32.0f), 5, glm::ivec2(2, 32), 22u + unsigned(plank));
    float rings = fract(grainNoise * 7.0f + hash2(plank, 1, 23u) * 3.0f);
    float grain = smoothstep01(0.0f, 0.5f, rings) - smoothstep01(0.5f, 1.0f, rings);
    glm::vec3 dark(0.42f, 0.26f, 0.14f), light(0.72f, 0.5f, 0.3f);
    float tone = 0.85f + 0.3f * hash2(plank, 2, 24u);
    float gapAcross = smoothstep01(0.0f, 0.04f, std::min(across, 1.0f - across));
    float gapAlong = smoothstep01(0.0f, 0.006f, std::min(along, 1.0f - along));
    float gap = gapAcross * gapAlong;
    Sample s;
    s.colour = mix3(dark, light, 0.35f + 0.65f * grain) * tone * (0.35f + 0.65f * gap);
    s.height = gap * 2.0f + grain * 0.35f;
    s.specular = (0.2f + 0.25f * grain) * gap;
    return s;
}

// Brushed steel panel with a seam along its border and a rivet in each corner.
Sample metal(glm::vec2 uv) {
    float brush = fbm(glm::vec2(uv.x * 4.0f, uv.y * 128.0f), 4, glm::ivec2(4, 128), 31u);
    float blotch = fbm(uv * 4.0f, 3, glm::ivec2(4), 32u);
    float edge = std::min(std::min(uv.x, 1.0f - uv.x), std::min(uv.y, 1.0f - uv.y));
    float seam = smoothstep01(0.004f, 0.012f, edge);
    float rivet = 0.0f;
    for (float cx : {0.05f, 0.95f}) {
        for (float cy : {0.05f, 0.95f}) {
            float d = glm::length(uv - glm::vec2(cx, cy)) / 0.018f;
            rivet = std::max(rivet, d < 1.0f ? std::sqrt(1.0f - d * d) : 0.0f);
        }
    }
    Sample s;
    float shade = 0.55f + 0.18f * brush + 0.08f * blotch;
    s.colour = glm::vec3(shade, shade * 1.02f, shade * 1.06f) * (0.45f + 0.55f * seam) +
               glm::vec3(0.1f * rivet);
    s.height = seam * 1.5f + rivet * 2.0f + brush * 0.4f;
    s.specular = (0.6f + 0.35f * brush) * seam;
    return s;
}

// Meadow grass with fine blades and a scattering of small flowers.
Sample grass(glm::vec2 uv) {
    float broad = fbm(uv * 4.0f, 4, glm::ivec2(4), 41u);
    float blades = fbm(glm::vec2(uv.x * 96.0f, uv.y * 24.0f), 3, glm::ivec2(96, 24), 42u);
    Cells flowers = cellNoise(uv * 12.0f, glm::ivec2(12), 43u);
    glm::vec3 dry(0.42f, 0.55f, 0.2f), lush(0.16f, 0.4f, 0.1f);
    Sample s;
    s.colour = mix3(lush, dry, broad) * (0.7f + 0.5f * blades);
    float bloom = flowers.id > 0.85f ? smoothstep01(0.09f, 0.05f, flowers.nearest) : 0.0f;
    glm::vec3 petal =
        flowers.id > 0.93f ? glm::vec3(0.95f, 0.85f, 0.3f) : glm::vec3(0.95f, 0.95f, 0.9f);
    s.colour = mix3(s.colour, petal, bloom);
    s.height = blades * 1.5f + broad * 0.5f + bloom * 0.5f;
    s.specular = 0.05f + 0.1f * blades;
    return s;
}

// Rounded cobbles set in mortar.
Sample stone(glm::vec2 uv) {
    Cells c = cellNoise(uv * 5.0f, glm::ivec2(5), 51u);
    float border = c.second - c.nearest;
    float cobble = smoothstep01(0.02f, 0.18f, border);
    float grit = fbm(uv * 16.0f, 4, glm::ivec2(16), 52u);
    glm::vec3 tint = mix3(glm::vec3(0.5f, 0.48f, 0.45f), glm::vec3(0.68f, 0.63f, 0.55f), c.id);
    glm::vec3 mortar(0.3f, 0.29f, 0.27f);
    Sample s;
    s.colour = mix3(mortar, tint * (0.8f + 0.35f * grit), cobble);
    s.height = cobble * (2.0f + 1.5f * (1.0f - c.nearest)) + grit * 0.8f;
    s.specular = 0.08f + 0.25f * cobble * grit;
    return s;
}

// The marble's own glassy surface: deep blue swirls with white veins.
Sample marble(glm::vec2 uv) {
    float warp = fbm(uv * 4.0f, 5, glm::ivec2(4), 61u);
    float clouds = fbm(uv * 3.0f + glm::vec2(warp), 4, glm::ivec2(3), 62u);
    float wave = std::sin(2.0f * kPi * (uv.x * 2.0f + uv.y) + warp * 9.0f);
    float vein = std::pow(1.0f - std::fabs(wave), 10.0f);
    glm::vec3 deep(0.06f, 0.16f, 0.5f), bright(0.25f, 0.5f, 0.9f);
    Sample s;
    s.colour = mix3(mix3(deep, bright, clouds), glm::vec3(0.95f, 0.96f, 1.0f), vein * 0.9f);
    s.height = vein * 0.4f;
    s.specular = 0.85f + 0.15f * vein;
    return s;
}

// Ruby facets: every cell is a flat facet with its own tilt and brightness, bright at its rims.
Sample jewel(glm::vec2 uv) {
    Cells c = cellNoise(uv * 5.0f, glm::ivec2(5), 71u);
    float rim = 1.0f - smoothstep01(0.0f, 0.05f, c.second - c.nearest);
    float bright = 0.55f + 0.65f * c.id;
    Sample s;
    s.colour = glm::vec3(0.85f, 0.06f, 0.16f) * bright + glm::vec3(0.9f, 0.7f, 0.75f) * rim * 0.6f;
    s.specular = 0.9f + 0.1f * rim;
    float angle = 2.0f * kPi * hash2(int(c.centre.x * 7.0f), int(c.centre.y * 7.0f), 72u);
    s.slope = glm::vec2(std::cos(angle), std::sin(angle)) * 0.35f * c.id;
    return s;
}

// Chequered finish pattern with fine grooves between the squares.
Sample goal(glm::vec2 uv) {
    glm::vec2 q = uv * 8.0f;
    glm::vec2 cell = glm::floor(q), f = q - cell;
    bool white = (int(cell.x) + int(cell.y)) % 2 == 0;
    float edge = std::min(std::min(f.x, 1.0f - f.x), std::min(f.y, 1.0f - f.y));
    float groove = smoothstep01(0.0f, 0.06f, edge);
    float sheen = fbm(uv * 4.0f, 3, glm::ivec2(4), 81u);
    Sample s;
    s.colour = (white ? glm::vec3(0.96f, 0.95f, 0.9f) : glm::vec3(0.1f, 0.1f, 0.12f)) *
               (0.9f + 0.1f * sheen);
    s.colour *= 0.6f + 0.4f * groove;
    s.height = groove;
    s.specular = 0.3f + 0.5f * groove;
    return s;
}

// Three glowing chevrons on dark steel, pointing towards t = 0 (the pad's -z side).
Sample impulse(glm::vec2 uv) {
    float frameEdge = std::min(std::min(uv.x, 1.0f - uv.x), std::min(uv.y, 1.0f - uv.y));
    float frame = smoothstep01(0.03f, 0.05f, frameEdge);
    float chevron = 0.0f;
    for (float tip : {0.18f, 0.43f, 0.68f}) {
        float dx = std::fabs(uv.x - 0.5f);
        float d = std::fabs((uv.y - tip) - dx * 0.9f);
        float inside = smoothstep01(0.075f, 0.06f, d) * smoothstep01(0.36f, 0.34f, dx);
        chevron = std::max(chevron, inside);
    }
    float brush = fbm(glm::vec2(uv.x * 4.0f, uv.y * 64.0f), 3, glm::ivec2(4, 64), 91u);
    Sample s;
    glm::vec3 steel = glm::vec3(0.18f, 0.2f, 0.23f) * (0.85f + 0.3f * brush);
    s.colour = mix3(glm::vec3(0.75f, 0.6f, 0.15f),
                    mix3(steel, glm::vec3(1.0f, 0.55f, 0.08f), chevron), frame);
    s.height = chevron * 1.5f + frame;
    s.specular = 0.4f + 0.4f * chevron;
    return s;
}

// Diagonal warning stripes with a little wear.
Sample hazard(glm::vec2 uv) {
    float stripe = fract((uv.x + uv.y) * 4.0f);
    float yellow = smoothstep01(0.47f, 0.5f, stripe) - smoothstep01(0.97f, 1.0f, stripe);
    float wear = fbm(uv * 8.0f, 4, glm::ivec2(8), 101u);
    Sample s;
    s.colour =
        mix3(glm::vec3(0.07f), glm::vec3(0.95f, 0.72f, 0.08f), yellow) * (0.8f + 0.3f * wear);
    s.height = yellow * 0.5f + wear * 0.5f;
    s.specular = 0.25f + 0.2f * yellow;
    return s;
}

bool bake(Output& out, const std::string& name, Pattern pattern, float bumpiness) {
    Image diffuse(kSize, kSize), normal(kSize, kSize), specular(kSize, kSize);
    std::vector<float> height(std::size_t(kSize) * kSize);
    std::vector<glm::vec2> slope(height.size());
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            glm::vec2 uv((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize);
            Sample s = pattern(uv);
            diffuse.at(x, y) = s.colour;
            specular.at(x, y) = glm::vec3(s.specular);
            height[std::size_t(y) * kSize + std::size_t(x)] = s.height;
            slope[std::size_t(y) * kSize + std::size_t(x)] = s.slope;
        }
    }
    // Heights are in texels scaled by `bumpiness`; the normal is (-dh/du, -dh/dt, 1).
    auto h = [&](int x, int y) {
        return height[std::size_t((y + kSize) % kSize) * kSize + std::size_t((x + kSize) % kSize)];
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float dx = (h(x + 1, y) - h(x - 1, y)) * 0.5f * bumpiness;
            float dy = (h(x, y + 1) - h(x, y - 1)) * 0.5f * bumpiness;
            glm::vec3 n = glm::normalize(glm::vec3(
                glm::vec2(-dx, -dy) + slope[std::size_t(y) * kSize + std::size_t(x)], 1.0f));
            normal.at(x, y) = n * 0.5f + glm::vec3(0.5f);
        }
    }
    std::string base = "textures/" + name;
    bool ok = diffuse.savePng(out.file(base + "_diffuse.png"));
    ok = normal.savePng(out.file(base + "_normal.png")) && ok;
    ok = specular.saveGreyPng(out.file(base + "_specular.png")) && ok;
    return ok;
}

} // namespace

bool generateTextures(Output& out) {
    bool ok = true;
    // The game's fallbacks for materials without a texture of their own: plain white, mid-grey
    // specular, and a flat normal.
    ok = Image(4, 4, glm::vec3(1.0f)).savePng(out.file("textures/default_diffuse.png")) && ok;
    ok = Image(4, 4, glm::vec3(128.0f / 255.0f))
             .savePng(out.file("textures/default_specular.png")) &&
         ok;
    ok = Image(4, 4, glm::vec3(128.0f, 128.0f, 255.0f) / 255.0f)
             .savePng(out.file("textures/default_normal.png")) &&
         ok;

    struct Entry {
        const char* name;
        Pattern pattern;
        float bumpiness;
    };
    const Entry entries[] = {
        {"tiles", tiles, 0.6f},   {"wood", wood, 0.5f},    {"metal", metal, 0.5f},
        {"grass", grass, 0.5f},   {"stone", stone, 0.35f}, {"marble", marble, 0.3f},
        {"jewel", jewel, 0.3f},   {"goal", goal, 0.5f},    {"impulse", impulse, 0.6f},
        {"hazard", hazard, 0.4f},
    };
    for (const Entry& e : entries) {
        ok = bake(out, e.name, e.pattern, e.bumpiness) && ok;
    }
    return ok;
}
