#version 400

// The full-screen quad: position and texture coordinate.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoords;

uniform sampler2D luminanceTexture; // 1x1: the scene's average colour
uniform float gamma;
uniform float exposure;

out vec2 uv;
// The same for the whole frame, so worked out for the quad's six vertices instead of for every
// pixel: the factor that takes the scene to the screen's brightness, and 1 / display gamma.
flat out float brightness;
flat out float inverseGamma;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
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

void main() {
    uv = texCoords;
    gl_Position = vec4(position, 0.0, 1.0);

    float g = displayGamma();
    float average = max(dot(texelFetch(luminanceTexture, ivec2(0), 0).rgb, kLuma), 1e-4);
    // The scene value that the tone curve and the encoding put at kMiddle on the screen.
    float middle = -log(1.0 - pow(kMiddle, g));
    brightness = clamp(middle / average, kMinAdaptation, kMaxAdaptation) * exposureScale();
    inverseGamma = 1.0 / g;
}
