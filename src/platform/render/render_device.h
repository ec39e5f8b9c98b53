// The renderer: draws lists of items through a camera into an offscreen frame, runs image effects on
// it, draws the canvas over it in pixels, and presents it through the backend or reads it back.
// One frame: BeginFrame → DrawCamera → ApplyImageEffect* → canvas quads → EndFrame.
// Per-frame paths reuse their buffers; a frame of unchanged content allocates nothing.
#pragma once

#include "platform/render/png.h"
#include "platform/render/render.h"
#include "platform/render/render_backend.h"

#include <memory>
#include <vector>

namespace skymap {

class Font;

// Segments drawn as ribbons facing the camera, `width` world units wide; the vertex shader widens them.
// Four vertices per segment. One batch is one draw call.
struct LineVertex {
    Vector3 a, b;        // segment ends (model space)
    float side, end;     // −1/+1 across, 0/1 along
    float width;
    Color32 color;
};
// Segments are grouped into chunks of neighbours with a bounding sphere; chunks off screen are skipped.
class LineBatch {
public:
    LineBatch();
    ~LineBatch();
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
    void Clear() { vertices.clear(); chunks.clear(); }
    void AddSegment(Vector3 a, Vector3 b, float widthA, float widthB, Color32 ca, Color32 cb);
    // Ends the current chunk (a new line starts); AddSegment also ends chunks that grow too long.
    void BreakChunk() { open_ = false; }
    void MarkChanged() { ++version_; }
    struct Chunk {
        std::uint32_t firstSegment, segments;
        Vector3 lo, hi;   // bounds, with the widest ribbon's half width
    };
    std::vector<LineVertex> vertices;
    std::vector<Chunk> chunks;
    std::uint32_t version() const { return version_; }
    std::uint32_t id() const { return id_; }

private:
    std::uint32_t version_ = 1;
    std::uint32_t id_;
    bool open_ = false;
};

struct DrawItem {
    const Mesh* mesh = nullptr;          // either a mesh …
    const LineBatch* lines = nullptr;    // … or a line batch
    const Material* material = nullptr;
    Matrix4x4 model = Matrix4x4::identity;
    int queue = 2000;                    // the material's unless the caller overrides
    float depth = 0;                     // filled by DrawCamera (view depth of the model origin)
    std::uint32_t order = 0;             // submission order, the tie-break
};

// A canvas quad in pixels (origin bottom left), drawn with the texture (white when null).
struct UiVertex {
    float x, y, u, v;
    std::uint32_t rgba;
};

struct RenderStats {
    int drawCalls = 0;
    int vertices = 0;
};

class RenderDevice {
public:
    // The backend's context must be current; null (with `error`) when the GL setup fails.
    static std::unique_ptr<RenderDevice> Create(RenderBackend& backend, std::string* error = nullptr);
    // The GL implementation drawing, as it names itself (for reports).
    std::string RendererName() const;
    ~RenderDevice();

    // Sizes the frame targets (only when the size changed) and frees GPU objects of destroyed resources.
    void BeginFrame(int width, int height);
    int width() const;
    int height() const;

    // Clears to `clear`, sorts `items` (render queue, then for queues above 2500 far to near, then
    // submission order) and draws them.
    void DrawCamera(const CameraProjection& camera, std::vector<DrawItem>& items, Color clear = Color(0, 0, 0, 1));
    // Passes the frame through `effect` (the frame is bound as "_MainTex"): a full-screen draw.
    void ApplyImageEffect(const Material& effect);

    // Canvas: quads in pixels drawn in submission order, batched while texture, material and clip stay.
    void BeginCanvas();
    void SetCanvasClip(const Rect* clip);   // scissor in pixels; null for none
    void DrawCanvasQuad(const UiVertex (&quad)[4], const Texture2D* texture, const Material* material = nullptr);
    void EndCanvas();
    // The font atlas as a texture (synchronised with the font before it is returned).
    const Texture2D* FontTexture(Font& font);

    // Seconds fed to shaders as "_Time" (t/20, t, 2t, 3t).
    void SetTime(float seconds);

    void EndFrame();   // presents through the backend
    // Waits until the GPU has finished the frame (benchmarks).
    void Finish();
    // The finished frame, rows top to bottom.
    void ReadPixels(ImageRGBA& out);
    // Rows [top, top + count) of the frame, top row first, into `out` (count × width × 4 bytes).
    void ReadPixelRows(int top, int count, std::uint8_t* out);
    const RenderStats& stats() const;

    // Draws the finished frame as a full-screen quad into `framebuffer` (width × height from its
    // bottom-left corner), which may be multisampled, unlike a blit target.
    void DrawFrameInto(unsigned framebuffer, int width, int height);

    // Deletes every GL object the device made (its context must be current). Afterwards the
    // device draws nothing; an embedding app's context outlives the module, so it is told to let go.
    void ReleaseGpuObjects();

private:
    RenderDevice();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Scene;
class Camera;

// Draws a scene: its main camera's view (mesh renderers, line renderers batched by material and
// parent, 3D texts), the camera's image effects, then every root canvas in sorting order.
// Holds the batches between frames; a frame whose content did not change allocates nothing.
class SceneRenderer {
public:
    explicit SceneRenderer(RenderDevice& device);
    ~SceneRenderer();
    // Renders one frame at the device's size into its frame (call BeginFrame first, EndFrame after).
    // Without `drawScene` the camera's picture is a cleared black frame (nothing of the scene is
    // drawn or uploaded); the canvases are drawn over it either way.
    void Render(Scene& scene, Camera* camera = nullptr, bool drawScene = true);
    RenderDevice& device() { return device_; }

private:
    struct Impl;
    RenderDevice& device_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace skymap
