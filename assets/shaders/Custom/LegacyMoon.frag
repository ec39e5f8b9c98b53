#version 300 es
precision mediump float;
// The Moon of the legacy set: a sphere lit from the directional light, which the Sun places, so
// the phase and the side of the lit limb come from the real Sun-Moon geometry. The lunar surface
// is nearly as bright near the terminator as at the centre, so the lit part is almost flat; the
// night side keeps a faint earthshine.
// render: queue=2500 blend=off zwrite=on
uniform sampler2D _MainTex;
uniform vec4 _Color; // = 1 1 1 1
uniform vec4 _LightDirection; // = 0 0 1 0
in vec2 v_UV;
in vec3 v_Normal;
in vec3 v_World;
out vec4 fragColor;
void main() {
    vec3 c = texture(_MainTex, v_UV).rgb * _Color.rgb * 1.3;
    float d = dot(normalize(v_Normal), -normalize(_LightDirection.xyz));
    float lit = smoothstep(-0.03, 0.06, d) * (0.8 + 0.2 * max(d, 0.0));
    fragColor = vec4(min(c * (0.05 + 0.95 * lit), vec3(1.0)), 1.0);
}
