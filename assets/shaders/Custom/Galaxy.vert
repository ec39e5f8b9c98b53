#version 300 es
// The Milky Way sphere: position and texture coordinates.
uniform mat4 u_MVP;
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_MVP * vec4(a_Position, 1.0);
}
