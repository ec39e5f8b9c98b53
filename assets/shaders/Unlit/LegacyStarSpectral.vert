#version 300 es
// The merged legacy stars. Each vertex carries its star's centre (a_Normal), and the sprite is
// drawn smaller as the camera's field narrows, so a zoomed view shows points of light rather
// than discs that grow with the sky; at 60° and wider the sprites keep their own size, and no
// sprite shrinks below a few pixels, so faint stars stay visible.
uniform mat4 u_MVP;
uniform mat4 u_Model;
uniform vec4 _ScreenParams;
uniform vec3 _WorldSpaceCameraPos;
uniform float _CameraFOV; // = 60
in vec3 a_Position;
in vec3 a_Normal;
in vec4 a_Color;
in vec2 a_UV;
out vec2 v_UV;
out vec4 v_Color;
const float kMinHalfDiagonalPixels = 10.0;
void main() {
    float fov = clamp(_CameraFOV, 0.001, 179.0);
    float s = clamp(pow(fov / 60.0, 0.6), 0.0, 1.0);
    vec3 offset = a_Position - a_Normal;
    float r = length(offset);
    float depth = distance((u_Model * vec4(a_Normal, 1.0)).xyz, _WorldSpaceCameraPos);
    float pixelsPerUnit = 0.5 * max(_ScreenParams.y, 1.0) / (max(depth, 1.0) * tan(radians(0.5 * fov)));
    if (r > 0.0) s = min(1.0, max(s, kMinHalfDiagonalPixels / (pixelsPerUnit * r)));
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = u_MVP * vec4(a_Normal + offset * s, 1.0);
}
