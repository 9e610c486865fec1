#version 400

in vec2 uv;

uniform vec4 panelColor;  // a flat quad's colour
uniform bool useCanvas;   // draw the canvas texture instead, its colour premultiplied
uniform sampler2D canvas; // unit 0

out vec4 color;

void main() { color = useCanvas ? texture(canvas, uv) : panelColor; }
