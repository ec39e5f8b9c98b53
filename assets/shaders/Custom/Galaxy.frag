#version 300 es
precision mediump float;
// The Milky Way behind everything: the map's alpha is its brightness, added to the black sky and
// faded by _Alpha (the view control narrows it away at high magnification).
// render: queue=1000 blend=add zwrite=off ztest=always
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 0.78 0.84 1 1
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 t = texture(_MainTex, v_UV);
    float k = pow(t.a, 0.75) * _Alpha * 0.5;
    fragColor = vec4(t.rgb * _Color.rgb * k, k);
}
