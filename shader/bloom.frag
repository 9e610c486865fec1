#version 400

in vec2 uv;

uniform sampler2D screenTexture;    // the lit scene, linear and unbounded
uniform sampler2D blurTexture;      // the blurred bright part
uniform sampler2D luminanceTexture; // 1x1: the scene's average colour
uniform float gamma;
uniform float exposure;

out vec4 color;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const float kBloomStrength = 0.6;
// The average brightness the eye adapts to, with limits so a night sky or a white wall filling
// the screen is not pulled all the way to grey.
const float kKey = 0.22;
const float kMinAdaptation = 0.6;
const float kMaxAdaptation = 1.8;

// Filmic curve: soft shoulder for highlights, slight toe for contrast in the shadows.
vec3 toneMap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// A tiny per-pixel noise hides banding in smooth gradients such as the sky.
float dither(vec2 pixel) {
    return (fract(sin(dot(pixel, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
}

void main() {
    vec3 scene = texture(screenTexture, uv).rgb;
    vec3 glow = texture(blurTexture, uv).rgb;
    float average = max(dot(texture(luminanceTexture, vec2(0.5)).rgb, kLuma), 1e-4);
    float adaptation = clamp(kKey / average, kMinAdaptation, kMaxAdaptation);

    vec3 hdr = (scene + kBloomStrength * glow) * exposure * adaptation;
    vec3 mapped = toneMap(hdr);
    // Gentle vignette draws the eye to the centre.
    vec2 centred = uv - 0.5;
    mapped *= 1.0 - 0.25 * dot(centred, centred);
    vec3 encoded = pow(mapped, vec3(1.0 / max(gamma, 0.01)));
    color = vec4(encoded + dither(gl_FragCoord.xy), 1.0);
}
