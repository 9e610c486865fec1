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

// A tiny per-pixel noise hides banding in smooth gradients such as the sky.
float dither(vec2 pixel) {
    return (fract(sin(dot(pixel, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
}

void main() {
    // The scene is drawn at the size of this pass, so its top level is read one texel per pixel;
    // an explicit level spares working one out per pixel. The blur is magnified: level 0 too.
    vec3 scene = textureLod(screenTexture, uv, 0.0).rgb;
    vec3 glow = textureLod(blurTexture, uv, 0.0).rgb;
    vec3 hdr = max(scene + kBloomStrength * glow, 0.0) * brightness;
    vec3 encoded = pow(toneMap(hdr), vec3(inverseGamma));
    color = vec4(encoded + dither(gl_FragCoord.xy), 1.0);
}
