#version 300 es
precision mediump float;
// Pictures with transparency on the sky (the legacy bodies): blended, no depth written.
// render: queue=3000 blend=alpha zwrite=off
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_UV) * _Color * v_Color;
    fragColor = vec4(c.rgb, c.a * _Alpha);
}
