// The GPU side's frame: the frame targets, the camera pass, image effects, the canvas and the
// read-back (the uploads and the drawing state are in render_gl_upload.cpp and render_gl_draw.cpp).
#include "platform/render/render_gl_device.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace skymap {

using namespace gpu_detail;

namespace {
const char* kBlitVert = R"(#version 300 es
in vec3 a_Position;
in vec2 a_UV;
out vec2 v_UV;
void main() { v_UV = a_UV; gl_Position = vec4(a_Position.xy, 0.0, 1.0); }
)";
const char* kBlitFrag = R"(#version 300 es
precision mediump float;
// render: queue=0 blend=off zwrite=off ztest=always
uniform sampler2D _MainTex;
in vec2 v_UV;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_UV); }
)";
const char* kUiVert = R"(#version 300 es
uniform mat4 u_Proj;
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_UV;
out vec2 v_UV;
out vec4 v_Color;
void main() { v_UV = a_UV; v_Color = a_Color; gl_Position = u_Proj * vec4(a_Position.xy, 0.0, 1.0); }
)";
const char* kUiFrag = R"(#version 300 es
precision mediump float;
// render: queue=3000 blend=alpha zwrite=off ztest=always
uniform sampler2D _MainTex;
in vec2 v_UV;
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_UV) * v_Color; }
)";

Shader* BuiltIn(const char* name, const char* vs, const char* fs) {
    if (Shader* s = Shader::Find(name)) return s;
    return Shader::FromSource(name, vs, fs);
}
}  // namespace

LineBatch::LineBatch() : id_(render_detail::NextResourceId()) {}
LineBatch::~LineBatch() { render_detail::ReleasedIds().push_back(id_); }

void LineBatch::AddSegment(Vector3 a, Vector3 b, float wa, float wb, Color32 ca, Color32 cb) {
    constexpr std::uint32_t kChunkSegments = 4;
    auto segment = std::uint32_t(vertices.size() / 4);
    float w = std::max(wa, wb) * 0.5f;
    Vector3 lo(std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::min(a.z, b.z) - w);
    Vector3 hi(std::max(a.x, b.x) + w, std::max(a.y, b.y) + w, std::max(a.z, b.z) + w);
    if (!open_ || chunks.empty() || chunks.back().segments >= kChunkSegments) {
        chunks.push_back({segment, 0, lo, hi});
        open_ = true;
    }
    Chunk& c = chunks.back();
    ++c.segments;
    c.lo = Vector3(std::min(c.lo.x, lo.x), std::min(c.lo.y, lo.y), std::min(c.lo.z, lo.z));
    c.hi = Vector3(std::max(c.hi.x, hi.x), std::max(c.hi.y, hi.y), std::max(c.hi.z, hi.z));
    vertices.push_back({a, b, -1, 0, wa, ca});
    vertices.push_back({a, b, 1, 0, wa, ca});
    vertices.push_back({a, b, -1, 1, wb, cb});
    vertices.push_back({a, b, 1, 1, wb, cb});
}

void RenderDevice::Impl::FreeReleased() {
    auto& ids = render_detail::ReleasedIds();
    for (std::uint32_t id : ids) {
        if (auto it = meshes.find(id); it != meshes.end()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            if (it->second.ibo) glDeleteBuffers(1, &it->second.ibo);
            meshes.erase(it);
        }
        if (auto it = textures.find(id); it != textures.end()) {
            glDeleteTextures(1, &it->second.tex);
            textures.erase(it);
        }
    }
    ids.clear();
}

void RenderDevice::Impl::ResizeTargets(int w, int h) {
    if (w == targetWidth && h == targetHeight && fbo[0]) return;
    targetWidth = w;
    targetHeight = h;
    if (fbo[0]) {
        glDeleteFramebuffers(2, fbo);
        glDeleteTextures(2, color);
        glDeleteRenderbuffers(1, &depth);
    }
    glGenFramebuffers(2, fbo);
    glGenTextures(2, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    // The second target's picture is made when an effect first draws into it.
    secondTarget = false;
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, color[i]);
        if (i == 0) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color[i], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    current = 0;
}

void RenderDevice::Impl::EnsureSecondTarget() {
    if (secondTarget) return;
    secondTarget = true;
    glBindTexture(GL_TEXTURE_2D, color[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

RenderDevice::RenderDevice() : impl_(std::make_unique<Impl>()) {}
RenderDevice::~RenderDevice() = default;

std::string RenderDevice::RendererName() const {
    impl_->backend->MakeCurrent();
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(name ? name : "?") + ", " + (version ? version : "?");
}

std::unique_ptr<RenderDevice> RenderDevice::Create(RenderBackend& backend, std::string* error) {
    if (!backend.MakeCurrent()) {
        if (error) *error = "the render context cannot be made current";
        return nullptr;
    }
    std::unique_ptr<RenderDevice> r(new RenderDevice());
    r->impl_->backend = &backend;
    r->impl_->uiMaterial = std::make_unique<Material>(BuiltIn("UI/Default", kUiVert, kUiFrag));
    r->impl_->blitMaterial = std::make_unique<Material>(BuiltIn("Hidden/Blit", kBlitVert, kBlitFrag));
    r->impl_->frameTexture = std::make_unique<Texture2D>(1, 1);
    r->impl_->frameTexture->name = "frame";
    // Full-screen quad in clip space for image effects.
    auto& fs = r->impl_->fullScreen;
    const PackedVertex quad[4] = {{{-1, -1, 0}, {255, 255, 255, 255}, {0, 0}, {0, 0, 0}},
                                  {{1, -1, 0}, {255, 255, 255, 255}, {1, 0}, {0, 0, 0}},
                                  {{-1, 1, 0}, {255, 255, 255, 255}, {0, 1}, {0, 0, 0}},
                                  {{1, 1, 0}, {255, 255, 255, 255}, {1, 1}, {0, 0, 0}}};
    glGenVertexArrays(1, &fs.vao);
    glGenBuffers(1, &fs.vbo);
    glBindVertexArray(fs.vao);
    glBindBuffer(GL_ARRAY_BUFFER, fs.vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    Impl::SetupPackedAttributes();
    glBindVertexArray(0);
    fs.count = 4;
    fs.mode = GL_TRIANGLE_STRIP;
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "OpenGL ES set-up failed";
        return nullptr;
    }
    r->BeginFrame(backend.width(), backend.height());
    return r;
}

int RenderDevice::width() const { return impl_->width; }
int RenderDevice::height() const { return impl_->height; }
const RenderStats& RenderDevice::stats() const { return impl_->stats; }

void RenderDevice::BeginFrame(int width, int height) {
    auto& d = *impl_;
    d.backend->MakeCurrent();
    d.FreeReleased();
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.direct = d.backend->drawsToWindow();
    if (!d.direct) d.ResizeTargets(d.width, d.height);
    d.current = 0;
    d.stats = {};
    glBindFramebuffer(GL_FRAMEBUFFER, d.Target());
    glViewport(0, 0, d.width, d.height);
}

void RenderDevice::DrawCamera(const CameraProjection& camera, std::vector<DrawItem>& items, Color clear) {
    auto& d = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, d.Target());
    glViewport(0, 0, d.width, d.height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    CameraProjection cam = camera;
    cam.pixelWidth = d.width;
    cam.pixelHeight = d.height;
    d.view = cam.worldToCamera();
    d.proj = cam.projection();
    d.cameraPos = cam.cameraToWorld.MultiplyPoint3x4(Vector3());
    const ViewCone cone(cam);
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawItem& it = items[i];
        it.order = std::uint32_t(i);
        Vector3 origin(it.model.m[12], it.model.m[13], it.model.m[14]);
        it.depth = -(d.view.MultiplyPoint3x4(origin)).z;
    }
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.queue > 2500 && a.depth != b.depth) return a.depth > b.depth;
        return a.order < b.order;
    });
    for (const DrawItem& it : items) {
        if (!it.material || !it.material->shader() || (!it.mesh && !it.lines)) continue;
        const Shader& s = *it.material->shader();
        GpuProgram* p = d.Program(s);
        if (!p) continue;
        // Only meshes placed through the model transform can be judged by their bounds.
        if (it.mesh && (p->mvp >= 0 || p->modelView >= 0) && !d.MeshInView(*it.mesh, it.model, cone)) continue;
        GpuMesh* g = it.mesh ? d.MeshBuffers(*it.mesh, s.blend == BlendMode::Additive) : d.LineBuffers(*it.lines);
        if (!g || g->count == 0) continue;
        glUseProgram(p->program);
        d.ApplyState(s);
        d.ApplyProperties(*p, s, *it.material, nullptr);
        d.ApplyBuiltIns(*p, it.model);
        if (!g->chunks.empty()) d.DrawVisibleChunks(*g, it.model, cone);
        else d.Draw(*g);
    }
    glBindVertexArray(0);
}

void RenderDevice::ApplyImageEffect(const Material& effect) {
    auto& d = *impl_;
    const Shader* s = effect.shader();
    GpuProgram* p = s ? d.Program(*s) : nullptr;
    if (!p) return;
    if (d.direct) {
        // The effect reads the frame from a texture: copy the window's picture into one, then
        // draw the effect back over the window.
        d.ResizeTargets(d.width, d.height);
        d.current = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fbo[0]);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        // Offscreen, the frame goes back and forth between the two targets.
        d.EnsureSecondTarget();
        glBindFramebuffer(GL_FRAMEBUFFER, d.fbo[1 - d.current]);
    }
    glViewport(0, 0, d.width, d.height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(p->program);
    d.ApplyProperties(*p, *s, effect, d.frameTexture.get());
    d.ApplyBuiltIns(*p, Matrix4x4::identity);
    d.Draw(d.fullScreen);
    glBindVertexArray(0);
    if (!d.direct) d.current = 1 - d.current;
}

void RenderDevice::BeginCanvas() {
    auto& d = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, d.Target());
    glViewport(0, 0, d.width, d.height);
    d.canvasVertices.clear();
    d.canvasTexture = nullptr;
    d.canvasMaterial = nullptr;
    d.canvasClipOn = false;
}

void RenderDevice::SetCanvasClip(const Rect* clip) {
    auto& d = *impl_;
    bool on = clip != nullptr;
    if (on == d.canvasClipOn && (!on || *clip == d.canvasClip)) return;
    d.FlushCanvas();
    d.canvasClipOn = on;
    if (on) d.canvasClip = *clip;
}

void RenderDevice::DrawCanvasQuad(const UiVertex (&quad)[4], const Texture2D* texture, const Material* material) {
    auto& d = *impl_;
    if (texture != d.canvasTexture || material != d.canvasMaterial) {
        d.FlushCanvas();
        d.canvasTexture = texture;
        d.canvasMaterial = material;
    }
    d.canvasVertices.insert(d.canvasVertices.end(), quad, quad + 4);
}

void RenderDevice::EndCanvas() { impl_->FlushCanvas(); }

void RenderDevice::SetTime(float seconds) { impl_->time = seconds; }

void RenderDevice::EndFrame() {
    auto& d = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.backend->Present(d.Target(), d.width, d.height);
}

void RenderDevice::Finish() { glFinish(); }

void RenderDevice::DrawFrameInto(unsigned framebuffer, int width, int height) {
    auto& d = *impl_;
    const Shader* s = d.blitMaterial->shader();
    GpuProgram* p = s ? d.Program(*s) : nullptr;
    if (!p) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(p->program);
    d.ApplyProperties(*p, *s, *d.blitMaterial, d.frameTexture.get());
    d.Draw(d.fullScreen);
    glBindVertexArray(0);
}

void RenderDevice::ReleaseGpuObjects() {
    auto& d = *impl_;
    for (auto& [id, p] : d.programs)
        if (p.program) glDeleteProgram(p.program);
    d.programs.clear();
    auto freeMesh = [](GpuMesh& g) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        g = GpuMesh();
    };
    for (auto& [id, g] : d.meshes) freeMesh(g);
    d.meshes.clear();
    freeMesh(d.canvasMesh);
    freeMesh(d.fullScreen);
    for (auto& [id, t] : d.textures)
        if (t.tex) glDeleteTextures(1, &t.tex);
    d.textures.clear();
    if (d.fontTex) glDeleteTextures(1, &d.fontTex);
    d.fontTex = 0;
    if (d.fontTexture) d.fontTexture->externalTexture = 0;
    if (d.quadIndices) glDeleteBuffers(1, &d.quadIndices);
    d.quadIndices = 0;
    d.quadIndexCapacity = 0;
    if (d.fbo[0]) {
        glDeleteFramebuffers(2, d.fbo);
        glDeleteTextures(2, d.color);
        glDeleteRenderbuffers(1, &d.depth);
    }
    d.fbo[0] = d.fbo[1] = d.color[0] = d.color[1] = d.depth = 0;
    d.width = d.height = d.targetWidth = d.targetHeight = 0;
}

void RenderDevice::ReadPixels(ImageRGBA& out) {
    out.Resize(impl_->width, impl_->height);
    ReadPixelRows(0, impl_->height, out.pixels.data());
}

void RenderDevice::ReadPixelRows(int top, int count, std::uint8_t* out) {
    auto& d = *impl_;
    count = std::clamp(count, 0, std::max(0, d.height - top));
    if (top < 0 || count == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, d.Target());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, d.height - top - count, d.width, count, GL_RGBA, GL_UNSIGNED_BYTE, out);
    // Bottom row first from GL: turned over in place, through one row of scratch.
    const std::size_t row = std::size_t(d.width) * 4;
    d.scratch.resize(row);
    for (int y = 0, z = count - 1; y < z; ++y, --z) {
        std::uint8_t* a = out + row * std::size_t(y);
        std::uint8_t* b = out + row * std::size_t(z);
        std::memcpy(d.scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, d.scratch.data(), row);
    }
}

}  // namespace skymap
