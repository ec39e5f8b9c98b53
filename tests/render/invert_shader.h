// An image effect for the render tests: the frame's colours inverted (`_Amount`, default 1, mixes
// towards the inverse).
#pragma once

#include "platform/render/render.h"

namespace skymap::test {

inline Shader* InvertShader() {
    static Shader* shader = Shader::FromSource("Test/Invert",
        "#version 300 es\nin vec3 a_Position; in vec2 a_UV; out vec2 v_UV;\n"
        "void main(){ v_UV = a_UV; gl_Position = vec4(a_Position.xy, 0.0, 1.0); }\n",
        "#version 300 es\nprecision mediump float;\nuniform sampler2D _MainTex; uniform float _Amount; // = 1\n"
        "in vec2 v_UV; out vec4 o;\n"
        "void main(){ vec4 c = texture(_MainTex, v_UV); o = vec4(mix(c.rgb, 1.0 - c.rgb, _Amount), 1.0); }\n");
    return shader;
}

}  // namespace skymap::test
