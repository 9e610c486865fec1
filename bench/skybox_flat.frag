#version 400

// A sky of one flat colour, for the sky bench: what drawing the sky's pixels costs without its
// texture or its program's work.

in vec3 direction;

layout(location = 0) out vec4 color;
layout(location = 1) out vec4 bright;

void main() {
    color = vec4(0.4, 0.6, 0.9, 1.0);
    bright = vec4(0.0, 0.0, 0.0, 1.0);
}
