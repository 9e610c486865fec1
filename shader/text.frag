#version 400

in vec2 uv;

uniform sampler2D glyph; // single channel coverage, unit 0
uniform vec4 textColor;

out vec4 color;

void main() { color = textColor * vec4(1.0, 1.0, 1.0, texture(glyph, uv).r); }
