// Scene components of the render area: mesh filter and renderers, line renderer, 3D text, light,
// camera and image effects, plus the screen-to-interface conversion. Included by render.h.
#pragma once

#include "platform/render/render.h"
#include "platform/core/scene.h"

#include <memory>
#include <string>
#include <vector>

namespace skymap {

class RenderDevice;
class ImageEffectPass;

// Base of the drawing components. Reading `material()` gives the object its own copy of the shared
// material the first time (so each nebula keeps its own "_Texture"); `sharedMaterial` is the shared one.
class Renderer : public Component {
public:
    Renderer() = default;
    Renderer(const Renderer& o) : Component(o), sharedMaterial(o.sharedMaterial), sortingOrder(o.sortingOrder) {}

    std::shared_ptr<Material> sharedMaterial;
    int sortingOrder = 0;

    Material* material();
    void SetMaterial(std::shared_ptr<Material> m) { sharedMaterial = std::move(m); ownsMaterial_ = true; }
    bool hasOwnMaterial() const { return ownsMaterial_; }

protected:
    explicit Renderer(ComponentKind kind) : Component(kind) {}

private:
    bool ownsMaterial_ = false;
};

class MeshFilter : public Component {
public:
    MeshFilter() : Component(ComponentKind::MeshFilter) {}
    MeshFilter(const MeshFilter& o) : Component(o), sharedMesh(o.sharedMesh) {}
    SKYMAP_CLONEABLE(MeshFilter)

    std::shared_ptr<Mesh> sharedMesh;
    // The object's own copy of the mesh, made on first access (edit vertices without touching others).
    Mesh* mesh();

private:
    bool ownsMesh_ = false;
};

class MeshRenderer : public Renderer {
public:
    MeshRenderer() : Renderer(ComponentKind::MeshRenderer) {}
    MeshRenderer(const MeshRenderer&) = default;
    SKYMAP_CLONEABLE(MeshRenderer)
};

// A polyline drawn as ribbons `width` world units wide that face the camera. Points are in the
// object's local frame unless useWorldSpace. Lines with the same material and parent draw together.
class LineRenderer : public Renderer {
public:
    LineRenderer() : Renderer(ComponentKind::LineRenderer) {}
    LineRenderer(const LineRenderer& o);
    SKYMAP_CLONEABLE(LineRenderer)

    int positionCount() const { return int(positions_.size()); }
    void SetPositionCount(int n);
    void SetPosition(int index, Vector3 p);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& points);
    const std::vector<Vector3>& positions() const { return positions_; }

    float startWidth() const { return startWidth_; }
    float endWidth() const { return endWidth_; }
    void SetStartWidth(float w) { if (w != startWidth_) { startWidth_ = w; Changed(); } }
    void SetEndWidth(float w) { if (w != endWidth_) { endWidth_ = w; Changed(); } }
    void SetWidth(float w) { SetStartWidth(w); SetEndWidth(w); }
    Color startColor() const { return startColor_; }
    Color endColor() const { return endColor_; }
    void SetStartColor(Color c) { startColor_ = c; Changed(); }
    void SetEndColor(Color c) { endColor_ = c; Changed(); }
    void SetColors(Color c) { SetStartColor(c); SetEndColor(c); }
    bool useWorldSpace() const { return useWorldSpace_; }
    void SetUseWorldSpace(bool v) { if (v != useWorldSpace_) { useWorldSpace_ = v; Changed(); } }
    bool loop() const { return loop_; }
    void SetLoop(bool v) { if (v != loop_) { loop_ = v; Changed(); } }

    // Unique across all line renderers: a changed line never matches an old batch by accident.
    std::uint32_t version() const { return version_; }

private:
    void Changed();
    std::vector<Vector3> positions_;
    float startWidth_ = 1, endWidth_ = 1;
    Color startColor_ = Color(1, 1, 1, 1), endColor_ = Color(1, 1, 1, 1);
    bool useWorldSpace_ = false;
    bool loop_ = false;
    std::uint32_t version_ = NextVersion();
    static std::uint32_t NextVersion();
};

enum class TextMeshAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class TextMeshAlignment { Left, Center, Right };

// Text in the scene (the direction letters, the guidance distance). Drawn with the material of a
// MeshRenderer on the same object when there is one (so its render queue can be set), else with the
// default text material. A line is fontSize × characterSize / 10 units tall.
class TextMesh : public Component {
public:
    TextMesh() : Component(ComponentKind::TextMesh) {}
    TextMesh(const TextMesh& o);
    SKYMAP_CLONEABLE(TextMesh)

    std::string text;
    int fontSize = 0;            // 0: 13, as the engine's default
    float characterSize = 1;
    float lineSpacing = 1;
    TextMeshAnchor anchor = TextMeshAnchor::UpperLeft;
    TextMeshAlignment alignment = TextMeshAlignment::Left;
    Color color = Color(1, 1, 1, 1);
    bool richText = true;

    // The glyph mesh for the current values (rebuilt only when something changed); null without a font.
    const Mesh* BuildMesh();
    static std::shared_ptr<Material> DefaultMaterial();   // "Text/TextMesh"; its glyphs come from "_FontTex"

private:
    std::shared_ptr<Mesh> mesh_;
    std::string builtText_;
    float builtKey_[6] = {-1, -1, -1, -1, -1, -1};
    std::uint32_t builtColor_ = 0, builtAtlas_ = 0;
};

enum class LightType { Directional, Point, Spot };

// The directional light gives the lit shaders "_LightDirection" (its forward) and "_LightColor".
class Light : public Component {
public:
    Light() : Component(ComponentKind::Light) {}
    Light(const Light&) = default;
    SKYMAP_CLONEABLE(Light)
    LightType type = LightType::Directional;
    Color color = Color(1, 1, 1, 1);
    float intensity = 1;
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    Camera() = default;
    Camera(const Camera& o);
    ~Camera() override;
    SKYMAP_CLONEABLE(Camera)

    float fieldOfView = 60;          // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 5000;
    Color backgroundColor = Color(0, 0, 0, 1);
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    float depth = 0;                 // cameras draw from low to high depth

    // The main camera: the enabled camera on the object named "Main Camera", else the first enabled.
    static Camera* main();
    static const std::vector<Camera*>& allCameras();

    // Screen size in pixels (the engine's Screen unless a target size is set).
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    void SetTargetSize(int width, int height) { targetWidth_ = width; targetHeight_ = height; }

    CameraProjection projection() const;
    Vector3 WorldToScreenPoint(Vector3 world) const { return projection().WorldToScreenPoint(world); }
    Vector3 WorldToViewportPoint(Vector3 world) const { return projection().WorldToViewportPoint(world); }
    Vector3 ScreenToWorldPoint(Vector3 screen) const { return projection().ScreenToWorldPoint(screen); }
    Ray ScreenPointToRay(Vector3 screen) const;
    Matrix4x4 worldToCameraMatrix() const { return projection().worldToCamera(); }
    Matrix4x4 projectionMatrix() const { return projection().projection(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    int targetWidth_ = 0, targetHeight_ = 0;
};

// A full-screen pass after the camera has drawn. Components deriving from it on the camera's
// object are called in component order; one that does not call pass.Blit leaves the frame unchanged.
class ImageEffect : public Behaviour {
public:
    ImageEffect() = default;
    ImageEffect(const ImageEffect& o) : Behaviour(o) {}
    virtual void OnRenderImage(ImageEffectPass& pass) = 0;
};

class ImageEffectPass {
public:
    explicit ImageEffectPass(RenderDevice& device) : device_(device) {}
    // Draws the frame through `material` (the frame is its "_MainTex").
    void Blit(const Material& material);
    int width() const;
    int height() const;

private:
    RenderDevice& device_;
};

// Screen points to local points of interface rectangles (screen-space interfaces, no camera:
// world positions under a canvas are screen pixels).
struct RectTransformUtility {
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* camera, Vector2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                             const Camera* camera = nullptr);
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
};

}  // namespace skymap
