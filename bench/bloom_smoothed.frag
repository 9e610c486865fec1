#version 400

// The composite ("bloom") with a screen-space edge smoothing, for the edge smoothing bench: where
// the brightness jumps across a pixel's four neighbours, the scene is read part of the way towards
// the neighbour across the edge, as a sample-free stand-in for multisampling.

in vec2 uv;
flat in float brightness;
flat in float inverseGamma;

uniform sampler2D screenTexture;
uniform sampler2D blurTexture;

out vec4 color;

const float kBloomStrength = 0.6;
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const float kEdgeMin = 0.12;      // on the exposed scale: darker jumps are left alone
const float kEdgeRelative = 0.3;  // of the brightest neighbour

vec3 toneMap(vec3 x) { return 1.0 - exp(-x); }

float dither(vec2 pixel) {
    return (fract(sin(dot(pixel, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
}

float lumaAt(ivec2 p, ivec2 last) {
    return brightness * dot(texelFetch(screenTexture, clamp(p, ivec2(0), last), 0).rgb, kLuma);
}

vec3 smoothed() {
    ivec2 last = textureSize(screenTexture, 0) - 1;
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 c = texelFetch(screenTexture, p, 0).rgb;
    float m = brightness * dot(c, kLuma);
    float n = lumaAt(p + ivec2(0, 1), last);
    float s = lumaAt(p - ivec2(0, 1), last);
    float e = lumaAt(p + ivec2(1, 0), last);
    float w = lumaAt(p - ivec2(1, 0), last);
    float lo = min(m, min(min(n, s), min(e, w)));
    float hi = max(m, max(max(n, s), max(e, w)));
    if (hi - lo < max(kEdgeMin, hi * kEdgeRelative)) {
        return c;
    }
    // The edge runs across the larger second difference; step towards its steeper side.
    bool across = abs(n + s - 2.0 * m) >= abs(e + w - 2.0 * m);
    vec2 step = across ? vec2(0.0, abs(n - m) >= abs(s - m) ? 1.0 : -1.0)
                       : vec2(abs(e - m) >= abs(w - m) ? 1.0 : -1.0, 0.0);
    float blend = clamp(abs(0.25 * (n + s + e + w) - m) / (hi - lo), 0.0, 1.0);
    blend = smoothstep(0.0, 1.0, blend);
    return textureLod(screenTexture, uv + step * (0.5 * blend) / vec2(last + 1), 0.0).rgb;
}

void main() {
    vec3 scene = smoothed();
    vec3 glow = textureLod(blurTexture, uv, 0.0).rgb;
    vec3 hdr = max(scene + kBloomStrength * glow, 0.0) * brightness;
    vec3 encoded = pow(toneMap(hdr), vec3(inverseGamma));
    color = vec4(encoded + dither(gl_FragCoord.xy), 1.0);
}
