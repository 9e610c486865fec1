#version 400

in vec2 uv;

// Read from texture unit 0; nobody sets the sampler, so it stays at its default unit 0.
uniform sampler2D image;

out vec4 color;

// A 9-tap Gaussian horizontally, folded into five bilinear taps.
const float kOffsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
const float kWeights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);

// The first pass reads the full-size bright part into a smaller target. Each tap then averages
// the whole footprint of one target pixel, so that a bright spot smaller than the reduction still
// glows instead of falling between the samples: n bilinear taps per axis, halfway between texels,
// cover two texels each. Same-size passes read one tap (n = 1, at offset 0).
vec3 tap(vec2 at, ivec2 n, vec2 texel) {
    vec3 sum = vec3(0.0);
    for (int j = 0; j < n.y; ++j) {
        for (int i = 0; i < n.x; ++i) {
            vec2 offset = vec2(2 * i + 1 - n.x, 2 * j + 1 - n.y);
            sum += texture(image, at + offset * texel).rgb;
        }
    }
    return sum / float(n.x * n.y);
}

void main() {
    ivec2 size = textureSize(image, 0);
    vec2 texel = 1.0 / vec2(size);
    // The game defines FOOTPRINT_TAPS (n per axis, an ivec2) when the targets' sizes give it.
    // Loops of a constant length are written out by the compiler; a software renderer runs
    // texture reads in loops counted per pixel several times slower.
#ifdef FOOTPRINT_TAPS
    const ivec2 n = FOOTPRINT_TAPS;
#else
    // The target's size is a whole number of pixels: rounded, it gives every pixel the same
    // footprint, which derivatives alone vary by their rounding where it is a whole number.
    ivec2 target = ivec2(round(1.0 / abs(vec2(dFdx(uv.x), dFdy(uv.y)))));
    // ceil(size / target / 2) in whole numbers.
    ivec2 n = max((size + 2 * target - 1) / (2 * target), ivec2(1));
#endif
    // The blur's reach is measured in target pixels.
    vec2 pixelStep = vec2(abs(dFdx(uv.x)), 0.0);
    vec3 sum = tap(uv, n, texel) * kWeights[0];
    for (int i = 1; i < 3; ++i) {
        sum += tap(uv + pixelStep * kOffsets[i], n, texel) * kWeights[i];
        sum += tap(uv - pixelStep * kOffsets[i], n, texel) * kWeights[i];
    }
    color = vec4(sum, 1.0);
}
