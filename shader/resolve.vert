#version 400

// The full-screen quad; the pass reads texels by pixel position, so no texture coordinate.
layout(location = 0) in vec2 position;

void main() { gl_Position = vec4(position, 0.0, 1.0); }
