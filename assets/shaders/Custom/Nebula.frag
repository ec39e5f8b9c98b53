#version 300 es
precision mediump float;
// A nebula picture stretched over its four sky corners; black in the picture is transparent.
// render: queue=2995 blend=alpha zwrite=off
uniform sampler2D _Texture;
uniform float _Alpha; // = 1
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 c = texture(_Texture, v_UV);
    float lum = max(c.r, max(c.g, c.b));
    fragColor = vec4(c.rgb, c.a * lum * _Alpha * v_Color.a);
}
