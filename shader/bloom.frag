#version 400

in vec2 uv;
flat in float brightness;   // average-to-screen adaptation times exposure (see bloom.vert)
flat in float inverseGamma; // 1 / display gamma

uniform sampler2D screenTexture; // the lit scene, linear and unbounded
uniform sampler2D blurTexture;   // the blurred bright part

out vec4 color;

const float kBloomStrength = 0.6;

// Smooth shoulder: nothing clips, highlights roll off towards white.
vec3 toneMap(vec3 x) { return 1.0 - exp(-x); }

// A tiny per-pixel noise hides banding in smooth gradients such as the sky. The noise comes from
// the pixel's position alone (an interleaved gradient), which a software renderer works out far
// faster than a sine.
float dither(vec2 pixel) {
    return (fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
}

void main() {
    // The scene is drawn at the size of this pass: the texel under the pixel, read without
    // filtering, which costs a software renderer far less than a filtered read. (The blur shown
    // in its place for debugging is smaller: its nearest texel.) The blur is magnified, filtered
    // at its top level.
    vec3 scene = texelFetch(screenTexture, ivec2(uv * vec2(textureSize(screenTexture, 0))), 0).rgb;
    vec3 glow = textureLod(blurTexture, uv, 0.0).rgb;
    vec3 hdr = max(scene + kBloomStrength * glow, 0.0) * brightness;
    vec3 encoded = pow(toneMap(hdr), vec3(inverseGamma));
    color = vec4(encoded + dither(gl_FragCoord.xy), 1.0);
}
