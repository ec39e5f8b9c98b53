#version 300 es
// Full-screen pass: the quad arrives in clip space.
in vec3 a_Position;
in vec2 a_UV;
out vec2 v_UV;
void main() {
    v_UV = a_UV;
    gl_Position = vec4(a_Position.xy, 0.0, 1.0);
}
