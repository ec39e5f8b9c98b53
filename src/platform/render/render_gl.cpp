// The GPU side: programs, buffers and textures mirrored from the CPU resources on first use (and
// again when their version changes), the frame targets, the camera pass, image effects and canvas.
#include "platform/render/font.h"
#include "platform/render/render_device.h"
#include "platform/render/render_gl.h"
#include "platform/render/render_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace skymap {

// Attribute slots every shader of the module uses (bound by name before linking).
namespace {
constexpr GLuint kPosition = 0, kColor = 1, kUV = 2, kNormal = 3, kPosB = 4, kSideEnd = 5, kWidth = 6;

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

struct GpuProgram {
    GLuint program = 0;
    bool failed = false;
    std::vector<GLint> locations;   // by property index
    std::vector<GLint> units;       // texture unit by property index (−1 for non-samplers)
    GLint model = -1, view = -1, proj = -1, mvp = -1, modelView = -1, time = -1, screen = -1, cameraPos = -1;
};

// A run of indices with its bounds, for culling what lies off screen.
struct CullChunk {
    std::uint32_t firstIndex, indexCount;
    Vector3 lo, hi;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint32_t version = 0;
    GLsizei count = 0;
    bool indexed = false;
    GLenum mode = GL_TRIANGLES;
    std::vector<CullChunk> chunks;   // empty: drawn whole
};

// Meshes this large drawn with an order-free blend (additive) are regrouped by place on upload.
constexpr std::size_t kCullTriangles = 4096;

struct GpuTexture {
    GLuint tex = 0;
    std::uint32_t version = 0;
};

struct PackedVertex {
    float pos[3];
    std::uint8_t color[4];
    float uv[2];
    float normal[3];
};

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

struct RenderDevice::Impl {
    RenderBackend* backend = nullptr;
    int width = 0, height = 0;
    // A window frame is drawn straight into the window's own framebuffer; the two offscreen
    // targets are made only for image effects (and for every headless frame).
    bool direct = false;
    int targetWidth = 0, targetHeight = 0;
    bool secondTarget = false;
    GLuint fbo[2] = {0, 0};
    GLuint color[2] = {0, 0};
    GLuint depth = 0;
    int current = 0;
    RenderStats stats;
    float time = 0;

    std::unordered_map<std::uint32_t, GpuProgram> programs;
    std::unordered_map<std::uint32_t, GpuMesh> meshes;     // meshes and line batches
    std::unordered_map<std::uint32_t, GpuTexture> textures;
    GLuint quadIndices = 0;      // shared index buffer for quads (canvas and lines)
    std::size_t quadIndexCapacity = 0;

    // canvas
    GpuMesh canvasMesh;
    std::vector<UiVertex> canvasVertices;
    const Texture2D* canvasTexture = nullptr;
    const Material* canvasMaterial = nullptr;
    Rect canvasClip;
    bool canvasClipOn = false;
    std::unique_ptr<Material> uiMaterial;
    std::unique_ptr<Material> blitMaterial;
    GpuMesh fullScreen;
    std::unique_ptr<Texture2D> frameTexture;  // stands for the frame while an effect runs
    // The glyph atlas lives on the GPU only: a handle texture names it, new rows are copied in as
    // glyphs arrive (the whole atlas once, then only the rows that can have changed).
    std::unique_ptr<Texture2D> fontTexture;
    GLuint fontTex = 0;
    std::uint32_t fontVersion = 0;
    int fontRowsFrom = 0;
    std::vector<std::uint8_t> scratch;
    std::vector<PackedVertex> packed;

    Matrix4x4 view, proj;
    Vector3 cameraPos;

    void FreeReleased() {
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

    GLuint Target() const { return direct ? 0 : fbo[current]; }

    void ResizeTargets(int w, int h) {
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

    void EnsureSecondTarget() {
        if (secondTarget) return;
        secondTarget = true;
        glBindTexture(GL_TEXTURE_2D, color[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }

    GpuProgram* Program(const Shader& shader) {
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

    // The smaller levels of the RGBA picture in `scratch`, each the mean of four texels of the one
    // above, as glGenerateMipmap makes them. Made here: a software GL makes them by drawing each
    // level, with a wait for the drawing threads, which costs far more at start-up.
    void UploadMipmaps(int w, int h) {
        std::vector<std::uint8_t>& above = scratch;
        std::vector<std::uint8_t> level;
        for (int l = 1; w > 1 || h > 1; ++l) {
            const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            const int sx = w > 1 ? 2 : 1, sy = h > 1 ? 2 : 1;
            level.resize(std::size_t(nw) * nh * 4);
            for (int y = 0; y < nh; ++y) {
                const std::uint8_t* r0 = &above[std::size_t(y * sy) * w * 4];
                const std::uint8_t* r1 = &above[std::size_t(y * sy + sy - 1) * w * 4];
                std::uint8_t* out = &level[std::size_t(y) * nw * 4];
                for (int x = 0; x < nw; ++x) {
                    const int a = x * sx * 4, b = (x * sx + sx - 1) * 4;
                    for (int c = 0; c < 4; ++c)
                        out[x * 4 + c] = std::uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
                }
            }
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            above.swap(level);
            w = nw;
            h = nh;
        }
    }

    GLuint Texture(const Texture2D& t) {
        if (t.externalTexture) return t.externalTexture;
        GpuTexture& g = textures[RenderCache::Id(t)];
        if (g.tex && g.version == t.version()) return g.tex;
        if (!g.tex) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        bool r8 = t.format() == TextureFormat::R8;
        std::size_t row = std::size_t(t.width()) * (r8 ? 1 : 4);
        // Bottom row first, so v = 0 is the bottom of the picture.
        scratch.resize(row * t.height());
        for (int y = 0; y < t.height(); ++y)
            std::memcpy(&scratch[row * y], &t.pixels()[row * (t.height() - 1 - y)], row);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (r8) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.width(), t.height(), 0, GL_RED, GL_UNSIGNED_BYTE, scratch.data());
            // Coverage-only textures read as white with alpha, so any shader can draw them.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         scratch.data());
        }
        bool linear = t.filterMode == FilterMode::Bilinear;
        bool pot = (t.width() & (t.width() - 1)) == 0 && (t.height() & (t.height() - 1)) == 0;
        bool mips = linear && !r8 && pot;
        if (mips) UploadMipmaps(t.width(), t.height());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mips ? GL_LINEAR_MIPMAP_LINEAR : linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        GLint wrap = t.wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        g.version = t.version();
        t.ReleaseFilePixels();  // the GPU holds the picture now
        return g.tex;
    }

    void EnsureQuadIndices(std::size_t quads) {
        if (quads <= quadIndexCapacity) return;
        std::size_t cap = std::max<std::size_t>(quads, quadIndexCapacity * 2);
        cap = std::max<std::size_t>(cap, 1024);
        std::vector<std::uint32_t> idx;
        idx.reserve(cap * 6);
        for (std::uint32_t q = 0; q < cap; ++q) {
            std::uint32_t b = q * 4;
            idx.insert(idx.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
        }
        if (!quadIndices) glGenBuffers(1, &quadIndices);
        glBindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        quadIndexCapacity = cap;  // same buffer name, so VAOs holding it see the larger list
    }

    static void SetupPackedAttributes() {
        const auto stride = GLsizei(sizeof(PackedVertex));
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(PackedVertex, pos));
        glEnableVertexAttribArray(kColor);
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(PackedVertex, color));
        glEnableVertexAttribArray(kUV);
        glVertexAttribPointer(kUV, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(PackedVertex, uv));
        glEnableVertexAttribArray(kNormal);
        glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(PackedVertex, normal));
    }

    // Reorders the triangles of a big mesh so that neighbours are consecutive, and records chunks
    // of them with their bounds. Only for blends where the drawing order does not change the result.
    void SpatialChunks(const std::vector<Vector3>& v, std::vector<std::uint32_t>& idx, std::vector<CullChunk>& chunks) {
        chunks.clear();
        std::size_t tris = idx.size() / 3;
        Vector3 lo = v[idx[0]], hi = lo;
        for (std::uint32_t i : idx) {
            lo = Vector3(std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z));
            hi = Vector3(std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z));
        }
        // Cells of a 32³ grid in Morton order, so that cells near each other in space are mostly near
        // each other in the index list and what is on screen takes few draw calls.
        const int cells = 32;
        Vector3 size = hi - lo;
        auto cell = [&](float x, float a, float s) {
            return std::uint32_t(s > 0 ? std::clamp(int((x - a) / s * float(cells)), 0, cells - 1) : 0);
        };
        auto spread = [](std::uint32_t x) {
            x &= 0x3FF;
            x = (x | (x << 16)) & 0x030000FF;
            x = (x | (x << 8)) & 0x0300F00F;
            x = (x | (x << 4)) & 0x030C30C3;
            x = (x | (x << 2)) & 0x09249249;
            return x;
        };
        std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed(tris);
        for (std::size_t t = 0; t < tris; ++t) {
            Vector3 c = (v[idx[t * 3]] + v[idx[t * 3 + 1]] + v[idx[t * 3 + 2]]) / 3.f;
            std::uint32_t k = spread(cell(c.x, lo.x, size.x)) | (spread(cell(c.y, lo.y, size.y)) << 1) |
                              (spread(cell(c.z, lo.z, size.z)) << 2);
            keyed[t] = {k, std::uint32_t(t)};
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::uint32_t> sorted;
        sorted.reserve(idx.size());
        for (std::size_t n = 0; n < tris; ++n) {
            std::uint32_t t = keyed[n].second;
            bool start = n == 0 || keyed[n].first != keyed[n - 1].first || chunks.back().indexCount >= 3 * 512;
            Vector3 a = v[idx[t * 3]], b = v[idx[t * 3 + 1]], c = v[idx[t * 3 + 2]];
            Vector3 tlo(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
            Vector3 thi(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
            if (start) chunks.push_back({std::uint32_t(sorted.size()), 0, tlo, thi});
            CullChunk& ch = chunks.back();
            ch.indexCount += 3;
            ch.lo = Vector3(std::min(ch.lo.x, tlo.x), std::min(ch.lo.y, tlo.y), std::min(ch.lo.z, tlo.z));
            ch.hi = Vector3(std::max(ch.hi.x, thi.x), std::max(ch.hi.y, thi.y), std::max(ch.hi.z, thi.z));
            sorted.insert(sorted.end(), {idx[t * 3], idx[t * 3 + 1], idx[t * 3 + 2]});
        }
        idx.swap(sorted);
    }

    GpuMesh* MeshBuffers(const Mesh& m, bool orderFree) {
        GpuMesh& g = meshes[RenderCache::Id(m)];
        if (g.vao && g.version == m.version()) return &g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
        }
        const auto& v = m.vertices();
        const auto& c = m.colors32();
        const auto& uv = m.uv();
        const auto& n = m.normals();
        packed.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            PackedVertex& p = packed[i];
            p.pos[0] = v[i].x; p.pos[1] = v[i].y; p.pos[2] = v[i].z;
            Color32 col = i < c.size() ? c[i] : Color32(255, 255, 255, 255);
            p.color[0] = col.r; p.color[1] = col.g; p.color[2] = col.b; p.color[3] = col.a;
            p.uv[0] = i < uv.size() ? uv[i].x : 0; p.uv[1] = i < uv.size() ? uv[i].y : 0;
            Vector3 nn = i < n.size() ? n[i] : Vector3();
            p.normal[0] = nn.x; p.normal[1] = nn.y; p.normal[2] = nn.z;
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.size() * sizeof(PackedVertex)), packed.data(), GL_STATIC_DRAW);
        SetupPackedAttributes();
        const auto& idx = m.indices();
        g.indexed = !idx.empty();
        // Indices past the vertices would read outside the buffer: draw nothing instead.
        bool valid = std::all_of(idx.begin(), idx.end(), [&](std::uint32_t i) { return i < v.size(); });
        g.chunks.clear();
        if (g.indexed) {
            if (!g.ibo) glGenBuffers(1, &g.ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            if (valid && orderFree && m.topology() == MeshTopology::Triangles && idx.size() / 3 >= kCullTriangles &&
                idx.size() % 3 == 0) {
                std::vector<std::uint32_t> regrouped(idx);
                SpatialChunks(v, regrouped, g.chunks);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(regrouped.size() * 4), regrouped.data(), GL_STATIC_DRAW);
            } else {
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
            }
        }
        g.count = valid ? GLsizei(g.indexed ? idx.size() : v.size()) : 0;
        g.mode = m.topology() == MeshTopology::Lines ? GL_LINES
               : m.topology() == MeshTopology::Points ? GL_POINTS : GL_TRIANGLES;
        glBindVertexArray(0);
        g.version = m.version();
        return &g;
    }

    GpuMesh* LineBuffers(const LineBatch& b) {
        EnsureQuadIndices(b.vertices.size() / 4);
        GpuMesh& g = meshes[b.id()];
        if (g.vao && g.version == b.version()) return &g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertices.size() * sizeof(LineVertex)), b.vertices.data(),
                     GL_STATIC_DRAW);
        const auto stride = GLsizei(sizeof(LineVertex));
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(LineVertex, a));
        glEnableVertexAttribArray(kPosB);
        glVertexAttribPointer(kPosB, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(LineVertex, b));
        glEnableVertexAttribArray(kSideEnd);
        glVertexAttribPointer(kSideEnd, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(LineVertex, side));
        glEnableVertexAttribArray(kWidth);
        glVertexAttribPointer(kWidth, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(LineVertex, width));
        glEnableVertexAttribArray(kColor);
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(LineVertex, color));
        glDisableVertexAttribArray(kUV);
        glVertexAttrib2f(kUV, 0, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices);  // shared: g.ibo stays 0 so it is never freed here
        g.indexed = true;
        g.count = GLsizei(b.vertices.size() / 4 * 6);
        g.chunks.clear();
        for (const auto& c : b.chunks) g.chunks.push_back({c.firstSegment * 6, c.segments * 6, c.lo, c.hi});
        g.mode = GL_TRIANGLES;
        glBindVertexArray(0);
        g.version = b.version();
        return &g;
    }

    void ApplyState(const Shader& s) {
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

    // Material values, then globals, then the shader's defaults.
    void ApplyProperties(const GpuProgram& p, const Shader& s, const Material& m, const Texture2D* mainOverride) {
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

    void ApplyBuiltIns(const GpuProgram& p, const Matrix4x4& model) {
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

    void Draw(const GpuMesh& g) {
        if (g.count == 0) return;
        glBindVertexArray(g.vao);
        if (g.indexed) glDrawElements(g.mode, g.count, GL_UNSIGNED_INT, nullptr);
        else glDrawArrays(g.mode, 0, g.count);
        ++stats.drawCalls;
        stats.vertices += g.count;
    }

    // Whether a sphere (centre in view space, radius) meets the camera's view.
    static bool SphereInView(Vector3 v, float r, const CameraProjection& cam) {
        float ty = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad), tx = ty * cam.aspect();
        float kx = 1.f / std::sqrt(1 + tx * tx), ky = 1.f / std::sqrt(1 + ty * ty);
        float depth = -v.z;
        return depth + r > cam.nearClip && depth - r < cam.farClip && (std::fabs(v.x) - depth * tx) * kx <= r &&
               (std::fabs(v.y) - depth * ty) * ky <= r;
    }

    // A mesh wholly outside the view costs a draw call and its vertices for nothing: skipped by its
    // bounds (with a margin for sprites a vertex stage may size).
    bool MeshInView(const Mesh& m, const Matrix4x4& model, const CameraProjection& cam) const {
        const Bounds& b = m.bounds();
        float scale = std::max({Vector3(model.m[0], model.m[1], model.m[2]).magnitude(),
                                Vector3(model.m[4], model.m[5], model.m[6]).magnitude(),
                                Vector3(model.m[8], model.m[9], model.m[10]).magnitude()});
        float r = b.extents.magnitude() * scale * 1.05f + 1.f;
        return SphereInView((view * model).MultiplyPoint3x4(b.center), r, cam);
    }

    // Draws the chunks whose bounding sphere meets the view; neighbouring visible chunks go in one call.
    void DrawVisibleChunks(const GpuMesh& g, const Matrix4x4& model, const CameraProjection& cam) {
        Matrix4x4 mv = view * model;
        float scale = std::max({Vector3(model.m[0], model.m[1], model.m[2]).magnitude(),
                                Vector3(model.m[4], model.m[5], model.m[6]).magnitude(),
                                Vector3(model.m[8], model.m[9], model.m[10]).magnitude()});
        float ty = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad), tx = ty * cam.aspect();
        float kx = 1.f / std::sqrt(1 + tx * tx), ky = 1.f / std::sqrt(1 + ty * ty);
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
            Vector3 v = mv.MultiplyPoint3x4(centre);
            float depth = -v.z;
            bool visible = depth + r > cam.nearClip && depth - r < cam.farClip &&
                           (std::fabs(v.x) - depth * tx) * kx <= r && (std::fabs(v.y) - depth * ty) * ky <= r;
            if (!visible) {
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

    void FlushCanvas() {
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
};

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
        if (it.mesh && (p->mvp >= 0 || p->modelView >= 0) && !d.MeshInView(*it.mesh, it.model, cam)) continue;
        GpuMesh* g = it.mesh ? d.MeshBuffers(*it.mesh, s.blend == BlendMode::Additive) : d.LineBuffers(*it.lines);
        if (!g || g->count == 0) continue;
        glUseProgram(p->program);
        d.ApplyState(s);
        d.ApplyProperties(*p, s, *it.material, nullptr);
        d.ApplyBuiltIns(*p, it.model);
        if (!g->chunks.empty()) d.DrawVisibleChunks(*g, it.model, cam);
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

const Texture2D* RenderDevice::FontTexture(Font& font) {
    auto& d = *impl_;
    const int size = font.atlasSize();
    if (!d.fontTexture) {
        d.fontTexture = std::make_unique<Texture2D>(1, 1, TextureFormat::R8);
        d.fontTexture->name = "font atlas";
    }
    if (!d.fontTex) {
        glGenTextures(1, &d.fontTex);
        glBindTexture(GL_TEXTURE_2D, d.fontTex);
        // Left unwritten below the glyphs: no glyph's rectangle (nor the empty row under each band
        // of glyphs, which filtering at their lower edge reads) reaches past the rows uploaded.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        // Coverage reads as white with alpha, as every R8 texture does.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        d.fontVersion = 0;
        d.fontRowsFrom = 0;
        d.fontTexture->externalTexture = d.fontTex;
    }
    if (d.fontVersion != font.atlasVersion()) {
        // Atlas rows run top to bottom, texture rows bottom first: rows [from, to) of the atlas are
        // texture rows [size - to, size - from), the last atlas row of them first.
        const int from = d.fontRowsFrom, to = font.atlasUsedRows();
        if (to > from) {
            d.scratch.resize(std::size_t(to - from) * size);
            for (int y = from; y < to; ++y)
                std::memcpy(&d.scratch[std::size_t(to - 1 - y) * size], font.atlasPixels() + std::size_t(y) * size,
                            std::size_t(size));
            glBindTexture(GL_TEXTURE_2D, d.fontTex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, size - to, size, to - from, GL_RED, GL_UNSIGNED_BYTE, d.scratch.data());
        }
        d.fontRowsFrom = font.atlasOpenRow();
        d.fontVersion = font.atlasVersion();
    }
    return d.fontTexture.get();
}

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
