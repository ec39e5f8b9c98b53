// The GPU side's drawing: programs compiled and linked from the named shaders, the render state
// and material properties of a draw, the built-in matrices, culling by bounds and by chunk, and
// the canvas batch.
#include "platform/render/render_gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace skymap {

using namespace gpu_detail;

namespace {
GLuint Compile(GLenum type, const std::string& src, const std::string& name) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "render: shader \"%s\" (%s) does not compile: %s\n", name.c_str(),
                     type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GpuProgram* RenderDevice::Impl::Program(const Shader& shader) {
    GpuProgram& p = programs[RenderCache::Id(shader)];
    if (p.program || p.failed) return p.failed ? nullptr : &p;
    GLuint vs = Compile(GL_VERTEX_SHADER, shader.vertexSource(), shader.name());
    GLuint fs = Compile(GL_FRAGMENT_SHADER, shader.fragmentSource(), shader.name());
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        p.failed = true;
        return nullptr;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    const std::pair<GLuint, const char*> attribs[] = {{kPosition, "a_Position"}, {kColor, "a_Color"},
        {kUV, "a_UV"}, {kNormal, "a_Normal"}, {kPosB, "a_PosB"}, {kSideEnd, "a_SideEnd"}, {kWidth, "a_Width"}};
    for (const auto& [loc, name] : attribs) glBindAttribLocation(prog, loc, name);
    glLinkProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::fprintf(stderr, "render: shader \"%s\" does not link: %s\n", shader.name().c_str(), log);
        glDeleteProgram(prog);
        p.failed = true;
        return nullptr;
    }
    p.program = prog;
    glUseProgram(prog);
    GLint unit = 0;
    for (const auto& prop : shader.properties()) {
        GLint loc = glGetUniformLocation(prog, prop.name.c_str());
        p.locations.push_back(loc);
        if (prop.type == UniformType::Sampler2D) {
            p.units.push_back(unit);
            if (loc >= 0) glUniform1i(loc, unit);
            ++unit;
        } else {
            p.units.push_back(-1);
        }
    }
    p.model = glGetUniformLocation(prog, "u_Model");
    p.view = glGetUniformLocation(prog, "u_View");
    p.proj = glGetUniformLocation(prog, "u_Proj");
    p.mvp = glGetUniformLocation(prog, "u_MVP");
    p.modelView = glGetUniformLocation(prog, "u_ModelView");
    p.time = glGetUniformLocation(prog, "_Time");
    p.screen = glGetUniformLocation(prog, "_ScreenParams");
    p.cameraPos = glGetUniformLocation(prog, "_WorldSpaceCameraPos");
    return &p;
}

void RenderDevice::Impl::ApplyState(const Shader& s) {
    if (s.blend == BlendMode::Off) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        switch (s.blend) {
            case BlendMode::Alpha: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
            case BlendMode::Additive: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE); break;
            case BlendMode::Premultiplied: glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
            case BlendMode::Off: break;
        }
    }
    if (s.zTest) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    if (s.cull) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
}

void RenderDevice::Impl::ApplyProperties(const GpuProgram& p, const Shader& s, const Material& m, const Texture2D* mainOverride) {
    const auto& props = s.properties();
    for (std::size_t i = 0; i < props.size(); ++i) {
        GLint loc = p.locations[i];
        if (loc < 0) continue;
        const ShaderProperty& prop = props[i];
        const Material::Value* mv = nullptr;
        for (const auto& v : m.values())
            if (v.id == prop.id) { mv = &v; break; }
        if (prop.type == UniformType::Sampler2D) {
            const Texture2D* t = mainOverride && prop.name == "_MainTex" ? mainOverride : nullptr;
            if (!t && mv && mv->isTexture) t = mv->texture.get();
            if (!t && !(mv && mv->isTexture)) t = render_detail::GlobalTexture(prop.id);
            if (!t) t = Texture2D::White().get();
            glActiveTexture(GLenum(GL_TEXTURE0 + p.units[i]));
            glBindTexture(GL_TEXTURE_2D, t == frameTexture.get() ? color[current] : Texture(*t));
            continue;
        }
        Vector4 v = prop.defaultValue;
        if (mv && !mv->isTexture) v = mv->v;
        else if (const Vector4* g = render_detail::GlobalVector(prop.id)) v = *g;
        switch (prop.type) {
            case UniformType::Float: glUniform1f(loc, v.x); break;
            case UniformType::Int: glUniform1i(loc, int(v.x)); break;
            case UniformType::Vec2: glUniform2f(loc, v.x, v.y); break;
            case UniformType::Vec3: glUniform3f(loc, v.x, v.y, v.z); break;
            case UniformType::Vec4: glUniform4f(loc, v.x, v.y, v.z, v.w); break;
            default: break;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void RenderDevice::Impl::ApplyBuiltIns(const GpuProgram& p, const Matrix4x4& model) {
    if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
    if (p.view >= 0) glUniformMatrix4fv(p.view, 1, GL_FALSE, view.m);
    if (p.proj >= 0) glUniformMatrix4fv(p.proj, 1, GL_FALSE, proj.m);
    if (p.modelView >= 0) {
        Matrix4x4 mv = view * model;
        glUniformMatrix4fv(p.modelView, 1, GL_FALSE, mv.m);
    }
    if (p.mvp >= 0) {
        Matrix4x4 mvp = proj * view * model;
        glUniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
    }
    if (p.time >= 0) glUniform4f(p.time, time / 20.f, time, time * 2.f, time * 3.f);
    if (p.screen >= 0) glUniform4f(p.screen, float(width), float(height), 1.f + 1.f / width, 1.f + 1.f / height);
    if (p.cameraPos >= 0) glUniform3f(p.cameraPos, cameraPos.x, cameraPos.y, cameraPos.z);
}

void RenderDevice::Impl::Draw(const GpuMesh& g) {
    if (g.count == 0) return;
    glBindVertexArray(g.vao);
    if (g.indexed) glDrawElements(g.mode, g.count, GL_UNSIGNED_INT, nullptr);
    else glDrawArrays(g.mode, 0, g.count);
    ++stats.drawCalls;
    stats.vertices += g.count;
}

ViewCone::ViewCone(const CameraProjection& cam)
    : ty(std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad)), nearClip(cam.nearClip), farClip(cam.farClip) {
    tx = ty * cam.aspect();
    kx = 1.f / std::sqrt(1 + tx * tx);
    ky = 1.f / std::sqrt(1 + ty * ty);
}

namespace {
// The largest stretch a model transform gives a length (its longest axis).
float LargestScale(const Matrix4x4& model) {
    return std::max({Vector3(model.m[0], model.m[1], model.m[2]).magnitude(),
                     Vector3(model.m[4], model.m[5], model.m[6]).magnitude(),
                     Vector3(model.m[8], model.m[9], model.m[10]).magnitude()});
}
}  // namespace

bool RenderDevice::Impl::MeshInView(const Mesh& m, const Matrix4x4& model, const ViewCone& cone) const {
    const Bounds& b = m.bounds();
    float r = b.extents.magnitude() * LargestScale(model) * 1.05f + 1.f;
    return cone.Meets((view * model).MultiplyPoint3x4(b.center), r);
}

void RenderDevice::Impl::DrawVisibleChunks(const GpuMesh& g, const Matrix4x4& model, const ViewCone& cone) {
    Matrix4x4 mv = view * model;
    float scale = LargestScale(model);
    glBindVertexArray(g.vao);
    std::uint32_t runStart = 0, runCount = 0;
    auto flush = [&] {
        if (runCount == 0) return;
        glDrawElements(g.mode, GLsizei(runCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(std::uintptr_t(runStart) * sizeof(std::uint32_t)));
        ++stats.drawCalls;
        stats.vertices += int(runCount);
        runCount = 0;
    };
    // Hidden stretches shorter than this are drawn through: the clipper drops them for less than
    // the cost of another draw call.
    constexpr std::uint32_t kMaxGap = 768;
    std::uint32_t gapStart = 0;
    bool inGap = false;
    for (const CullChunk& c : g.chunks) {
        Vector3 centre = (c.lo + c.hi) * 0.5f;
        float r = (c.hi - c.lo).magnitude() * 0.5f * scale;
        if (!cone.Meets(mv.MultiplyPoint3x4(centre), r)) {
            if (runCount > 0 && !inGap) {
                inGap = true;
                gapStart = c.firstIndex;
            }
            continue;
        }
        if (inGap) {
            inGap = false;
            if (c.firstIndex - gapStart > kMaxGap) {
                flush();
            } else {
                runCount = c.firstIndex - runStart;  // take the gap in
            }
        }
        if (runCount == 0) runStart = c.firstIndex;
        runCount = c.firstIndex + c.indexCount - runStart;
    }
    flush();
}

void RenderDevice::Impl::FlushCanvas() {
    if (canvasVertices.empty()) return;
    const Material& mat = canvasMaterial ? *canvasMaterial : *uiMaterial;
    const Shader* s = mat.shader() ? mat.shader() : uiMaterial->shader();
    GpuProgram* p = s ? Program(*s) : nullptr;
    if (p) {
        EnsureQuadIndices(canvasVertices.size() / 4);
        if (!canvasMesh.vao) {
            glGenVertexArrays(1, &canvasMesh.vao);
            glGenBuffers(1, &canvasMesh.vbo);
            glBindVertexArray(canvasMesh.vao);
            glBindBuffer(GL_ARRAY_BUFFER, canvasMesh.vbo);
            const auto stride = GLsizei(sizeof(UiVertex));
            glEnableVertexAttribArray(kPosition);
            glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(UiVertex, x));
            glEnableVertexAttribArray(kUV);
            glVertexAttribPointer(kUV, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(UiVertex, u));
            glEnableVertexAttribArray(kColor);
            glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(UiVertex, rgba));
        }
        glBindVertexArray(canvasMesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, canvasMesh.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(canvasVertices.size() * sizeof(UiVertex)), canvasVertices.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices);
        glUseProgram(p->program);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        if (canvasClipOn) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(GLint(canvasClip.x), GLint(canvasClip.y), GLsizei(std::max(0.f, canvasClip.width)),
                      GLsizei(std::max(0.f, canvasClip.height)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        ApplyProperties(*p, *s, mat, canvasTexture ? canvasTexture : Texture2D::White().get());
        Matrix4x4 ortho = Matrix4x4::Ortho(0, float(width), 0, float(height), -1, 1);
        Matrix4x4 savedProj = proj, savedView = view;
        proj = ortho;
        view = Matrix4x4::identity;
        ApplyBuiltIns(*p, Matrix4x4::identity);
        proj = savedProj;
        view = savedView;
        glDrawElements(GL_TRIANGLES, GLsizei(canvasVertices.size() / 4 * 6), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        stats.vertices += int(canvasVertices.size());
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
    }
    canvasVertices.clear();
}

}  // namespace skymap
