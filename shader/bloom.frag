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
// Where the average brightness lands on the screen (0..1 after encoding) at exposure 1.
const float kMiddle = 0.46;
// How far the automatic exposure may go either way, so that a night sky or a white wall filling
// the screen keeps its character instead of turning grey.
const float kMinAdaptation = 0.25;
const float kMaxAdaptation = 4.0;

// The display gamma the picture is encoded for. Both common ways of writing it are understood:
// 2.2 and its reciprocal 0.45 mean the same; the result stays within what displays use.
float displayGamma() {
    float g = max(gamma, 1e-3);
    return clamp(max(g, 1.0 / g), 1.0, 3.0);
}

// Exposure in decades: every tenfold change is one photographic stop, so 0.1, 1 and 10 are
// all usable and a larger value is always brighter.
float exposureScale() { return exp2(log(max(exposure, 1e-3)) / log(10.0)); }

// Smooth shoulder: nothing clips, highlights roll off towards white.
vec3 toneMap(vec3 x) { return 1.0 - exp(-x); }

// A tiny per-pixel noise hides banding in smooth gradients such as the sky.
float dither(vec2 pixel) {
    return (fract(sin(dot(pixel, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
}

void main() {
    float g = displayGamma();
    vec3 scene = texture(screenTexture, uv).rgb;
    vec3 glow = texture(blurTexture, uv).rgb;
    float average = max(dot(texture(luminanceTexture, vec2(0.5)).rgb, kLuma), 1e-4);
    // The scene value that the tone curve and the encoding put at kMiddle on the screen.
    float middle = -log(1.0 - pow(kMiddle, g));
    float adaptation = clamp(middle / average, kMinAdaptation, kMaxAdaptation);

    vec3 hdr = max(scene + kBloomStrength * glow, 0.0) * adaptation * exposureScale();
    vec3 encoded = pow(toneMap(hdr), vec3(1.0 / g));
    color = vec4(encoded + dither(gl_FragCoord.xy), 1.0);
}
