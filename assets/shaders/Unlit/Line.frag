#version 300 es
precision mediump float;
// Lines sit just inside the sphere, in front of everything on it: no depth test needed.
// render: queue=2990 blend=alpha zwrite=off ztest=always
uniform vec4 _Color; // = 1 1 1 1
uniform float _Alpha; // = 1
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = vec4(v_Color.rgb * _Color.rgb, v_Color.a * _Color.a * _Alpha); }
