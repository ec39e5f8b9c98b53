#include "sky/Galaxy.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "astro/Cele.h"
#include "platform/core/log.h"
#include "platform/render/png.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "sky/GalaxyMap.h"

namespace skymap {

namespace {

// Whether any texel the cell (i, j) of the sphere can sample, bilinear neighbours included, is
// bright enough to show. The sphere adds (brightness^1.5 / 4) of a dim colour: at 8/255 that is
// under a third of a grey level, which never changes a pixel, so darker cells are left out and
// cost no fill.
bool CellLit(const Texture2D& map, int i, int j, int segments, int rings) {
    constexpr std::uint8_t kInvisible = 8;
    const int W = map.width(), H = map.height();
    // u runs with x; v = 1 at the top row (the rows are uploaded bottom first).
    const int x0 = int(std::floor(float(i) / float(segments) * float(W))) - 1;
    const int x1 = int(std::ceil(float(i + 1) / float(segments) * float(W))) + 1;
    const int y0 = std::max(0, int(std::floor((1.0f - float(j + 1) / float(rings)) * float(H))) - 1);
    const int y1 = std::min(H - 1, int(std::ceil((1.0f - float(j) / float(rings)) * float(H))) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (map.GetPixel(((x % W) + W) % W, y).a > kInvisible) return true;
    return false;
}

}  // namespace

std::shared_ptr<Mesh> Galaxy::BuildMesh(float radius, int segments, int rings, bool raTowardsX, const Texture2D* map) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Galaxy";
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    v.reserve(size_t(segments + 1) * (rings + 1));
    uv.reserve(v.capacity());
    const float sx = raTowardsX ? 1.0f : -1.0f;
    for (int j = 0; j <= rings; ++j) {
        const float dec = (-90.0f + 180.0f * float(j) / float(rings)) * Mathf::Deg2Rad;
        for (int i = 0; i <= segments; ++i) {  // the seam at 0/360° has its own column
            const float ra = 360.0f * float(i) / float(segments) * Mathf::Deg2Rad;
            v.emplace_back(sx * radius * std::cos(dec) * std::sin(ra), radius * std::sin(dec),
                           radius * std::cos(dec) * std::cos(ra));
            uv.emplace_back(float(i) / float(segments), float(j) / float(rings));
        }
    }
    std::vector<int> tri;
    tri.reserve(size_t(segments) * rings * 6);
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            if (map && !CellLit(*map, i, j, segments, rings)) continue;
            const int a = j * (segments + 1) + i, b = a + segments + 1;
            tri.insert(tri.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    mesh->SetVertices(std::move(v));
    mesh->SetUVs(std::move(uv));
    mesh->SetTriangles(tri);
    mesh->RecalculateBounds();
    return mesh;
}

namespace {

// One channel: the brightness, which the shader reads as alpha (its colour is a constant).
std::shared_ptr<Texture2D> MapTexture(std::vector<std::uint8_t> map, int width, int height) {
    auto tex = std::make_shared<Texture2D>(width, height, TextureFormat::R8);
    tex->name = "MilkyWay";
    tex->wrapMode = TextureWrapMode::Repeat;
    tex->pixels() = std::move(map);
    tex->Apply();
    return tex;
}

}  // namespace

std::shared_ptr<Texture2D> Galaxy::BuildTexture(const std::string& outlineJson, int width, int height) {
    std::vector<std::uint8_t> map = GalaxyMap::Draw(outlineJson, width, height);
    if (map.empty()) return nullptr;
    return MapTexture(std::move(map), width, height);
}

std::shared_ptr<Texture2D> Galaxy::LoadMap() {
    const std::string file = Resources::FindFile(GalaxyMap::GeneratedFile);
    std::string why = "is missing";
    if (!file.empty()) {
        ImageRGBA img;
        if (ReadPng(file, img, &why) && img.width == MapWidth && img.height == MapHeight) {
            // A grey picture, read as RGBA: its grey is in every colour channel.
            std::vector<std::uint8_t> map(size_t(MapWidth) * MapHeight);
            for (size_t i = 0; i < map.size(); ++i) map[i] = img.pixels[i * 4];
            return MapTexture(std::move(map), MapWidth, MapHeight);
        }
        if (!img.empty()) why = "is not " + std::to_string(MapWidth) + " x " + std::to_string(MapHeight);
    }
    Log::Warning(std::string("Galaxy: ") + GalaxyMap::GeneratedFile + " " + why +
                 "; drawing the Milky Way map from the outline");
    std::string outline;
    std::shared_ptr<Texture2D> tex;
    if (Resources::ReadText(GalaxyMap::OutlineFile, outline)) tex = BuildTexture(outline, MapWidth, MapHeight);
    if (!tex) CustomDebug::LogError(std::string("Galaxy: no Milky Way outline in ") + GalaxyMap::OutlineFile);
    return tex;
}

SceneObject* Galaxy::Setup() {
    Scene& scene = Scene::Current();
    SceneObject* obj = scene.Find("Stars/Galaxy");
    if (!obj) {
        SceneObject* stars = scene.Find("Stars");
        if (!stars) stars = scene.CreateObject("Stars");
        obj = scene.CreateObject("Galaxy", stars->transform());
    }
    if (obj->GetComponent<Galaxy>()) return obj;

    // Which way right ascension runs in the placement frame: where 6h on the equator lies.
    const Quaternion frame = _Cele::CatalogueLocalRotation();
    const Vector3 ra6 = Quaternion::Inverse(frame) * _Cele::PlacedPosition(6.0, 0.0);
    const std::shared_ptr<Texture2D> tex = LoadMap();
    auto* filter = obj->AddComponent<MeshFilter>();
    filter->sharedMesh = BuildMesh(Radius, 96, 48, ra6.x >= 0, tex.get());
    auto* renderer = obj->AddComponent<MeshRenderer>();
    renderer->sharedMaterial = LoadMaterial("Models/Materials/Galaxy");
    if (!renderer->sharedMaterial) CustomDebug::LogError("Galaxy: material Models/Materials/Galaxy not found");
    if (tex && renderer->sharedMaterial) renderer->material()->SetMainTexture(tex);
    obj->AddComponent<Galaxy>();
    obj->transform()->localPosition = Vector3::zero;
    obj->transform()->localScale = Vector3::one;
    obj->transform()->localRotation = frame;
    return obj;
}

void Galaxy::LateUpdate() {
    // The placement frame changes only when the star field is placed again; cheap to follow.
    transform()->localRotation = _Cele::CatalogueLocalRotation();
    // Faded out at high magnification: not drawn at all rather than drawn black.
    static const int alphaId = PropertyToID("_Alpha");
    if (!renderer_) renderer_ = gameObject()->GetComponent<MeshRenderer>();
    if (renderer_ && renderer_->sharedMaterial)
        renderer_->SetEnabled(renderer_->sharedMaterial->GetFloat(alphaId) > 0.004f);
}

}  // namespace skymap
