#include "sky/SunSystemManager.h"

#include <algorithm>
#include <string>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "astro/TrueSky.h"
#include "astro/SkyTime.h"
#include "core/Global.h"
#include "data/DataTables.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"

namespace skymap {

SKYMAP_SLOT(Slot::SunSystemManager_Start, [] { SunSystemManager::singleton().Start(); });
SKYMAP_SLOT(ModeSlot::SunSystemManager_SetDisplayMode,
            [](SolarSystemMode mode) { SunSystemManager::singleton().SetDisplayMode(mode); });

// Indexed by the integer value of PlanetName, as are the two tables below, so the three must keep
// the same order. These names are also the keys for GetDataByName; a changed spelling loses the
// body's tips.
const std::array<const char*, kPlanetCount> SunSystemManager::names_ch = {
    "日", "水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "冥王星", "月"};
const std::array<const char*, kPlanetCount> SunSystemManager::newPrefabNames = {
    "Sun", "MERCURY", "VENUS", "MARS", "JUPITER", "SATURN", "URANUS", "NEPTUNE", "PLUTO", "Moon"};
const std::array<float, kPlanetCount> SunSystemManager::clickRect = {0.001f, 0, 0, 0, 0, 0, 0, 0, 0, 0.001f};

namespace {

int Index(PlanetName n) { return static_cast<int>(n); }

// Property ids looked up once: the new set's materials are written on every time notification.
struct Ids {
    int worldPosition = PropertyToID("_WorldPosition");
    int mainTexture2Color = PropertyToID("_MainTexture2Color");
    int useShader4Mode = PropertyToID("_UseShader4Mode");
    int lerp = PropertyToID("_Lerp");
    int moonPhase = PropertyToID("_MoonPhase");
    int angleOffset = PropertyToID("_AngleOffset");
    int sunDirection = PropertyToID("_SunDirection");
};
const Ids& PropertyIds() {
    static const Ids ids;
    return ids;
}

// Keeps the phase off both ends: 0 becomes 0.03 and 1 becomes 0.97. Values near 0.5 pass
// unchanged, so the half test in CalculateMoonAngleOffset is not affected.
float ClampedPhase() { return std::clamp(float(_Cele::MoonPhaseData.phase), 0.03f, 0.97f); }

}  // namespace

SunSystemManager::~SunSystemManager() {
    if (timeListener_) SkyTime::RemoveListener(timeListener_);
}

// The minus sign lifts the point for positive altitudes: altitude 90 with azimuth 0 gives (0,
// SphereRadius, 0), and altitude 0 with azimuth 90 gives (SphereRadius, 0, 0).
Vector3 SunSystemManager::SpherePosition(float altitude, float azimuth) {
    return Quaternion::Euler(-altitude, azimuth, 0) * Vector3(0, 0, Global::SphereRadius);
}

AltAzDistance SunSystemManager::Compute(PlanetName name, const DateTime& utc, PlanetPosData& data) const {
    const double lon = skyBox ? skyBox->longitude : SkyBoxManager::singleton().longitude;
    const double lat = skyBox ? skyBox->latitude : SkyBoxManager::singleton().latitude;
    return BodyHorizontal(CurrentAstroModel(), lon, lat, name, utc, data);
}

float SunSystemManager::DisplayedAltitude(const AltAzDistance& pos) {
    // The precise sky is drawn as the eye sees it: lifted by the refraction, when that is on.
    if (CurrentAstroModel() == AstroModel::Precise && SkyRefraction())
        return float(double(pos.altitude) + truesky::Refraction(pos.altitude));
    return pos.altitude;
}

// ---- start -------------------------------------------------------------------------------------

void SunSystemManager::Start() {
    Scene& scene = Scene::Current();
    skyBox = &SkyBoxManager::singleton();
    SceneObject* light = scene.Find("DLight");
    if (!light) {
        light = scene.CreateObject("DLight");
        light->AddComponent<Light>();
    }
    DirectLight = light->transform();
    SceneObject* legacyRoot = scene.Find("Planets");
    if (!legacyRoot) legacyRoot = scene.CreateObject("Planets");
    planetsParent = legacyRoot->transform();
    // A sibling of the legacy parent with the same local placement. The parent is set first
    // because the local values are relative to it.
    if (!newPlanetsParent) {
        SceneObject* n = scene.CreateObject("Planets_New");
        n->transform()->SetParent(planetsParent->parent(), false);
        n->transform()->localPosition = planetsParent->localPosition;
        n->transform()->localRotation = planetsParent->localRotation;
        n->transform()->localScale = planetsParent->localScale;
        newPlanetsParent = n->transform();
    }

    if (ShowLabels) ShowLabels();

    planets.clear();
    newPlanets.clear();
    newPlanetMap.clear();
    for (int i = 0; i < kPlanetCount; ++i) {
        const PlanetName name = static_cast<PlanetName>(i);
        SceneObject* legacyTmpl = Resources::Load(std::string("Models/Planet/") + PlanetNameText(name));
        // A body whose template fails to load is left out of its list, so a list index need not
        // equal the PlanetName value; go by the record's name.
        if (PlanetObject* p = InstantiatePlanet(legacyTmpl, name, planetsParent, true)) planets.push_back(p);
        SceneObject* newTmpl = Resources::Load(std::string("NewPlanet/Prefab/") + newPrefabNames[i]);
        if (PlanetObject* p = InstantiatePlanet(newTmpl, name, newPlanetsParent, false)) {
            newPlanets.push_back(p);
            // Entered before the material is written, since UpdateNewPlanetMaterial looks the Sun
            // up in this map. The Sun comes first in the loop, so the planets after it already
            // find it.
            newPlanetMap[name] = p;
            UpdateNewPlanetMaterial(*p);
        }
    }

    if (!timeListener_) timeListener_ = SkyTime::AddListener([this](const DateTime& t) { TimeUpdate(t); });
    // Must be set before SetDisplayMode, which otherwise just stores the mode and leaves the
    // renderers of both sets untouched.
    started = true;
    SetDisplayMode(Global::GetSolarSystemMode());
}

PlanetObject* SunSystemManager::InstantiatePlanet(SceneObject* tmpl, PlanetName name, Transform* parent, bool legacy) {
    if (!tmpl) {
        CustomDebug::LogError(std::string("SunSystemManager: no template for ") + PlanetNameText(name) +
                              (legacy ? " (legacy)" : " (new)"));
        return nullptr;
    }
    auto record = std::make_unique<PlanetObject>();
    PlanetObject& p = *record;
    const AltAzDistance pos = Compute(name, Global::GetUtcNow(), p.data);

    SceneObject* obj = Instantiate(*tmpl, parent);
    if (!obj) return nullptr;
    obj->name = PlanetNameText(name);
    Transform* t = obj->transform();
    t->SetPosition(SpherePosition(DisplayedAltitude(pos), pos.azimuth));
    t->SetRotation(Quaternion::identity);
    p.gameObject = Handle<SceneObject>(obj);
    p.name = name;
    p.name_ch = names_ch[Index(name)];
    p.clickRect = clickRect[Index(name)];
    p.isShowSign = false;
    p.meshRenderer = obj->GetComponentInChildren<MeshRenderer>(true);

    if (legacy) {
        if (const auto* row = Game::DataSunSystemManager::Instance().GetDataByName(p.name_ch)) p.tips = row->Tips;
        if (AddLabel) AddLabel(t, p.name_ch);
    } else if (p.meshRenderer) {
        p.material = p.meshRenderer->material();
    }
    // Its front faces outwards.
    t->LookAt(t->position() * 1000.0f);
    // The light follows the Sun from the start, not only from the first time notification
    // (a second later), so the first frames are not lit from the wrong side.
    if (legacy && name == PlanetName::SUN) PlaceLight(t);
    owned_.push_back(std::move(record));
    return &p;
}

void SunSystemManager::PlaceLight(Transform* sun) {
    if (DirectLight) {
        DirectLight->SetPosition(sun->position() * 0.001f);
        DirectLight->LookAt(Vector3::zero);
    }
    Sun = sun;
}

// ---- positions ---------------------------------------------------------------------------------

void SunSystemManager::UpdatePlanetPosition(std::vector<PlanetObject*>& list, const DateTime& utcTime, bool legacy) {
    for (PlanetObject* p : list) {
        Transform* t = p->transform();
        const AltAzDistance pos = Compute(p->name, utcTime, p->data);
        if (!t) continue;
        t->SetPosition(SpherePosition(DisplayedAltitude(pos), pos.azimuth));
        t->LookAt(t->position() * 1000.0f);
        if (legacy) {
            if (p->name == PlanetName::SUN) PlaceLight(t);
        } else {
            UpdateNewPlanetMaterial(*p);
        }
    }
}

void SunSystemManager::UpdateNewPlanetMaterial(PlanetObject& planet) {
    SceneObject* obj = planet.gameObject.get();
    if (!obj) return;
    if (!planet.meshRenderer) planet.meshRenderer = obj->GetComponentInChildren<MeshRenderer>(true);
    if (!planet.meshRenderer) return;
    if (!planet.material) planet.material = planet.meshRenderer->material();
    Material* m = planet.material;
    if (!m) return;
    const Ids& id = PropertyIds();
    if (m->HasProperty(id.worldPosition)) {
        const Vector3 w = obj->transform()->position();
        m->SetVector(id.worldPosition, Vector4(w.x, w.y, w.z, 0));
    }
    if (planet.name == PlanetName::MOON) return;
    m->SetColor(id.mainTexture2Color, Color(1, 1, 1, 1));
    if (planet.name != PlanetName::SUN) {
        // The planets' shader lights them along the true Sun-to-planet line (from the two
        // geocentric distances), so an outer planet far beyond the Sun shows almost full.
        auto sunIt = newPlanetMap.find(PlanetName::SUN);
        if (sunIt != newPlanetMap.end() && m->HasProperty(id.sunDirection)) {
            if (Transform* st = sunIt->second->transform()) {
                // The bodies sit on one sphere, so their directions are scaled by distance to
                // rebuild the real layout; both distances must share a unit. With the Sun at
                // distance 1 and a planet at 5 in the same direction, s is (1, 0, 0), p is (5, 0,
                // 0) and d is (-1, 0, 0): the light comes from the observer's side, and the planet
                // looks full.
                const Vector3 s = st->position().normalized() * float(sunIt->second->data.distance);
                const Vector3 p = obj->transform()->position().normalized() * float(planet.data.distance);
                const Vector3 d = (s - p).normalized();
                m->SetVector(id.sunDirection, Vector4(d.x, d.y, d.z, 0));
            }
        }
        return;
    }
    if (m->HasProperty(id.useShader4Mode)) m->SetFloat(id.useShader4Mode, 0);
    if (m->HasProperty(id.lerp)) m->SetFloat(id.lerp, 1);
    // The new bodies' shaders light themselves from the Sun's direction in the sky.
    const Vector3 s = obj->transform()->position();
    Shader::SetGlobalVector("_SunPosition", Vector4(s.x, s.y, s.z, 0));
}

// Pass false when just the camera has changed: the angle depends on the camera, the phase does
// not.
void SunSystemManager::UpdateNewMoonMaterial(bool updatePhase) {
    auto moonIt = newPlanetMap.find(PlanetName::MOON);
    auto sunIt = newPlanetMap.find(PlanetName::SUN);
    if (moonIt == newPlanetMap.end() || sunIt == newPlanetMap.end()) return;
    PlanetObject& moon = *moonIt->second;
    PlanetObject& sun = *sunIt->second;
    UpdateNewPlanetMaterial(moon);
    Material* m = moon.material;
    if (!m) return;
    const Ids& id = PropertyIds();
    if (updatePhase) {
        // Refreshed before both uses of ClampedPhase, the one below and the one inside
        // CalculateMoonAngleOffset.
        _Cele::RefreshMoonState();
        if (m->HasProperty(id.moonPhase)) m->SetFloat(id.moonPhase, ClampedPhase());
    }
    if (m->HasProperty(id.angleOffset)) {
        Transform* mt = moon.transform();
        Transform* st = sun.transform();
        if (mt && st) m->SetFloat(id.angleOffset, CalculateMoonAngleOffset(mt->position(), st->position()));
    }
}

float SunSystemManager::CalculateMoonAngleOffset(const Vector3& moonPosition, const Vector3& sunPosition) {
    Camera* camera = Global::GetCamera();
    if (!camera) return 0;
    constexpr float kTiny = 0.000001f;
    const Vector3 s = sunPosition - moonPosition;
    const Vector3 c = camera->transform()->position() - moonPosition;
    if (s.sqrMagnitude() < kTiny || c.sqrMagnitude() < kTiny) return 0;
    // n points from the Moon to the camera. Projecting onto the plane across it leaves the Sun's
    // direction as seen on the Moon's disc; nothing is left when Sun, Moon and camera are in line,
    // and the result is 0.
    const Vector3 n = c.normalized();
    const Vector3 p = Vector3::ProjectOnPlane(s.normalized(), n);
    if (p.sqrMagnitude() < kTiny) return 0;
    Vector3 u = Vector3::ProjectOnPlane(camera->transform()->up(), n);
    if (u.sqrMagnitude() < kTiny) u = Vector3::ProjectOnPlane(Vector3::up, n);
    if (u.sqrMagnitude() < kTiny) return 0;
    float angle = Vector3::Angle(u, p);
    // Angle is unsigned, so the cross product supplies the side. With u (0, 1, 0), p (1, 0, 0) and
    // n (0, 0, 1) the cross is (0, 0, -1), and 90 becomes -90; a phase below 0.5 then turns it to
    // 90.
    if (Vector3::Dot(n, Vector3::Cross(u, p)) < 0) angle = -angle;
    if (ClampedPhase() < 0.5f) angle += 180.0f;
    return angle;
}

// ---- time --------------------------------------------------------------------------------------

void SunSystemManager::UpdateAll(const DateTime& utc) {
    UpdatePlanetPosition(planets, utc, true);
    UpdatePlanetPosition(newPlanets, utc, false);
    // The Moon's angle uses the positions of the new Moon and the new Sun, so it comes after both
    // have moved.
    UpdateNewMoonMaterial(true);
}

void SunSystemManager::TimeUpdate(const DateTime& dateTime) {
    // Both sets move in either mode, so the bodies follow the moment and the place in observe
    // mode as in the sky map.
    if (Time::frameCount % 15 != 0) return;
    UpdateAll(SkyTime::ToUtc(dateTime));
}

void SunSystemManager::SyncSnapshotAtCurrentTime() {
    if (!started) return;
    // Zero ticks mean that no sky moment has been set yet, so the current time serves instead.
    const DateTime moment = SkyTime::curTime.Ticks() != 0 ? SkyTime::curTime : Global::GetNow();
    UpdateAll(SkyTime::ToUtc(moment));
}

void SunSystemManager::SetDisplayMode(SolarSystemMode mode) {
    displayMode = mode;
    if (!started) return;
    // Synced before the renderers are switched, so the new set does not appear at outdated
    // positions.
    if (mode == SolarSystemMode::New) SyncSnapshotAtCurrentTime();
    // Switches renderers, not objects, so the hidden set keeps usable transforms for whatever
    // still reads them.
    auto show = [](std::vector<PlanetObject*>& list, bool on) {
        for (PlanetObject* p : list) {
            if (!p->meshRenderer && p->gameObject) p->meshRenderer = p->gameObject->GetComponentInChildren<MeshRenderer>(true);
            if (p->meshRenderer) p->meshRenderer->SetEnabled(on);
        }
    };
    show(planets, mode == SolarSystemMode::Legacy);
    show(newPlanets, mode == SolarSystemMode::New);
}

void SunSystemManager::RefreshNewMoonAngle() {
    if (started) UpdateNewMoonMaterial(false);
}

}  // namespace skymap
