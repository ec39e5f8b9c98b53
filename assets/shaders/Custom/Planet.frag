#version 300 es
precision mediump float;
// A body of the legacy set: its picture lit from the directional light ("DLight"), which the Sun places.
// _Emission 1 draws it unlit (the Sun).
// render: queue=2500 blend=off zwrite=on
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
uniform float _Emission; // = 0
uniform vec4 _LightDirection; // = 0 0 1 0
in vec2 v_UV;
in vec3 v_Normal;
in vec3 v_World;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_UV) * _Color;
    float lit = max(dot(normalize(v_Normal), -normalize(_LightDirection.xyz)), 0.0);
    float k = mix(0.15 + 0.85 * lit, 1.0, _Emission);
    fragColor = vec4(c.rgb * k, 1.0);
}
