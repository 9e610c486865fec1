#version 400

in vec2 uv;

// The moments of the horizontal pass on unit 0 (the sampler's default).
uniform sampler2D depthMap;

out vec4 moments;

// A 9-tap Gaussian vertically, folded into five bilinear taps.
const float kOffsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
const float kWeights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);

void main() {
    vec2 texelStep = vec2(0.0, 1.0) / vec2(textureSize(depthMap, 0));
    vec2 sum = texture(depthMap, uv).rg * kWeights[0];
    for (int i = 1; i < 3; ++i) {
        sum += texture(depthMap, uv + texelStep * kOffsets[i]).rg * kWeights[i];
        sum += texture(depthMap, uv - texelStep * kOffsets[i]).rg * kWeights[i];
    }
    moments = vec4(sum, 0.0, 1.0);
}
