#include <cmath>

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

} // namespace

glm::vec3 sunDirection() {
    return glm::normalize(glm::vec3(0.5f, 1.0f, 0.75f));
}

glm::vec3 skyColour(glm::vec3 direction) {
    glm::vec3 d = glm::normalize(direction);
    float e = d.y;
    const glm::vec3 zenith(0.16f, 0.36f, 0.76f), horizon(0.74f, 0.83f, 0.92f),
        depths(0.2f, 0.27f, 0.36f);

    glm::vec3 colour = e >= 0.0f ? mix3(horizon, zenith, std::pow(e, 0.55f))
                                 : mix3(horizon, depths, smoothstep01(0.0f, 0.35f, -e));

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

bool generateSky(Output& out) {
    bool ok = true;
    for (int face = 0; face < 6; ++face) {
        Image image(kFaceSize, kFaceSize);
        for (int y = 0; y < kFaceSize; ++y) {
            for (int x = 0; x < kFaceSize; ++x) {
                float sc = (float(x) + 0.5f) / kFaceSize * 2.0f - 1.0f;
                float tc = (float(y) + 0.5f) / kFaceSize * 2.0f - 1.0f;
                image.at(x, y) = skyColour(faceDirection(face, sc, tc));
            }
        }
        ok = image.saveJpeg(out.file(std::string("textures/skybox/") + kFaceFiles[face]), 92) && ok;
    }
    return ok;
}
