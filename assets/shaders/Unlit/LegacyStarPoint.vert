#version 300 es
// The faint merged legacy stars as points: one vertex at the star, a_UV.x the half-diagonal of the
// sprite it stands for. The size follows the sprite's rule (smaller as the field narrows below
// 60°, never below a few pixels), so a point covers what the sprite would.
uniform mat4 u_MVP;
uniform mat4 u_Proj;
uniform vec4 _ScreenParams;
uniform float _CameraFOV; // = 60
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
out vec4 v_Color;
const float kMinHalfDiagonalPixels = 10.0;
void main() {
    gl_Position = u_MVP * vec4(a_Position, 1.0);
    float fov = clamp(_CameraFOV, 0.001, 179.0);
    // Pixels per world unit at the star's depth, from the camera's own projection.
    float pixelsPerUnit = 0.5 * max(_ScreenParams.y, 1.0) * u_Proj[1][1] / max(gl_Position.w, 1.0);
    float halfDiagonal = a_UV.x * pixelsPerUnit;
    float s = clamp(pow(fov / 60.0, 0.6), 0.0, 1.0);
    if (halfDiagonal > 0.0) s = min(1.0, max(s, kMinHalfDiagonalPixels / halfDiagonal));
    // A square sprite's side is its half-diagonal times the square root of two.
    gl_PointSize = 1.41421356 * halfDiagonal * s;
    v_Color = a_Color;
}
