#include <algorithm>
#include <cmath>
#include <string>

#include "Generators.h"
#include "Image.h"
#include "Noise.h"
#include "Output.h"

// The skybox: six faces sampled from one direction-based sky, so they meet without seams.

namespace {

constexpr int kFaceSize = 512;

// Face files in the order the game hands them to the cube map (positive x, negative x,
// positive y, negative y, positive z, negative z). The game gives the positive-y target the
// file named "bottom" and the negative-y target "top", so "bottom.jpg" holds the sky overhead.
const char* const kFaceFiles[6] = {"right.jpg", "left.jpg", "bottom.jpg",
                                   "top.jpg",   "back.jpg", "front.jpg"};

// Direction that OpenGL samples at face coordinates (sc, tc) in [-1, 1] of cube-map face
// `face` (its major-axis table), where tc runs along the rows in upload order: the first row
// uploaded is the bottom row of the image file, as FreeImage stores it.
glm::vec3 faceDirection(int face, float sc, float tc) {
    switch (face) {
    case 0:
        return glm::vec3(1.0f, -tc, -sc);
    case 1:
        return glm::vec3(-1.0f, -tc, sc);
    case 2:
        return glm::vec3(sc, 1.0f, tc);
    case 3:
        return glm::vec3(sc, -1.0f, -tc);
    case 4:
        return glm::vec3(sc, -tc, 1.0f);
    default:
        return glm::vec3(-sc, -tc, -1.0f);
    }
}

glm::vec3 mix3(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * t;
}

// A sky's base at elevation `e`: from `horizon` up to `zenith` as e^`rise`, and below the
// horizon into `depths` over the first `fall` of the way down.
glm::vec3 verticalGradient(float e, glm::vec3 zenith, glm::vec3 horizon, glm::vec3 depths,
                           float rise, float fall) {
    return e >= 0.0f ? mix3(horizon, zenith, std::pow(e, rise))
                     : mix3(horizon, depths, smoothstep01(0.0f, fall, -e));
}

} // namespace

glm::vec3 sunDirection() {
    return glm::normalize(glm::vec3(0.5f, 1.0f, 0.75f));
}

glm::vec3 skyColour(glm::vec3 direction) {
    glm::vec3 d = glm::normalize(direction);
    float e = d.y;
    const glm::vec3 zenith(0.16f, 0.36f, 0.76f), horizon(0.74f, 0.83f, 0.92f),
        depths(0.2f, 0.27f, 0.36f);

    glm::vec3 colour = verticalGradient(e, zenith, horizon, depths, 0.55f, 0.35f);

    float toSun = glm::dot(d, sunDirection());
    float glow = std::pow(std::max(toSun, 0.0f), 6.0f) * 0.22f +
                 std::pow(std::max(toSun, 0.0f), 48.0f) * 0.35f;
    colour += glm::vec3(1.0f, 0.88f, 0.66f) * glow;

    // Soft clouds on a layer above: project the direction onto a plane so they shrink towards
    // the horizon, where they fade out.
    float cover = 0.0f;
    if (e > 0.0f) {
        glm::vec2 p = glm::vec2(d.x, d.z) / (e + 0.12f) * 1.1f;
        float warp = fbm(p * 0.5f + glm::vec2(7.3f, 1.9f), 3, glm::ivec2(0), 201u);
        float n = fbm(p * 0.9f + glm::vec2(warp * 1.5f), 6, glm::ivec2(0), 202u);
        cover = smoothstep01(0.48f, 0.72f, n) * smoothstep01(0.02f, 0.25f, e) * 0.9f;
        glm::vec3 cloud =
            mix3(glm::vec3(0.78f, 0.8f, 0.86f), glm::vec3(1.0f), smoothstep01(0.5f, 0.8f, n));
        cloud += glm::vec3(1.0f, 0.92f, 0.8f) * glow * 0.8f;
        colour = mix3(colour, cloud, cover);
    }

    float disc = smoothstep01(0.99935f, 0.99965f, toSun);
    colour = mix3(colour, glm::vec3(1.0f, 0.98f, 0.92f), disc * (1.0f - 0.6f * cover));
    return glm::clamp(colour, glm::vec3(0.0f), glm::vec3(1.0f));
}

namespace {

// Cloud cover of a layer above, seen along `d` (elevation e > 0): the direction projected onto a
// plane so that the clouds shrink towards the horizon. `n` receives the noise value.
float cloudCover(glm::vec3 d, float e, float low, float high, std::uint32_t seed, float& n) {
    glm::vec2 p = glm::vec2(d.x, d.z) / (e + 0.12f) * 1.1f;
    float warp = fbm(p * 0.5f + glm::vec2(7.3f, 1.9f), 3, glm::ivec2(0), seed);
    n = fbm(p * 0.9f + glm::vec2(warp * 1.5f), 5, glm::ivec2(0), seed + 1u);
    return smoothstep01(low, high, n);
}

// The dusk sun: low, on the side of the day's sun.
glm::vec3 duskSun() {
    return glm::normalize(glm::vec3(0.5f, 0.2f, 0.75f));
}

glm::vec3 duskColour(glm::vec3 d) {
    float e = d.y;
    const glm::vec3 zenith(0.12f, 0.12f, 0.32f), high(0.42f, 0.28f, 0.48f),
        horizon(0.98f, 0.55f, 0.3f), depths(0.16f, 0.1f, 0.14f);
    glm::vec3 colour = e >= 0.0f ? (e < 0.25f ? mix3(horizon, high, smoothstep01(0.0f, 0.25f, e))
                                              : mix3(high, zenith, smoothstep01(0.25f, 1.0f, e)))
                                 : mix3(horizon * 0.6f, depths, smoothstep01(0.0f, 0.3f, -e));
    float toSun = std::max(glm::dot(d, duskSun()), 0.0f);
    float glow = std::pow(toSun, 4.0f) * 0.45f + std::pow(toSun, 40.0f) * 0.4f;
    colour += glm::vec3(1.0f, 0.6f, 0.3f) * glow;
    if (e > 0.0f) {
        float n = 0.0f;
        float cover = cloudCover(d, e, 0.5f, 0.75f, 301u, n) * smoothstep01(0.02f, 0.2f, e) * 0.8f;
        glm::vec3 cloud = mix3(glm::vec3(0.35f, 0.22f, 0.35f), glm::vec3(1.0f, 0.62f, 0.42f),
                               std::min(1.0f, glow * 1.5f + 0.2f));
        colour = mix3(colour, cloud, cover);
    }
    float disc = smoothstep01(0.9992f, 0.9996f, toSun);
    colour = mix3(colour, glm::vec3(1.0f, 0.82f, 0.55f), disc);
    return colour;
}

glm::vec3 nightColour(glm::vec3 d) {
    float e = d.y;
    const glm::vec3 zenith(0.01f, 0.015f, 0.05f), horizon(0.06f, 0.08f, 0.16f),
        depths(0.02f, 0.02f, 0.04f);
    glm::vec3 colour = verticalGradient(e, zenith, horizon, depths, 0.5f, 0.3f);
    if (e > 0.02f) {
        // Stars: one candidate per cell of a fine grid over the direction cube, kept when its
        // hash is high, fading towards the horizon.
        const float cells = 220.0f;
        glm::vec3 a = glm::abs(d);
        glm::vec2 uv = a.x >= a.y && a.x >= a.z ? glm::vec2(d.y, d.z) / a.x
                       : a.y >= a.z             ? glm::vec2(d.x, d.z) / a.y
                                                : glm::vec2(d.x, d.y) / a.z;
        glm::ivec2 cell(static_cast<int>(std::floor(uv.x * cells)),
                        static_cast<int>(std::floor(uv.y * cells)));
        int faceSeed = a.x >= a.y && a.x >= a.z ? (d.x > 0 ? 1 : 2)
                       : a.y >= a.z             ? (d.y > 0 ? 3 : 4)
                                                : (d.z > 0 ? 5 : 6);
        float h = hash3(cell.x, cell.y, faceSeed, 401u);
        if (h > 0.985f) {
            glm::vec2 centre((float(cell.x) + 0.5f) / cells, (float(cell.y) + 0.5f) / cells);
            float r = glm::length(uv - centre) * cells;
            float star = std::max(0.0f, 1.0f - r * 2.2f) * (h - 0.985f) / 0.015f;
            colour += glm::vec3(0.9f, 0.92f, 1.0f) * star * smoothstep01(0.02f, 0.2f, e);
        }
    }
    // The moon, where the day's sun stands, with a faint halo.
    float toMoon = std::max(glm::dot(d, sunDirection()), 0.0f);
    colour += glm::vec3(0.5f, 0.55f, 0.7f) * std::pow(toMoon, 60.0f) * 0.3f;
    colour = mix3(colour, glm::vec3(0.92f, 0.93f, 0.85f), smoothstep01(0.99955f, 0.9998f, toMoon));
    return colour;
}

glm::vec3 overcastColour(glm::vec3 d) {
    float e = d.y;
    const glm::vec3 zenith(0.56f, 0.6f, 0.64f), horizon(0.76f, 0.78f, 0.8f),
        depths(0.3f, 0.32f, 0.34f);
    glm::vec3 colour = verticalGradient(e, zenith, horizon, depths, 0.7f, 0.35f);
    if (e > 0.0f) {
        float n = 0.0f;
        cloudCover(d, e, 0.0f, 1.0f, 501u, n);
        // A closed layer: darker and lighter patches rather than clouds on a blue sky.
        colour *= 0.82f + 0.3f * smoothstep01(0.3f, 0.75f, n) * smoothstep01(0.0f, 0.2f, e);
    }
    float toSun = std::max(glm::dot(d, sunDirection()), 0.0f);
    colour += glm::vec3(0.95f, 0.95f, 0.9f) * std::pow(toSun, 8.0f) * 0.12f;
    return colour;
}

struct NamedSky {
    const char* folder;
    SkyKind kind;
};
const NamedSky kNamedSkies[] = {
    {"dusk", SkyKind::Dusk}, {"night", SkyKind::Night}, {"overcast", SkyKind::Overcast}};

// The named skies are smaller than the day's: smooth gradients that need fewer texels.
constexpr int kNamedFaceSize = 256;

template <typename Colour>
bool writeFaces(Output& out, const std::string& folder, int size, Colour colour) {
    bool ok = true;
    for (int face = 0; face < 6; ++face) {
        Image image(size, size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                float sc = (float(x) + 0.5f) / size * 2.0f - 1.0f;
                float tc = (float(y) + 0.5f) / size * 2.0f - 1.0f;
                image.at(x, y) = colour(faceDirection(face, sc, tc));
            }
        }
        ok = image.saveJpeg(out.file(folder + kFaceFiles[face]), 92) && ok;
    }
    return ok;
}

} // namespace

glm::vec3 skyColour(SkyKind kind, glm::vec3 direction) {
    glm::vec3 d = glm::normalize(direction);
    glm::vec3 colour;
    switch (kind) {
    case SkyKind::Dusk:
        colour = duskColour(d);
        break;
    case SkyKind::Night:
        colour = nightColour(d);
        break;
    default:
        colour = overcastColour(d);
        break;
    }
    return glm::clamp(colour, glm::vec3(0.0f), glm::vec3(1.0f));
}

bool generateSky(Output& out) {
    bool ok =
        writeFaces(out, "textures/skybox/", kFaceSize, [](glm::vec3 d) { return skyColour(d); });
    for (const NamedSky& sky : kNamedSkies) {
        const SkyKind kind = sky.kind;
        ok = writeFaces(out, std::string("textures/skybox/") + sky.folder + "/", kNamedFaceSize,
                        [kind](glm::vec3 d) { return skyColour(kind, d); }) &&
             ok;
    }
    return ok;
}
