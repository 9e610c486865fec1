#version 400

// The multisampled lit scene, read sample by sample: the pass draws at the scene's size.
uniform sampler2DMS scene;
uniform int samples;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;

// As in "light" and "skybox", which write the bright part themselves when nothing is multisampled.
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const float kBloomThreshold = 1.0;

// Averages the samples of each pixel into the lit scene and, from the same samples, the bright
// part the bloom starts from. Thresholding each sample before averaging keeps the bright part what
// the scene programs would have written into a second multisampled output, at none of its cost.
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    vec3 glow = vec3(0.0);
    for (int i = 0; i < samples; ++i) {
        vec3 c = texelFetch(scene, pixel, i).rgb;
        sum += c;
        glow += c * smoothstep(kBloomThreshold, kBloomThreshold + 0.5, dot(c, kLuma));
    }
    float n = float(max(samples, 1));
    color = vec4(sum / n, 1.0);
    bright = vec4(glow / n, 1.0);
}
