#version 400

// Looked up by name; the linker places them.
in vec3 position;
in vec3 color;

uniform mat4 viewMatrix;
uniform mat4 projectionMatrix;

out vec3 lineColor;

void main() {
    lineColor = color;
    gl_Position = projectionMatrix * viewMatrix * vec4(position, 1.0);
}
