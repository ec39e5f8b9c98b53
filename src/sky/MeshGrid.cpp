#include "sky/MeshGrid.h"

#include "sky/Galaxy.h"

#include <cmath>
#include <string>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "astro/TrueSky.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "view/InputManager.h"

namespace skymap {

// The Milky Way is set up here, last among the sky managers, once the stars are placed.
SKYMAP_SLOT(Slot::MeshGrid_Start, [] {
    MeshGrid::singleton().Start();
    Galaxy::Setup();
});
SKYMAP_SLOT(Slot::MeshGrid_Update, [] {
    if (MeshGrid::Exists()) MeshGrid::singleton().Update();
});

// The coarsest step is tested first, because a multiple of 20 also divides by 10 and 5. So 40
// gives 1, 30 gives 2, 15 gives 3 and 7 gives 4. Negative degrees work too, as only a zero
// remainder counts.
int MeshGrid::LevelOf(int degrees) {
    if (degrees % 20 == 0) return 1;
    if (degrees % 10 == 0) return 2;
    if (degrees % 5 == 0) return 3;
    return 4;
}

// Y is the grid's pole: a = 0, h = 0 lies on +X, and a = 90 on the equator lies on +Z.
Vector3 MeshGrid::GridPoint(float a, float h, float r) {
    constexpr float kDeg = 0.017453292f;
    const float ar = a * kDeg, hr = h * kDeg;
    return Vector3(r * std::cos(ar) * std::cos(hr), r * std::sin(hr), r * std::sin(ar) * std::cos(hr));
}

SceneObject* MeshGrid::LevelObject(int degrees) const {
    switch (LevelOf(degrees)) {
        case 1: return lv1;
        case 2: return lv2;
        case 3: return lv3;
        default: return lv4;
    }
}

void MeshGrid::Start() {
    SceneObject* tmpl = Resources::Load("Models/GridLine");
    line = tmpl ? tmpl->GetComponent<LineRenderer>() : nullptr;
    if (!line) CustomDebug::LogError("MeshGrid: no line template Models/GridLine");

    Scene& scene = Scene::Current();
    root = scene.CreateObject("grid_root");
    lv1 = scene.CreateObject("lv1", root->transform());
    lv2 = scene.CreateObject("lv2", root->transform());
    lv3 = scene.CreateObject("lv3", root->transform());
    lv4 = scene.CreateObject("lv4", root->transform());
    initFinish = true;

    m_latitude = SkyBoxManager::singleton().latitude;
    m_longitude = SkyBoxManager::singleton().longitude;
    m_time = Global::GetUtcNow();

    const float r = Global::SphereRadius - 1.0f;
    lineRenderers.clear();
    lineRenderers.reserve(361 + 179);
    std::vector<Vector3> points;
    // Reads `points` by reference, so the caller must fill it before each call.
    auto addLine = [&](const std::string& name, int value) {
        SceneObject* parent = LevelObject(value);
        LineRenderer* lr = nullptr;
        if (tmpl) {
            SceneObject* obj = Instantiate(*tmpl, parent->transform());
            obj->name = name;
            obj->transform()->localPosition = Vector3::zero;
            obj->transform()->localRotation = Quaternion::identity;
            lr = obj->GetComponent<LineRenderer>();
        }
        if (!lr) return;
        lr->SetPositions(points);
        lineRenderers.push_back(lr);
    };
    if (line) {
        // Meridians: 0 and 360 both exist (they coincide).
        for (int a = 0; a <= 360; ++a) {
            points.clear();
            // Stops one degree short of each pole, giving 179 points a line.
            for (int h = -89; h <= 89; ++h) points.push_back(GridPoint(float(a), float(h), r));
            addLine("lat" + std::to_string(a), a);
        }
        for (int h = -89; h <= 89; ++h) {
            points.clear();
            for (int a = 0; a <= 360; ++a) points.push_back(GridPoint(float(a), float(h), r));
            addLine("lon" + std::to_string(h), h);
        }
    }

    // Zero makes the first refresh pass the 0.1 threshold; with the fallback view of 60, lines get
    // width 6 and just lv1 stays on.
    curView = 0;
    RefreshByView(InputManager::Exists() ? InputManager::singleton().GetView() : 60.0f);
    SetStatus(GridStatus::Hide);
}

void MeshGrid::SetStatus(GridStatus status) {
    if (!root) return;
    status_ = status;
    switch (status) {
        case GridStatus::EquatorialCoordinate:
            root->SetActive(true);
            m_equatorialCoordinateUp = Global::RotationFromForwardAndUp(_Cele::EarthForward, _Cele::EarthAxis);
            root->transform()->SetRotation(m_equatorialCoordinateUp);
            break;
        case GridStatus::HorizonCoordinate:
            root->SetActive(true);
            root->transform()->SetRotation(Quaternion::identity);
            break;
        case GridStatus::Hide:
            root->SetActive(false);
            break;
    }
}

void MeshGrid::Update() {
    if (!GridActive || !initFinish || !root || !root->activeSelf()) return;
    // The precise sky's equatorial grid turns with the stars (the equator of date as it stands).
    if (status_ == GridStatus::EquatorialCoordinate && CurrentAstroModel() == AstroModel::Precise)
        root->transform()->SetRotation(_Cele::EquatorialFrameRotation());
    if (Time::frameCount % 3 != 0) return;
    RefreshByView(InputManager::singleton().GetView());
}

void MeshGrid::RefreshByView(float v) {
    // curView moves only when a change is applied, so slow drift adds up: two steps of 0.06 make
    // 0.12 and trigger a refresh.
    if (std::fabs(v - curView) <= 0.1f) return;
    const float width = v * 0.1f;
    for (LineRenderer* lr : lineRenderers) lr->SetWidth(width);
    curView = v;
    // Levels add up as the view narrows: at 20 the first two show, at 4 all four.
    if (lv2) lv2->SetActive(v <= 25.0f);
    if (lv3) lv3->SetActive(v <= 12.0f);
    if (lv4) lv4->SetActive(v <= 5.0f);
}

}  // namespace skymap
