#version 300 es
// Bodies: textured spheres with a normal for the light.
uniform mat4 u_MVP;
uniform mat4 u_Model;
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
in vec3 a_Normal;
out vec2 v_UV;
out vec3 v_Normal;
out vec3 v_World;
void main() {
    v_UV = a_UV;
    v_Normal = normalize(mat3(u_Model) * a_Normal);
    v_World = (u_Model * vec4(a_Position, 1.0)).xyz;
    gl_Position = u_MVP * vec4(a_Position, 1.0);
}
