#version 400

// The horizontal blur as the game drew it before its taps were given as constants, for the render
// bench: the taps of each pixel counted from its derivatives, loops counted per pixel.

in vec2 uv;

// Read from texture unit 0; nobody sets the sampler, so it stays at its default unit 0.
uniform sampler2D image;

out vec4 color;

// A 9-tap Gaussian horizontally, folded into five bilinear taps.
const float kOffsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
const float kWeights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);

// The first pass reads the full-size bright part into a smaller target. Each tap then averages
// the whole footprint of one target pixel, so that a bright spot smaller than the reduction still
// glows instead of falling between the samples. Same-size passes read one bilinear tap (n = 1, at
// offset 0): no separate branch for them, as a software renderer would run both.
vec3 tap(vec2 at, vec2 footprint, vec2 texel) {
    // Bilinear taps halfway between texels cover two texels per axis each.
    ivec2 n = ivec2(ceil(max(footprint, vec2(1.0)) * 0.5));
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
    vec2 size = vec2(textureSize(image, 0));
    vec2 texel = 1.0 / size;
    // Input texels per target pixel; constant over the full-screen quad.
    vec2 footprint = abs(vec2(dFdx(uv.x), dFdy(uv.y))) * size;
    // The blur's reach is measured in target pixels.
    vec2 pixelStep = vec2(abs(dFdx(uv.x)), 0.0);
    vec3 sum = tap(uv, footprint, texel) * kWeights[0];
    for (int i = 1; i < 3; ++i) {
        sum += tap(uv + pixelStep * kOffsets[i], footprint, texel) * kWeights[i];
        sum += tap(uv - pixelStep * kOffsets[i], footprint, texel) * kWeights[i];
    }
    color = vec4(sum, 1.0);
}
