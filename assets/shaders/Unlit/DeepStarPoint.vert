#version 300 es
// The deep stars as points: one vertex at the star, a_UV.x the half-diagonal of the sprite the
// catalogue's size curve gives its magnitude, a_UV.y the magnitude. The size follows the
// catalogue points' rule (smaller as the field narrows below 60°, never below a few pixels).
uniform mat4 u_MVP;
uniform mat4 u_Proj;
uniform vec4 _ScreenParams;
uniform float _CameraFOV; // = 60
uniform float _LimitMag; // = 6.5
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
out vec4 v_Color;
const float kMinHalfDiagonalPixels = 10.0;
void main() {
    gl_Position = u_MVP * vec4(a_Position, 1.0);
    float fov = clamp(_CameraFOV, 0.001, 179.0);
    float pixelsPerUnit = 0.5 * max(_ScreenParams.y, 1.0) * u_Proj[1][1] / max(gl_Position.w, 1.0);
    float halfDiagonal = a_UV.x * pixelsPerUnit;
    float s = clamp(pow(fov / 60.0, 0.6), 0.0, 1.0);
    if (halfDiagonal > 0.0) s = min(1.0, max(s, kMinHalfDiagonalPixels / halfDiagonal));
    gl_PointSize = 1.41421356 * halfDiagonal * s;
    // Past the size curve's end (magnitude 7) a star is dimmer by its light, down to a floor an
    // eye at the eyepiece still sees; it fades in over the last half magnitude above the limit.
    float light = max(0.3, pow(10.0, -0.2 * max(a_UV.y - 7.0, 0.0)));
    float fade = clamp((_LimitMag - a_UV.y) / 0.5 + 0.2, 0.0, 1.0);
    v_Color = vec4(a_Color.rgb, a_Color.a * light * fade);
}
