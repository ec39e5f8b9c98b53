#include "sky/Galaxy.h"

#include <cmath>

#include "astro/Cele.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace skymap {

std::shared_ptr<Mesh> Galaxy::BuildMesh(float radius, int segments, int rings, bool raTowardsX) {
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
            const int a = j * (segments + 1) + i, b = a + segments + 1;
            tri.insert(tri.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    mesh->SetVertices(std::move(v));
    mesh->SetUVs(std::move(uv));
    mesh->SetTriangles(tri);
    mesh->RecalculateBounds();
    return mesh;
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
    auto* filter = obj->AddComponent<MeshFilter>();
    filter->sharedMesh = BuildMesh(Radius, 96, 48, ra6.x >= 0);
    auto* renderer = obj->AddComponent<MeshRenderer>();
    renderer->sharedMaterial = LoadMaterial("Models/Materials/Galaxy");
    if (!renderer->sharedMaterial) CustomDebug::LogError("Galaxy: material Models/Materials/Galaxy not found");
    obj->AddComponent<Galaxy>();
    obj->transform()->localPosition = Vector3::zero;
    obj->transform()->localScale = Vector3::one;
    obj->transform()->localRotation = frame;
    return obj;
}

void Galaxy::LateUpdate() {
    // The placement frame changes only when the star field is placed again; cheap to follow.
    transform()->localRotation = _Cele::GalaxyLocalRotation();
}

}  // namespace skymap
