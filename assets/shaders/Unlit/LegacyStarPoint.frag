#version 300 es
precision mediump float;
// The faint merged legacy stars: the same sprite and tint as the quads, over the point's square.
// render: queue=3000 blend=add zwrite=off
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
uniform float _Alpha; // = 1
uniform float _SpectralShiftMultiplier; // = 3
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 tex = texture(_MainTex, gl_PointCoord);
    vec3 tint = mix(vec3(1.0), v_Color.rgb, clamp(_SpectralShiftMultiplier / 3.0, 0.0, 1.0));
    vec3 rgb = tex.rgb * _Color.rgb * tint;
    fragColor = vec4(rgb, tex.a * _Color.a * v_Color.a * _Alpha);
}
