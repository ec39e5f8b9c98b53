#version 300 es
precision highp float;
// Atmospheric seeing: the frame wobbles by a moving noise field, with a slight colour fringe and
// brightness flicker. _Speed 0 leaves the distortion still.
// render: queue=0 blend=off zwrite=off ztest=always
uniform sampler2D _MainTex;
uniform float _Strength; // = 0.002
uniform float _Speed; // = 0
uniform float _Scale; // = 5
uniform float _ChromaShift; // = 0.001
uniform float _Flicker; // = 0.3
uniform vec4 _Time;
in vec2 v_UV;
out vec4 fragColor;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
void main() {
    float t = _Time.y * _Speed;
    vec2 p = v_UV * _Scale;
    vec2 offset = vec2(noise(p + vec2(t, 0.0)), noise(p + vec2(0.0, t) + 17.0)) * 2.0 - 1.0;
    vec2 uv = v_UV + offset * _Strength;
    vec2 fringe = vec2(_ChromaShift, 0.0);
    vec4 c = texture(_MainTex, uv);
    c.r = texture(_MainTex, uv + fringe).r;
    c.b = texture(_MainTex, uv - fringe).b;
    float flicker = 1.0 + (noise(vec2(t * 3.0, 5.0)) - 0.5) * _Flicker * _Strength * 100.0;
    fragColor = vec4(c.rgb * flicker, 1.0);
}
