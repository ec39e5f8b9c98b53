#version 300 es
precision mediump float;
// The Milky Way behind everything: the map's alpha is its brightness, added to the black sky and
// faded by _Alpha (the view control narrows it away at high magnification). The additive blend
// weighs the colour by the alpha once more, so the light added is brightness^1.5 / 4 · _Alpha²;
// a·sqrt(a) is that power without a pow (exp2/log2) for every pixel.
// render: queue=1000 blend=add zwrite=off ztest=always
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 0.78 0.84 1 1
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
// The map's cool white.
const vec3 kTint = vec3(0.886, 0.910, 1.0);
void main() {
    float a = texture(_MainTex, v_UV).a;
    fragColor = vec4(kTint * _Color.rgb, a * sqrt(a) * 0.25 * _Alpha * _Alpha);
}
