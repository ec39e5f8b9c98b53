// Internal to the render area: the GPU mirror behind RenderDevice. The programs, buffers and
// textures are made from the CPU resources on first use (and again when their version changes).
// render_gl.cpp holds the frame (targets, camera pass, image effects, canvas, read-back),
// render_gl_upload.cpp the uploads (textures, meshes, line batches, the glyph atlas) and
// render_gl_draw.cpp the drawing (programs, render state, properties, culling, the canvas batch).
#pragma once

#include "platform/render/render_device.h"
#include "platform/render/render_gl.h"
#include "platform/render/render_internal.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace skymap {

namespace gpu_detail {
// Attribute slots every shader of the module uses (bound by name before linking).
constexpr GLuint kPosition = 0, kColor = 1, kUV = 2, kNormal = 3, kPosB = 4, kSideEnd = 5, kWidth = 6;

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

// The camera's view volume for culling by bounding spheres, made once per camera pass.
struct ViewCone {
    float tx, ty, kx, ky, nearClip, farClip;
    explicit ViewCone(const CameraProjection& cam);
    // Whether a sphere (centre in view space, radius) meets the view.
    bool Meets(Vector3 v, float r) const {
        float depth = -v.z;
        return depth + r > nearClip && depth - r < farClip && (std::fabs(v.x) - depth * tx) * kx <= r &&
               (std::fabs(v.y) - depth * ty) * ky <= r;
    }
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
}  // namespace gpu_detail

struct RenderDevice::Impl {
    using GpuProgram = gpu_detail::GpuProgram;
    using GpuMesh = gpu_detail::GpuMesh;
    using ViewCone = gpu_detail::ViewCone;
    using GpuTexture = gpu_detail::GpuTexture;
    using CullChunk = gpu_detail::CullChunk;
    using PackedVertex = gpu_detail::PackedVertex;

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

    // ---- frame targets (render_gl.cpp) ----
    void FreeReleased();
    GLuint Target() const { return direct ? 0 : fbo[current]; }
    void ResizeTargets(int w, int h);
    void EnsureSecondTarget();

    // ---- uploads (render_gl_upload.cpp) ----
    // The smaller levels of the RGBA picture in `scratch`, each the mean of four texels of the one
    // above, as glGenerateMipmap makes them. Made here: a software GL makes them by drawing each
    // level, with a wait for the drawing threads, which costs far more at start-up.
    void UploadMipmaps(int w, int h);
    GLuint Texture(const Texture2D& t);
    void EnsureQuadIndices(std::size_t quads);
    static void SetupPackedAttributes();
    // Reorders the triangles of a big mesh so that neighbours are consecutive, and records chunks
    // of them with their bounds. Only for blends where the drawing order does not change the result.
    void SpatialChunks(const std::vector<Vector3>& v, std::vector<std::uint32_t>& idx, std::vector<CullChunk>& chunks);
    GpuMesh* MeshBuffers(const Mesh& m, bool orderFree);
    GpuMesh* LineBuffers(const LineBatch& b);

    // ---- drawing (render_gl_draw.cpp) ----
    GpuProgram* Program(const Shader& shader);
    void ApplyState(const Shader& s);
    // Material values, then globals, then the shader's defaults.
    void ApplyProperties(const GpuProgram& p, const Shader& s, const Material& m, const Texture2D* mainOverride);
    void ApplyBuiltIns(const GpuProgram& p, const Matrix4x4& model);
    void Draw(const GpuMesh& g);
    // A mesh wholly outside the view costs a draw call and its vertices for nothing: skipped by its
    // bounds (with a margin for sprites a vertex stage may size).
    bool MeshInView(const Mesh& m, const Matrix4x4& model, const ViewCone& cone) const;
    // Draws the chunks whose bounding sphere meets the view; neighbouring visible chunks go in one call.
    void DrawVisibleChunks(const GpuMesh& g, const Matrix4x4& model, const ViewCone& cone);
    void FlushCanvas();
};

}  // namespace skymap
