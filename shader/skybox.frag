#version 400

in vec3 direction;

// In linear light: the texture store decodes the images once as it loads them.
uniform samplerCube skybox;
// The mipmap level for the sky's texel density at the centre of the view, set each frame. The
// density barely changes across the view, and working the level out per pixel is most of what the
// sky costs a software renderer.
uniform float lod;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const float kBloomThreshold = 1.0;
// The sky is an image, not a light: lift it a little so that it reads as brighter than the lit
// ground, and lets a sun painted into it bloom.
const float kSkyIntensity = 1.25;

void main() {
    vec3 sky = kSkyIntensity * textureLod(skybox, direction, lod).rgb;
    color = vec4(sky, 1.0);
    bright = vec4(sky * smoothstep(kBloomThreshold, kBloomThreshold + 0.5, dot(sky, kLuma)), 1.0);
}
