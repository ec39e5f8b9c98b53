#version 300 es
precision mediump float;
// The Moon of the new set: the lit part follows the phase fraction (_MoonPhase, 0 new, 0.5 full)
// and its lit side turns by _AngleOffset degrees about the view axis.
// render: queue=2500 blend=off zwrite=on
uniform sampler2D _MainTex;
uniform vec4 _MainTexture2Color; // = 1 1 1 1
uniform vec4 _WorldPosition; // = 0 0 0 0
uniform float _MoonPhase; // = 0.5
uniform float _AngleOffset; // = 0
in vec2 v_UV;
in vec3 v_Normal;
in vec3 v_World;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_UV) * _MainTexture2Color;
    float a = radians(_AngleOffset);
    vec2 lightDir = vec2(cos(a), sin(a));
    // Terminator: the phase angle decides how far across the disc the light reaches.
    float phaseAngle = _MoonPhase * 6.2831853;
    vec3 l = normalize(vec3(lightDir * sin(phaseAngle), -cos(phaseAngle)));
    vec3 n = normalize(v_Normal);
    float lit = smoothstep(-0.05, 0.05, dot(n, l));
    fragColor = vec4(c.rgb * (0.06 + 0.94 * lit), 1.0);
}
