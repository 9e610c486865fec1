#version 400

in vec2 uv;

uniform sampler2D screenTexture;

out vec4 color;

void main() { color = vec4(texture(screenTexture, uv).rgb, 1.0); }
