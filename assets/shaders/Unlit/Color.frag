#version 300 es
precision mediump float;
// render: queue=2000 blend=alpha zwrite=on
uniform vec4 _Color; // = 1 1 1 1
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = vec4(_Color.rgb * v_Color.rgb, _Color.a * v_Color.a * _Alpha); }
