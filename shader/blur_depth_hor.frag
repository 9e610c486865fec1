#version 400

in vec2 uv;

// A depth texture on unit 0 (the sampler's default).
uniform sampler2D depthMap;

// Blurred depth and blurred squared depth: the two moments a soft-shadow filter works from.
out vec4 moments;

// A 9-tap Gaussian horizontally, folded into five bilinear taps.
const float kOffsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
const float kWeights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);

vec2 momentsAt(vec2 at) {
    float depth = texture(depthMap, at).r;
    return vec2(depth, depth * depth);
}

void main() {
    vec2 texelStep = vec2(1.0, 0.0) / vec2(textureSize(depthMap, 0));
    vec2 sum = momentsAt(uv) * kWeights[0];
    for (int i = 1; i < 3; ++i) {
        sum += momentsAt(uv + texelStep * kOffsets[i]) * kWeights[i];
        sum += momentsAt(uv - texelStep * kOffsets[i]) * kWeights[i];
    }
    moments = vec4(sum, 0.0, 1.0);
}
