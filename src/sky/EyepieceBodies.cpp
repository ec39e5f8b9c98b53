#include "sky/EyepieceBodies.h"

#include <cmath>

#include "astro/Cele.h"
#include "core/Global.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "sky/PlanetObject.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"
#include "view/InputManager.h"

namespace skymap {
namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kArcsecPerRad = 206264.80624709636;
constexpr int kLimbSteps = 48;

// Saturn's rings from the inside out (km): ring C faint, ring B bright, the Cassini division
// nearly empty, ring A between; their light as the vertex alpha.
struct RingBand {
    double inner, outer;
    Color32 colour;
};
constexpr RingBand kRingBands[] = {
    {74658, 92000, Color32(150, 135, 110, 70)},
    {92000, 117580, Color32(226, 208, 170, 235)},
    {117580, 122170, Color32(80, 72, 60, 40)},
    {122170, 136775, Color32(205, 190, 155, 200)},
};
constexpr double kSaturnKm = 60268;

// The moons' visual magnitudes at opposition, for their light.
constexpr float kMoonMagnitudes[planetdetail::kGalileanMoonCount] = {5.0f, 5.3f, 4.6f, 5.7f};

}  // namespace

Transform* EyepieceBodies::MoonTransform(int i) const {
    return moonObjects_[std::size_t(i)] ? moonObjects_[std::size_t(i)]->transform() : nullptr;
}

EyepieceBodies::Drawn EyepieceBodies::MakeDrawn(const char* name, const std::shared_ptr<Material>& material,
                                                int queue) {
    Drawn d;
    d.object = Scene::Current().CreateObject(name, root_->transform());
    d.mesh = std::make_shared<Mesh>();
    d.mesh->name = name;
    d.object->AddComponent<MeshFilter>()->sharedMesh = d.mesh;
    d.renderer = d.object->AddComponent<MeshRenderer>();
    if (material) {
        auto m = std::make_shared<Material>(*material);
        m->SetRenderQueue(queue);
        d.renderer->sharedMaterial = std::move(m);
    }
    return d;
}

void EyepieceBodies::Start() {
    if (started_) return;
    started_ = true;
    root_ = Scene::Current().CreateObject("Planets_Eyepiece");
    Shader* picture = Shader::Find("Unlit/Transparent");
    Shader* points = Shader::Find("Unlit/DeepStarPoint");
    if (!picture || !points) {
        CustomDebug::LogWarning("eyepiece bodies: shaders missing; the bodies keep their pictures");
        return;
    }
    for (int i = int(PlanetName::MERCURY); i <= int(PlanetName::NEPTUNE); ++i) {
        auto m = std::make_shared<Material>(picture);
        m->SetTexture("_MainTex", Resources::LoadTexture(std::string("Textures/Planet/") + PlanetNameText(PlanetName(i))));
        discObjects_[std::size_t(i)] = MakeDrawn(PlanetNameText(PlanetName(i)), m, DiscRenderQueue);
    }
    ringMaterial_ = std::make_shared<Material>(picture);
    ringBack_ = MakeDrawn("Rings Far", ringMaterial_, DiscRenderQueue - 1);
    ringFront_ = MakeDrawn("Rings Near", ringMaterial_, DiscRenderQueue + 1);
    moonShadows_ = MakeDrawn("Galilean Moon Shadows", ringMaterial_, DiscRenderQueue + 1);
    moonMaterial_ = std::make_shared<Material>(points);
    if (auto star = LoadMaterial("Models/Materials/Star_Lv1"); star && star->HasProperty("_MainTex"))
        moonMaterial_->SetTexture("_MainTex", star->GetTexture("_MainTex"));
    moonMaterial_->SetFloat("_LimitMag", 99.0f);
    moonPoints_ = MakeDrawn("Galilean Moons", moonMaterial_, DiscRenderQueue + 2);
    // The moons carry labels like the bodies'; a label whose moon stands at the centre of the
    // sphere is not shown, which is where a moon out of sight (or out of the eyepiece view) goes.
    for (int i = 0; i < planetdetail::kGalileanMoonCount; ++i) {
        const char* name = planetdetail::MoonChineseName(planetdetail::GalileanMoon(i));
        moonObjects_[std::size_t(i)] = Scene::Current().CreateObject(name);
        if (SunSystemManager::AddLabel) SunSystemManager::AddLabel(moonObjects_[std::size_t(i)]->transform(), name);
    }
    root_->SetActive(false);
}

PlanetObject* EyepieceBodies::Shown(PlanetName body) const {
    if (!SunSystemManager::Exists()) return nullptr;
    const SunSystemManager& s = SunSystemManager::singleton();
    const auto& list = s.displayMode == SolarSystemMode::Legacy ? s.planets : s.newPlanets;
    for (PlanetObject* p : list)
        if (p && p->name == body) return p;
    return nullptr;
}

void EyepieceBodies::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    if (root_) root_->SetActive(on);
    if (!on) {
        for (SceneObject* m : moonObjects_)
            if (m) m->transform()->SetPosition(Vector3::zero);
        for (PlanetObject* p : hidden_)
            if (p && p->meshRenderer) p->meshRenderer->SetEnabled(true);
        hidden_.clear();
    }
}

void EyepieceBodies::Update() {
    if (!root_ || !moonMaterial_) return;
    const float fov = InputManager::Exists() ? InputManager::singleton().GetView() : 60.0f;
    SetActive(fov < TrueSizeField);
    if (active_) Place();
}

void EyepieceBodies::Place() {
    const truesky::Moment moment = truesky::MomentFromUtc(Global::GetUtcNow());
    // The sky's north and east at a world direction: the pole and the sense of right ascension
    // as the star field stands now.
    StarManager& stars = StarManager::singleton();
    const Quaternion sky = stars.StarsParentsTrans ? stars.StarsParentsTrans->rotation() : Quaternion::identity;
    const Vector3 pole = (sky * _Cele::PlacedPosition(0, 90)).normalized();
    const Vector3 ra0 = (sky * _Cele::PlacedPosition(0, 0)).normalized();
    const Vector3 ra6 = (sky * _Cele::PlacedPosition(6, 0)).normalized();
    const float sense = Vector3::Dot(Vector3::Cross(pole, ra0), ra6) >= 0 ? 1.0f : -1.0f;

    for (PlanetObject* p : hidden_)
        if (p && p->meshRenderer) p->meshRenderer->SetEnabled(true);
    hidden_.clear();
    ringBack_.mesh->Clear();
    ringFront_.mesh->Clear();
    moonPoints_.mesh->Clear();
    moonShadows_.mesh->Clear();
    for (auto& m : moons_) m.drawn = false;

    for (int i = int(PlanetName::MERCURY); i <= int(PlanetName::NEPTUNE); ++i) {
        const auto body = PlanetName(i);
        Drawn& drawn = discObjects_[std::size_t(i)];
        drawn.mesh->Clear();
        PlanetObject* shown = Shown(body);
        Transform* t = shown ? shown->transform() : nullptr;
        if (!t || !drawn.object) continue;
        // A disc changes slowly (its size and phase over days): it is worked out again once the
        // sky's moment has moved a minute, not every frame (the precession-nutation and three
        // planetary theories it takes cost far more than the frame's drawing of it).
        double& at0 = discMoments_[std::size_t(i)];
        if (std::abs(moment.JdTT() - at0) > 60.0 / 86400.0) {
            discs_[std::size_t(i)] = planetdetail::DiscOf(body, moment);
            at0 = moment.JdTT();
        }
        const planetdetail::Disc d = discs_[std::size_t(i)];
        const Vector3 world = t->position();
        const float dist = world.magnitude();
        if (dist <= 0) continue;
        const Vector3 u = world / dist;
        const Vector3 north = (pole - u * Vector3::Dot(pole, u)).normalized();
        const Vector3 east = Vector3::Cross(pole, u).normalized() * sense;
        const float scale = float(d.radiusArcsec / kArcsecPerRad) * dist;  // one radius, world units
        // A sky offset (east, north in radii) as a world point.
        auto at = [&](double e, double n) { return world + east * float(e * scale) + north * float(n * scale); };
        // Directions on the disc: along the axis, along the equator (towards the east limb when
        // the axis points north), towards the Sun.
        const double pa = d.axisAngle * kDeg, la = d.brightLimbAngle * kDeg;
        const double axE = std::sin(pa), axN = std::cos(pa), eqE = std::cos(pa), eqN = -std::sin(pa);
        const double sunE = std::sin(la), sunN = std::cos(la), perpE = -sunN, perpN = sunE;
        const double ci = std::cos(d.phaseAngle * kDeg);
        const bool featureless = body == PlanetName::MERCURY || body == PlanetName::VENUS;

        // The lit part: for each step across the disc, from the limb on the Sun's side to the
        // terminator (an ellipse of half-width cos i), flattened along the axis.
        std::vector<Vector3> v;
        std::vector<Vector2> uv;
        std::vector<std::uint32_t> idx;
        auto flatten = [&](double e, double n, double& oe, double& on) {
            const double along = e * axE + n * axN, across = e * eqE + n * eqN;
            oe = across * eqE + along * d.polarRatio * axE;
            on = across * eqN + along * d.polarRatio * axN;
        };
        for (int k = 0; k <= kLimbSteps; ++k) {
            const double s = -1 + 2.0 * k / kLimbSteps, w = std::sqrt(std::max(0.0, 1 - s * s));
            for (double x : {w, -ci * w}) {
                const double e = x * sunE + s * perpE, n = x * sunN + s * perpN;
                double fe, fn;
                flatten(e, n, fe, fn);
                v.push_back(at(fe, fn));
                // The picture's up is the planet's north, its right the east limb as seen. Mercury
                // and Venus show no markings: their lit part takes the picture's centre, which
                // keeps a thin crescent as bright as the disc (the picture darkens to its rim).
                const double across = e * eqE + n * eqN, along = e * axE + n * axN;
                if (featureless)
                    uv.emplace_back(0.5f, 0.5f);
                else
                    uv.emplace_back(float(0.5 - 0.5 * across), float(0.5 + 0.5 * along));
            }
            if (k) {
                const auto b = std::uint32_t(2 * k);
                idx.insert(idx.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
            }
        }
        drawn.mesh->SetVertices(std::move(v));
        drawn.mesh->SetUVs(std::move(uv));
        drawn.mesh->SetIndices(std::move(idx), MeshTopology::Triangles);
        drawn.mesh->RecalculateBounds();
        if (shown->meshRenderer) {
            shown->meshRenderer->SetEnabled(false);
            hidden_.push_back(shown);
        }

        if (body == PlanetName::SATURN) {
            // The rings in the sky's plane: the major axis along the equator, the minor |sin B|
            // of it along the axis; the half on the Earth's side (south of the centre when the
            // Earth is north of the ring plane) is drawn before the globe.
            const double sb = std::sin(d.earthLatitude * kDeg);
            std::vector<Vector3> fv, bv;
            std::vector<Color32> fc, bc;
            std::vector<std::uint32_t> fi, bi;
            for (const RingBand& band : kRingBands) {
                const double r0 = band.inner / kSaturnKm, r1 = band.outer / kSaturnKm;
                for (int k = 0; k < 2 * kLimbSteps; ++k) {
                    const double t0 = 2 * 3.141592653589793 * k / (2 * kLimbSteps);
                    const double t1 = 2 * 3.141592653589793 * (k + 1) / (2 * kLimbSteps);
                    // Points on the ring at angle t: along the equator cos t, along the axis sin t · sin B.
                    const bool near = std::sin(0.5 * (t0 + t1)) * sb < 0;
                    auto& vv = near ? fv : bv;
                    auto& cc = near ? fc : bc;
                    auto& ii = near ? fi : bi;
                    const auto base = std::uint32_t(vv.size());
                    for (double t : {t0, t1})
                        for (double r : {r0, r1}) {
                            const double across = r * std::cos(t), along = r * std::sin(t) * sb;
                            vv.push_back(at(across * eqE + along * axE, across * eqN + along * axN));
                            cc.push_back(band.colour);
                        }
                    ii.insert(ii.end(), {base, base + 1, base + 2, base + 1, base + 3, base + 2});
                }
            }
            auto fill = [](Drawn& dr, std::vector<Vector3>& vv, std::vector<Color32>& cc, std::vector<std::uint32_t>& ii) {
                std::vector<Vector2> zero(vv.size(), Vector2(0.5f, 0.5f));
                dr.mesh->SetVertices(std::move(vv));
                dr.mesh->SetUVs(std::move(zero));
                dr.mesh->SetColors(std::move(cc));
                dr.mesh->SetIndices(std::move(ii), MeshTopology::Triangles);
                dr.mesh->RecalculateBounds();
            };
            fill(ringFront_, fv, fc, fi);
            fill(ringBack_, bv, bc, bi);
        }

        if (body == PlanetName::JUPITER) {
            const auto moons = planetdetail::GalileanMoons(moment.JdTT(), d);
            std::vector<Vector3> mv;
            std::vector<Vector2> ms;
            std::vector<Color32> mc;
            std::vector<std::uint32_t> mi;
            for (int m = 0; m < planetdetail::kGalileanMoonCount; ++m) {
                const planetdetail::MoonPlace& place = moons[std::size_t(m)];
                MoonState& state = moons_[std::size_t(m)];
                state.place = place;
                state.world = at(place.east / d.radiusArcsec, place.north / d.radiusArcsec);
                state.drawn = !place.behindDisc && !place.inShadow;
                if (moonObjects_[std::size_t(m)])
                    moonObjects_[std::size_t(m)]->transform()->SetPosition(state.drawn ? state.world : Vector3::zero);
                if (!state.drawn) continue;
                mi.push_back(std::uint32_t(mv.size()));
                mv.push_back(state.world);
                // A point of light beside the disc, about as wide as the catalogue's faintest stars.
                ms.emplace_back(0.6f, kMoonMagnitudes[m]);
                // In front of the disc a moon is hardly seen against it.
                mc.push_back(Color32(255, 244, 226, place.transit ? 90 : 255));
            }
            // The shadows that fall on the disc: small dark discs of the moons' size.
            std::vector<Vector3> sv;
            std::vector<Color32> sc;
            std::vector<std::uint32_t> si;
            for (const planetdetail::MoonPlace& place : moons) {
                if (!place.shadowOnDisc) continue;
                const double ce = place.shadowEast / d.radiusArcsec, cn = place.shadowNorth / d.radiusArcsec;
                const double r = std::max(place.radiusJupiter, 0.04);  // a few pixels at the least
                const auto centre = std::uint32_t(sv.size());
                sv.push_back(at(ce, cn));
                sc.push_back(Color32(0, 0, 0, 235));
                constexpr int kSteps = 16;
                for (int k = 0; k < kSteps; ++k) {
                    const double t = 2 * 3.141592653589793 * k / kSteps;
                    sv.push_back(at(ce + r * std::cos(t), cn + r * std::sin(t)));
                    sc.push_back(Color32(0, 0, 0, 235));
                    si.insert(si.end(), {centre, centre + 1 + std::uint32_t((k + 1) % kSteps), centre + 1 + std::uint32_t(k)});
                }
            }
            std::vector<Vector2> suv(sv.size(), Vector2(0.5f, 0.5f));
            moonShadows_.mesh->SetVertices(std::move(sv));
            moonShadows_.mesh->SetUVs(std::move(suv));
            moonShadows_.mesh->SetColors(std::move(sc));
            moonShadows_.mesh->SetIndices(std::move(si), MeshTopology::Triangles);
            moonShadows_.mesh->RecalculateBounds();
            moonPoints_.mesh->SetVertices(std::move(mv));
            moonPoints_.mesh->SetUVs(std::move(ms));
            moonPoints_.mesh->SetColors(std::move(mc));
            moonPoints_.mesh->SetIndices(std::move(mi), MeshTopology::Points);
            moonPoints_.mesh->RecalculateBounds();
        }
    }
}

}  // namespace skymap
