#version 300 es
precision mediump float;
// A star of the new generation: its sprite tinted by the spectral colour, or its own picture
// (_SecondTex) when _UseOriginalColor is 1. Stars soften as the virtual field narrows below
// _HighFOVBlendStart degrees.
// render: queue=4967 blend=add zwrite=off
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform vec4 _Color; // = 1 1 1 1
uniform vec4 _SpectralColor; // = 1 1 1 1
uniform float _SpectralShiftMultiplier; // = 3
uniform float _UseOriginalColor; // = 0
uniform float _LowQuality; // = 0
uniform float _HighFOVBlendStart; // = 1
uniform float _Alpha; // = 1
uniform float _VirtualFOV; // = 60
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() {
    vec4 sprite = texture(_MainTex, v_UV);
    vec3 tint = mix(vec3(1.0), _SpectralColor.rgb, clamp(_SpectralShiftMultiplier / 3.0, 0.0, 1.0));
    vec3 rgb = sprite.rgb * tint * _Color.a;
    if (_UseOriginalColor > 0.5) {
        vec4 pic = texture(_SecondTex, v_UV);
        float k = clamp(1.0 - _VirtualFOV / max(_HighFOVBlendStart, 0.0001), 0.0, 1.0);
        rgb = mix(rgb, pic.rgb * sprite.a, k);
    }
    fragColor = vec4(rgb * v_Color.rgb, sprite.a * _Alpha);
}
