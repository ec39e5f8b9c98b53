// The GPU side's uploads: textures (with their mipmaps made here), the packed vertex buffers of
// meshes (big order-free ones regrouped by place for culling), line batches over the shared quad
// indices, and the glyph atlas, copied in row by row as glyphs arrive.
#include "platform/render/font.h"
#include "platform/render/render_gl_device.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace skymap {

using namespace gpu_detail;

void RenderDevice::Impl::UploadMipmaps(int w, int h) {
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

GLuint RenderDevice::Impl::Texture(const Texture2D& t) {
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

void RenderDevice::Impl::EnsureQuadIndices(std::size_t quads) {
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

void RenderDevice::Impl::SetupPackedAttributes() {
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

void RenderDevice::Impl::SpatialChunks(const std::vector<Vector3>& v, std::vector<std::uint32_t>& idx, std::vector<CullChunk>& chunks) {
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

GpuMesh* RenderDevice::Impl::MeshBuffers(const Mesh& m, bool orderFree) {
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

GpuMesh* RenderDevice::Impl::LineBuffers(const LineBatch& b) {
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

}  // namespace skymap
