#version 300 es
precision mediump float;
// Screen-fixed overlays in the sky (eyepiece circle, guidance arrow): drawn over the sky, no depth.
// render: queue=3800 blend=alpha zwrite=off ztest=always
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_UV) * _Color * v_Color;
    fragColor = vec4(c.rgb, c.a * clamp(_Alpha, 0.0, 1.0));
}
