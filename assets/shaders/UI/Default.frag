#version 300 es
precision mediump float;
// render: queue=3000 blend=alpha zwrite=off ztest=always
uniform sampler2D _MainTex;
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_UV) * v_Color; }
