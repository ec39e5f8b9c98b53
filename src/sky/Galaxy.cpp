#include "sky/Galaxy.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "astro/Cele.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"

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

// Even-odd fill of one ring into `mask` (W × H, u = right ascension, row 0 at declination +90).
// The longitudes are unwrapped so that no edge jumps across 0h; a ring that goes once round the
// sky is closed over the north pole, so the area between two such rings — the band — comes out of
// the even-odd rule.
void FillRing(const nlohmann::json& ring, int W, int H, std::vector<std::uint8_t>& mask,
              std::vector<std::vector<float>>& rows) {
    std::vector<Vector2> pts;
    pts.reserve(ring.size() + 3);
    for (const auto& p : ring) {
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
        float x = float(std::fmod(p[0].get<double>(), 360.0)) / 360.0f * float(W);
        const float y = (90.0f - p[1].get<float>()) / 180.0f * float(H);
        if (!pts.empty()) {
            while (x - pts.back().x > W * 0.5f) x -= float(W);
            while (x - pts.back().x < -W * 0.5f) x += float(W);
        }
        pts.emplace_back(x, y);
    }
    if (pts.size() < 3) return;
    float close = pts.front().x - pts.back().x;
    close -= float(W) * std::round(close / float(W));
    const float xe = pts.back().x + close;
    if (std::fabs(xe - pts.front().x) > W * 0.5f) {
        // The first point again, one turn on: the two risers fold onto one column and cancel.
        const float y0 = pts.front().y;
        pts.emplace_back(xe, y0);
        pts.emplace_back(xe, -1.0f);
        pts.emplace_back(pts.front().x, -1.0f);
    }
    for (auto& r : rows) r.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
        Vector2 a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        const int r0 = std::max(0, int(a.y + 0.5f)), r1 = std::min(H, int(b.y + 0.5f));
        for (int row = r0; row < r1; ++row) {
            const float yc = float(row) + 0.5f;
            if (yc >= a.y && yc < b.y) rows[row].push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
    }
    for (int row = 0; row < H; ++row) {
        auto& xs = rows[row];
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = int(std::floor(xs[k] + 0.5f)); x < int(std::floor(xs[k + 1] + 0.5f)); ++x)
                mask[size_t(row) * W + size_t(((x % W) + W) % W)] ^= 1;
    }
}

// Box blur: wraps in right ascension, clamps at the poles.
void Blur(std::vector<float>& img, int W, int H, int radius) {
    std::vector<float> tmp(img.size());
    const float n = float(2 * radius + 1);
    for (int y = 0; y < H; ++y) {
        const float* row = &img[size_t(y) * W];
        float acc = 0;
        for (int x = -radius; x <= radius; ++x) acc += row[((x % W) + W) % W];
        for (int x = 0; x < W; ++x) {
            tmp[size_t(y) * W + x] = acc / n;
            acc += row[(x + radius + 1) % W] - row[((x - radius) % W + W) % W];
        }
    }
    for (int x = 0; x < W; ++x) {
        auto at = [&](int y) { return tmp[size_t(std::clamp(y, 0, H - 1)) * W + x]; };
        float acc = 0;
        for (int y = -radius; y <= radius; ++y) acc += at(y);
        for (int y = 0; y < H; ++y) {
            img[size_t(y) * W + x] = acc / n;
            acc += at(y + radius + 1) - at(y - radius);
        }
    }
}

}  // namespace

std::shared_ptr<Texture2D> Galaxy::BuildTexture(const std::string& outlineJson, int width, int height) {
    nlohmann::json doc = nlohmann::json::parse(outlineJson, nullptr, false);
    if (doc.is_discarded() || !doc.contains("levels") || !doc["levels"].is_array()) return nullptr;
    // Faint and widest (ol1) to the brightest core (ol5).
    static constexpr float kWeights[] = {0.16f, 0.16f, 0.18f, 0.22f, 0.28f};
    std::vector<float> total(size_t(width) * height, 0.0f);
    std::vector<std::uint8_t> mask(total.size());
    std::vector<std::vector<float>> rows(static_cast<size_t>(height));
    for (const auto& level : doc["levels"]) {
        const std::string name = level.value("level", std::string());
        if (name.size() != 3 || name.compare(0, 2, "ol") != 0 || name[2] < '1' || name[2] > '5') continue;
        const float weight = kWeights[name[2] - '1'];
        std::fill(mask.begin(), mask.end(), std::uint8_t(0));
        if (level.contains("rings") && level["rings"].is_array())
            for (const auto& ring : level["rings"])
                if (ring.is_array()) FillRing(ring, width, height, mask, rows);
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) total[i] += weight;
    }
    // The same softening (about 1° of spread) at any size: two box passes of 3 texels at 1024
    // across, more passes of 1 texel on a smaller map, matching the variance.
    const int radius = std::max(1, 3 * width / 1024);
    const double target = 8.0 * (double(width) / 1024.0) * (double(width) / 1024.0);
    const int passes = std::max(1, int(std::lround(target / (radius * (radius + 1) / 3.0))));
    for (int i = 0; i < passes; ++i) Blur(total, width, height, radius);
    // One channel: the brightness, which the shader reads as alpha (its colour is a constant).
    auto tex = std::make_shared<Texture2D>(width, height, TextureFormat::R8);
    tex->name = "MilkyWay";
    tex->wrapMode = TextureWrapMode::Repeat;
    std::uint8_t* out = tex->pixels().data();
    for (size_t i = 0; i < total.size(); ++i) out[i] = std::uint8_t(std::min(1.0f, total[i]) * 255.0f + 0.5f);
    tex->Apply();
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
    const Quaternion frame = _Cele::GalaxyLocalRotation();
    const Vector3 ra6 = Quaternion::Inverse(frame) * _Cele::PlacedPosition(6.0, 0.0);
    // The picture is drawn once from the committed outline (the catalogue builder writes it). It is
    // blurred by about a degree, so 512 × 256 (0.7° a texel) keeps all it shows.
    std::string outline;
    std::shared_ptr<Texture2D> tex;
    if (Resources::ReadText("Galaxy/milkyway.json", outline)) tex = BuildTexture(outline, MapWidth, MapHeight);
    if (!tex) CustomDebug::LogError("Galaxy: no Milky Way outline in Galaxy/milkyway.json");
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
    transform()->localRotation = _Cele::GalaxyLocalRotation();
    // Faded out at high magnification: not drawn at all rather than drawn black.
    static const int alphaId = PropertyToID("_Alpha");
    if (!renderer_) renderer_ = gameObject()->GetComponent<MeshRenderer>();
    if (renderer_ && renderer_->sharedMaterial)
        renderer_->SetEnabled(renderer_->sharedMaterial->GetFloat(alphaId) > 0.004f);
}

}  // namespace skymap
