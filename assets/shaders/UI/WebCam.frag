#version 300 es
precision mediump float;
// The camera picture behind the interface during calibration, faded by _Alpha.
// render: queue=3000 blend=alpha zwrite=off ztest=always
uniform sampler2D _CamTex;
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 c = texture(_CamTex, v_UV) * v_Color;
    fragColor = vec4(c.rgb, c.a * _Alpha);
}
