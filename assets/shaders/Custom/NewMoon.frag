#version 300 es
precision mediump float;
// The Moon of the new set, lit from its phase and the angle of its lit side:
// _MoonPhase is the fraction of the lunation (0 new, 0.5 full); _AngleOffset (degrees) turns
// clockwise on the screen from the camera's up to the Sun's side of the Moon while it wanes, and
// to the opposite side while it waxes (the module adds 180° before full moon).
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
    vec3 c = texture(_MainTex, v_UV).rgb * _MainTexture2Color.rgb * 1.3;
    float a = radians(_AngleOffset);
    vec2 sunSide = vec2(sin(a), cos(a));
    if (_MoonPhase < 0.5) sunSide = -sunSide;
    // Phase angle: the Sun behind the Moon at new moon, behind the viewer at full.
    float p = _MoonPhase * 6.2831853;
    vec3 l = normalize(vec3(sunSide * abs(sin(p)), -cos(p)));
    float d = dot(normalize(v_Normal), l);
    float lit = smoothstep(-0.03, 0.06, d) * (0.8 + 0.2 * max(d, 0.0));
    fragColor = vec4(min(c * (0.05 + 0.95 * lit), vec3(1.0)), 1.0);
}
