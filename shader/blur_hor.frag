#version 400

in vec2 uv;

// Read from texture unit 0; nobody sets the sampler, so it stays at its default unit 0.
uniform sampler2D image;

out vec4 color;

// A 9-tap Gaussian horizontally, folded into five bilinear taps.
const float kOffsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
const float kWeights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);

void main() {
    vec2 texelStep = vec2(1.0, 0.0) / vec2(textureSize(image, 0));
    vec3 sum = texture(image, uv).rgb * kWeights[0];
    for (int i = 1; i < 3; ++i) {
        sum += texture(image, uv + texelStep * kOffsets[i]).rgb * kWeights[i];
        sum += texture(image, uv - texelStep * kOffsets[i]).rgb * kWeights[i];
    }
    color = vec4(sum, 1.0);
}
