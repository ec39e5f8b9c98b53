#version 300 es
precision mediump float;
// The deep stars: the catalogue stars' sprite and tint, dimmed by magnitude and the field's limit.
// render: queue=2990 blend=add zwrite=off
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 tex = texture(_MainTex, gl_PointCoord);
    fragColor = vec4(tex.rgb * _Color.rgb * v_Color.rgb, tex.a * _Color.a * v_Color.a);
}
