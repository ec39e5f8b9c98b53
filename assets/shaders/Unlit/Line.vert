#version 300 es
// Line ribbons: each segment is four vertices that the shader widens across the view, so a line
// keeps its world width from any direction.
uniform mat4 u_ModelView;
uniform mat4 u_Proj;
in vec3 a_Position;   // segment start
in vec3 a_PosB;       // segment end
in vec2 a_SideEnd;    // x: -1/+1 across, y: 0 start / 1 end
in float a_Width;
in vec4 a_Color;
out vec4 v_Color;
void main() {
    vec3 a = (u_ModelView * vec4(a_Position, 1.0)).xyz;
    vec3 b = (u_ModelView * vec4(a_PosB, 1.0)).xyz;
    vec3 p = mix(a, b, a_SideEnd.y);
    vec3 across = cross(b - a, p);
    float len = length(across);
    across = len > 1e-20 ? across / len : vec3(0.0);
    p += across * (a_Width * 0.5 * a_SideEnd.x);
    v_Color = a_Color;
    gl_Position = u_Proj * vec4(p, 1.0);
}
