#version 300 es
// The canvas: quads in pixels.
uniform mat4 u_Proj;
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_Proj * vec4(a_Position.xy, 0.0, 1.0);
}
