/*
 * Repeatable noise built on hashed lattice points: integer coordinates and a seed hash to a value
 * in [0, 1), which is either blended between corners or used to place one feature point per cell.
 * The fbm functions sum octaves of the blended kind. No state is kept, so equal inputs give equal
 * results.
 */
#include "Noise.h"

#include <cmath>

namespace {

std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Maps i into 0 to period - 1, so -1 with period 4 becomes 3; a period of 0 or less means no
// repeat.
int wrap(int i, int period) {
    if (period <= 0) {
        return i;
    }
    int m = i % period;
    return m < 0 ? m + period : m;
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without creases.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

} // namespace

float hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h =
        mix(std::uint32_t(x) * 0x8DA6B343u ^ mix(std::uint32_t(y) * 0xD8163841u ^ seed));
    // A float holds 24 bits exactly, so the result can't round up to 1.
    return float(h >> 8) / float(1u << 24);
}

float hash3(int x, int y, int z, std::uint32_t seed) {
    return hash2(x, int(mix(std::uint32_t(y) ^ mix(std::uint32_t(z) * 0xCB1AB31Fu))), seed);
}

float valueNoise(glm::vec2 p, glm::ivec2 period, std::uint32_t seed) {
    float fx = std::floor(p.x), fy = std::floor(p.y);
    int x0 = int(fx), y0 = int(fy);
    float tx = fade(p.x - fx), ty = fade(p.y - fy);
    // Only the corners wrap: with period 4, x = 3.5 blends corners 3 and 0, which makes the tile
    // edges meet.
    int xa = wrap(x0, period.x), xb = wrap(x0 + 1, period.x);
    int ya = wrap(y0, period.y), yb = wrap(y0 + 1, period.y);
    float a = hash2(xa, ya, seed), b = hash2(xb, ya, seed);
    float c = hash2(xa, yb, seed), d = hash2(xb, yb, seed);
    return glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty);
}

float valueNoise3(glm::vec3 p, std::uint32_t seed) {
    glm::vec3 f = glm::floor(p);
    int x = int(f.x), y = int(f.y), z = int(f.z);
    glm::vec3 t(fade(p.x - f.x), fade(p.y - f.y), fade(p.z - f.z));
    float v[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                v[k][j][i] = hash3(x + i, y + j, z + k, seed);
    float a =
        glm::mix(glm::mix(v[0][0][0], v[0][0][1], t.x), glm::mix(v[0][1][0], v[0][1][1], t.x), t.y);
    float b =
        glm::mix(glm::mix(v[1][0][0], v[1][0][1], t.x), glm::mix(v[1][1][0], v[1][1][1], t.x), t.y);
    return glm::mix(a, b, t.z);
}

float fbm(glm::vec2 p, int octaves, glm::ivec2 period, std::uint32_t seed) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(p, period, seed + std::uint32_t(o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        p *= 2.0f;
        // Doubles along with p, so that each octave still tiles over the original area.
        period *= 2;
    }
    // Scales the sum back to the range of one octave; octaves must be at least 1.
    return sum / total;
}

float fbm3(glm::vec3 p, int octaves, std::uint32_t seed) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise3(p, seed + std::uint32_t(o) * 131u);
        total += amplitude;
        amplitude *= 0.5f;
        // The uneven scale and the offset keep the lattices of the octaves from lining up.
        p = p * 2.03f + glm::vec3(17.1f, 3.7f, 9.3f);
    }
    return sum / total;
}

Cells cellNoise(glm::vec2 p, glm::ivec2 period, std::uint32_t seed) {
    int cx = int(std::floor(p.x)), cy = int(std::floor(p.y));
    Cells result{1e9f, 1e9f, 0.0f, glm::vec2(0.0f)};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            int x = cx + i, y = cy + j;
            int hx = wrap(x, period.x), hy = wrap(y, period.y);
            // The hash uses the wrapped cell but the position the unwrapped one, so distances stay
            // right across a tile edge.
            glm::vec2 feature(float(x) + 0.15f + 0.7f * hash2(hx, hy, seed),
                              float(y) + 0.15f + 0.7f * hash2(hx, hy, seed + 7u));
            float d = glm::length(feature - p);
            if (d < result.nearest) {
                result.second = result.nearest;
                result.nearest = d;
                result.id = hash2(hx, hy, seed + 13u);
                result.centre = feature;
            } else if (d < result.second) {
                result.second = d;
            }
        }
    }
    return result;
}

float smoothstep01(float edge0, float edge1, float x) {
    // The edges must differ; with edge0 above edge1 the ramp falls instead of rising.
    float t = glm::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
