#pragma once

#include <cstdint>

#include <glm/glm.hpp>

// Lattice noise for textures and the sky. All functions are pure and deterministic. The periodic
// variants repeat every `period` lattice cells, so textures made from them tile seamlessly.

// Hash of integer lattice coordinates and a seed to [0, 1).
float hash2(int x, int y, std::uint32_t seed);
float hash3(int x, int y, int z, std::uint32_t seed);

// Smooth value noise in [0, 1], repeating every `period` cells along each axis (a component
// <= 0 means not periodic along that axis).
float valueNoise(glm::vec2 p, glm::ivec2 period, std::uint32_t seed);
float valueNoise3(glm::vec3 p, std::uint32_t seed);

// Fractal sum of `octaves` value-noise layers, each twice the frequency and half the amplitude,
// normalised to [0, 1]. With period > 0 every octave tiles over the same area.
float fbm(glm::vec2 p, int octaves, glm::ivec2 period, std::uint32_t seed);
float fbm3(glm::vec3 p, int octaves, std::uint32_t seed);

// Cellular noise: distances to the nearest and second-nearest feature point (one per cell,
// periodic over `period` cells) and the hash of the nearest cell.
struct Cells {
    float nearest;
    float second;
    float id;
    glm::vec2 centre;
};
Cells cellNoise(glm::vec2 p, glm::ivec2 period, std::uint32_t seed);

float smoothstep01(float edge0, float edge1, float x);
