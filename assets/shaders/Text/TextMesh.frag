#version 300 es
precision mediump float;
// 3D text: glyph coverage from the font atlas, colour per character run.
// render: queue=3000 blend=alpha zwrite=off
uniform sampler2D _FontTex;
uniform vec4 _Color; // = 1 1 1 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = texture(_FontTex, v_UV) * v_Color * _Color; }
