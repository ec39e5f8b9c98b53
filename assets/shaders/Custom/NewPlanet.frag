#version 300 es
precision mediump float;
// A body of the new set, lit along the true Sun-to-body line (_SunDirection, set per body by the
// bodies' manager), else from the Sun's direction in the sky (the global _SunPosition).
// The Sun itself uses _UseShader4Mode 0 and _Lerp 1 (fully bright).
// render: queue=2500 blend=off zwrite=on
uniform sampler2D _MainTex;
uniform vec4 _MainTexture2Color; // = 1 1 1 1
uniform vec4 _WorldPosition; // = 0 0 0 0
uniform float _UseShader4Mode; // = 1
uniform float _Lerp; // = 0
uniform vec4 _SunPosition; // = 0 0 0 0
uniform vec4 _SunDirection; // = 0 0 0 0
in vec2 v_UV;
in vec3 v_Normal;
in vec3 v_World;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_UV) * _MainTexture2Color;
    vec3 toSun = length(_SunDirection.xyz) > 0.0001 ? _SunDirection.xyz : _SunPosition.xyz;
    float lit = length(toSun) > 0.0001 ? max(dot(normalize(v_Normal), normalize(toSun)), 0.0) : 1.0;
    float k = mix(0.2 + 0.8 * lit, 1.0, clamp(_Lerp, 0.0, 1.0));
    fragColor = vec4(c.rgb * k, 1.0);
}
