// The render area's scene components.
#include "platform/core/engine.h"
#include "platform/render/font.h"
#include "platform/render/render.h"
#include "platform/render/render_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skymap {

// ---- Renderer, MeshFilter ----
Material* Renderer::material() {
    // Returns before the ownership flag is set, so a material assigned later is still copied on
    // its first access.
    if (!sharedMaterial) return nullptr;
    if (!ownsMaterial_) {
        // The Renderer copy constructor leaves the flag out, so a cloned object starts by sharing
        // this copy and makes its own on its first call here.
        sharedMaterial = std::make_shared<Material>(*sharedMaterial);
        ownsMaterial_ = true;
    }
    return sharedMaterial.get();
}

Mesh* MeshFilter::mesh() {
    // An empty filter gets a fresh, empty mesh that it owns at once, so callers never receive
    // null.
    if (!sharedMesh) {
        sharedMesh = std::make_shared<Mesh>();
        ownsMesh_ = true;
    }
    if (!ownsMesh_) {
        sharedMesh = std::make_shared<Mesh>(*sharedMesh);
        ownsMesh_ = true;
    }
    return sharedMesh.get();
}

// ---- LineRenderer ----
std::uint32_t LineRenderer::NextVersion() {
    // One counter serves all lines, so two lines with equal point counts and widths still carry
    // different versions.
    static std::uint32_t next = 1;
    return next++;
}
void LineRenderer::Changed() { version_ = NextVersion(); }
// version_ is left out of the list on purpose to note: its default initializer then runs and gives
// the copy a number of its own.
LineRenderer::LineRenderer(const LineRenderer& o)
    : Renderer(o), positions_(o.positions_), startWidth_(o.startWidth_), endWidth_(o.endWidth_),
      startColor_(o.startColor_), endColor_(o.endColor_), useWorldSpace_(o.useWorldSpace_), loop_(o.loop_) {}

void LineRenderer::SetPositionCount(int n) {
    n = std::max(n, 0);
    // An unchanged count keeps the version, so setting it every frame costs nothing. Otherwise the
    // surviving points keep their values.
    if (n == int(positions_.size())) return;
    positions_.resize(std::size_t(n));
    Changed();
}
void LineRenderer::SetPosition(int i, Vector3 p) {
    // Out-of-range indices are ignored and never grow the line; SetPositionCount or SetPositions
    // must make room first.
    if (i < 0 || i >= int(positions_.size())) return;
    Vector3& q = positions_[std::size_t(i)];
    if (q.x == p.x && q.y == p.y && q.z == p.z) return;
    q = p;
    Changed();
}
Vector3 LineRenderer::GetPosition(int i) const {
    return i >= 0 && i < int(positions_.size()) ? positions_[std::size_t(i)] : Vector3();
}
// Takes a new version even when the points are the same, unlike SetPosition, which compares first.
void LineRenderer::SetPositions(const std::vector<Vector3>& points) {
    positions_ = points;
    Changed();
}

// ---- TextMesh ----
TextMesh::TextMesh(const TextMesh& o)
    : Component(o), text(o.text), fontSize(o.fontSize), characterSize(o.characterSize),
      lineSpacing(o.lineSpacing), anchor(o.anchor), alignment(o.alignment), color(o.color), richText(o.richText) {}

std::shared_ptr<Material> TextMesh::DefaultMaterial() {
    static std::shared_ptr<Material> m;
    // Only success is cached: while the shader can't be found this returns null and the next call
    // looks again. All callers share the one material.
    if (!m) {
        Shader* s = Shader::Find("Text/TextMesh");
        if (s) m = std::make_shared<Material>(s);
    }
    return m;
}

const Mesh* TextMesh::BuildMesh() {
    Font* font = Font::Default();
    // Leaves before the cache keys are touched, so the text is still built once a font is
    // available.
    if (!font) return nullptr;
    std::uint32_t rgba = PackRgba(color.r, color.g, color.b, color.a);
    float key[6] = {float(fontSize), characterSize, lineSpacing, float(int(anchor)), float(int(alignment)),
                    richText ? 1.f : 0.f};
    // The key is compared byte for byte, and a missing mesh forces the first build whatever the
    // keys hold.
    if (mesh_ && builtText_ == text && builtColor_ == rgba && std::memcmp(key, builtKey_, sizeof key) == 0)
        return mesh_.get();
    if (!mesh_) mesh_ = std::make_shared<Mesh>();
    builtText_ = text;
    builtColor_ = rgba;
    std::memcpy(builtKey_, key, sizeof key);

    thread_local std::vector<RichChar> chars;
    thread_local std::vector<GlyphQuad> quads;
    ParseRichText(text, rgba, richText, chars);
    TextLayoutSettings s;
    // A size of zero or less counts as 13, so the defaults give 13 × 1 / 10 = 1.3 units.
    s.size = float(fontSize > 0 ? fontSize : 13) * characterSize / 10.f;
    int a = int(anchor);
    // The anchors are declared row by row, three to a row: MiddleRight is 5, giving column 5 % 3 =
    // 2 (right) and row 5 / 3 = 1 (middle).
    s.hAlign = a % 3;
    s.vAlign = a / 3;
    s.lineSpacing = lineSpacing;
    LayoutText(*font, chars, s, quads);
    auto& v = mesh_->EditVertices();
    auto& uv = mesh_->EditUVs();
    auto& c = mesh_->EditColors();
    auto& idx = mesh_->EditIndices();
    v.clear(); uv.clear(); c.clear(); idx.clear();
    for (const GlyphQuad& q : quads) {
        // Indices are offset by the vertices already present: the second glyph has base 4 and
        // yields 4, 5, 6 and 6, 5, 7, two triangles sharing the edge 5–6.
        auto base = std::uint32_t(v.size());
        v.insert(v.end(), {Vector3(q.x0, q.y0, 0), Vector3(q.x1, q.y0, 0), Vector3(q.x0, q.y1, 0), Vector3(q.x1, q.y1, 0)});
        uv.insert(uv.end(), {Vector2(q.u0, q.v0), Vector2(q.u1, q.v0), Vector2(q.u0, q.v1), Vector2(q.u1, q.v1)});
        // Red sits in the lowest byte, so 0xFF0000FF unpacks to (255, 0, 0, 255). The colour is
        // per glyph because rich text can vary it.
        Color32 col(std::uint8_t(q.rgba), std::uint8_t(q.rgba >> 8), std::uint8_t(q.rgba >> 16), std::uint8_t(q.rgba >> 24));
        c.insert(c.end(), {col, col, col, col});
        idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    mesh_->RecalculateBounds();
    // The Edit accessors don't touch the version, so it must be raised once the arrays are
    // complete.
    mesh_->MarkChanged();
    return mesh_.get();
}

// ---- Camera ----
namespace {
// Holds raw pointers in the order cameras were enabled; OnDisable and the destructor both remove
// them, so none outlives its camera.
std::vector<Camera*>& Cameras() {
    // Never destroyed: cameras of a scene torn down at exit still unregister.
    static auto* c = new std::vector<Camera*>();
    return *c;
}
}  // namespace

Camera::Camera(const Camera& o)
    : Component(o), fieldOfView(o.fieldOfView), nearClipPlane(o.nearClipPlane), farClipPlane(o.farClipPlane),
      backgroundColor(o.backgroundColor), clearFlags(o.clearFlags), depth(o.depth),
      targetWidth_(o.targetWidth_), targetHeight_(o.targetHeight_) {}

Camera::~Camera() {
    auto& c = Cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void Camera::OnEnable() {
    auto& c = Cameras();
    // Guards against a second entry when the camera is already listed.
    if (std::find(c.begin(), c.end(), this) == c.end()) c.push_back(this);
}
void Camera::OnDisable() {
    auto& c = Cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

const std::vector<Camera*>& Camera::allCameras() { return Cameras(); }

// The name wins over list order; the first enabled camera is only remembered in case no name
// matches. Null when none is enabled.
Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : Cameras()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject() && c->gameObject()->name == "Main Camera") return c;
        if (!first) first = c;
    }
    return first;
}

// Width and height fall back to the screen separately, each when its target is zero or less.
int Camera::pixelWidth() const { return targetWidth_ > 0 ? targetWidth_ : Screen::width; }
int Camera::pixelHeight() const { return targetHeight_ > 0 ? targetHeight_ : Screen::height; }
float Camera::aspect() const { return pixelHeight() > 0 ? float(pixelWidth()) / float(pixelHeight()) : 1.f; }

CameraProjection Camera::projection() const {
    CameraProjection p;
    const Transform* t = transform();
    // Scale is forced to 1 so that a scaled parent object can't stretch the view.
    p.cameraToWorld = t ? Matrix4x4::TRS(t->position(), t->rotation(), Vector3(1, 1, 1)) : Matrix4x4::identity;
    p.fieldOfView = fieldOfView;
    p.nearClip = nearClipPlane;
    p.farClip = farClipPlane;
    p.pixelWidth = pixelWidth();
    p.pixelHeight = pixelHeight();
    return p;
}

// Joins two points under the same pixel, one unit of depth apart; screen.z is ignored. The ray
// starts on the near plane, not at the camera: for an unrotated camera at the origin with near
// 0.3, the centre pixel gives origin (0, 0, 0.3) and direction (0, 0, 1).
Ray Camera::ScreenPointToRay(Vector3 screen) const {
    CameraProjection p = projection();
    Vector3 a = p.ScreenToWorldPoint(Vector3(screen.x, screen.y, nearClipPlane));
    Vector3 b = p.ScreenToWorldPoint(Vector3(screen.x, screen.y, nearClipPlane + 1));
    return {a, (b - a).normalized()};
}

// ---- image effects ----
void ImageEffectPass::Blit(const Material& material) { device_.ApplyImageEffect(material); }
int ImageEffectPass::width() const { return device_.width(); }
int ImageEffectPass::height() const { return device_.height(); }

// ---- RectTransformUtility ----
bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen,
                                                              const Camera* camera, Vector2& local) {
    // The screen point is the line (x, y, t); meet it with the rectangle's plane.
    Vector3 n = rect.forward();
    Vector3 p0 = rect.position();
    if (camera) {
        Ray ray = camera->ScreenPointToRay(Vector3(screen.x, screen.y, 0));
        float denom = Vector3::Dot(n, ray.direction);
        // The ray runs parallel to the plane, so there is no single hit; `local` is left
        // untouched.
        if (std::fabs(denom) < 1e-8f) return false;
        // Solves n · (origin + t · direction − p0) = 0 for t.
        float t = Vector3::Dot(n, p0 - ray.origin) / denom;
        Vector3 hit = ray.GetPoint(t);
        Vector3 l = rect.InverseTransformPoint(hit);
        local = Vector2(l.x, l.y);
        return true;
    }
    if (std::fabs(n.z) < 1e-8f) return false;
    // The plane equation n · (x, y, z) = n · p0 solved for z. With n = (0, 0, 1) and p0.z = 5 it
    // gives z = 5 for every pixel.
    float z = (Vector3::Dot(n, p0) - n.x * screen.x - n.y * screen.y) / n.z;
    Vector3 l = rect.InverseTransformPoint(Vector3(screen.x, screen.y, z));
    local = Vector2(l.x, l.y);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen, const Camera* camera) {
    Vector2 local;
    // A rectangle seen edge-on has no local point and so contains nothing.
    if (!ScreenPointToLocalPointInRectangle(rect, screen, camera, local)) return false;
    return rect.rect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
    if (!camera) return Vector2(world.x, world.y);
    // The depth in s.z is dropped, so the result alone doesn't tell whether the point lies behind
    // the camera.
    Vector3 s = camera->WorldToScreenPoint(world);
    return Vector2(s.x, s.y);
}

}  // namespace skymap
