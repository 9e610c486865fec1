#version 400

// The sky program as it was before the texture store decoded the sky's images at load: an 8-bit
// cube map, its gamma decoded in every pixel. The sky bench draws it as the former way.

in vec3 direction;

uniform samplerCube skybox;
uniform float lod;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const float kBloomThreshold = 1.0;
const float kSkyIntensity = 1.25;

void main() {
    vec3 sky = kSkyIntensity * pow(textureLod(skybox, direction, lod).rgb, vec3(2.2));
    color = vec4(sky, 1.0);
    bright = vec4(sky * smoothstep(kBloomThreshold, kBloomThreshold + 0.5, dot(sky, kLuma)), 1.0);
}
