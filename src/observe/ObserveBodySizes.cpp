// Body sizes in the observe view. The new-set bodies are drawn enlarged so they show as discs in
// the 30° view; below 30° they keep that on-screen size until they reach their true angular
// diameter, and then stay true, so a narrow telescope field shows Jupiter or the Moon as large as
// the eyepiece would.
#include <algorithm>
#include <cmath>

#include "observe/DlgSimulation.h"
#include "sky/SunSystemManager.h"
#include "view/InputManager.h"

namespace skymap {

namespace {

constexpr double kKmPerAu = 149597870.7;

// Mean equatorial radii (km).
double RadiusKm(PlanetName p) {
    switch (p) {
        case PlanetName::SUN: return 696000;
        case PlanetName::MERCURY: return 2439.7;
        case PlanetName::VENUS: return 6051.8;
        case PlanetName::MARS: return 3389.5;
        case PlanetName::JUPITER: return 71492;
        case PlanetName::SATURN: return 60268;
        case PlanetName::URANUS: return 25559;
        case PlanetName::NEPTUNE: return 24764;
        case PlanetName::PLUTO: return 1188.3;
        case PlanetName::MOON: return 1737.4;
    }
    return 0;
}

}  // namespace

double DlgSimulation::TrueAngularDiameterDeg(PlanetName planet, double distanceAu) {
    if (!(distanceAu > 0)) return 0;
    return 2 * std::atan(RadiusKm(planet) / (distanceAu * kKmPerAu)) * 57.29577951308232;
}

float DlgSimulation::ObserveBodyDiameter(float templateDiameter, double trueDiameterDeg, float fov) {
    // The sky stands at the view depth from the camera; a diameter d there spans d / depth radians.
    const double trueUnits = InputManager::EffectiveViewDistance() * trueDiameterDeg / 57.29577951308232;
    const double wide = double(templateDiameter) * std::min(1.0, double(fov) / ObserveCancelRestoreFov);
    return float(std::max(trueUnits, wide));
}

void DlgSimulation::UpdateObserveBodySizes() {
    if (!SunSystemManager::Exists()) return;
    const float fov = GetClampedCameraFov();
    for (PlanetObject* p : SunSystemManager::singleton().newPlanets) {
        Transform* t = p ? p->transform() : nullptr;
        if (!t) continue;
        // The template's own size, taken the first time the body is seen.
        auto it = m_bodyTemplateDiameter.try_emplace(p->name, t->localScale.x).first;
        if (it->second <= 0) continue;
        const float d = ObserveBodyDiameter(it->second, TrueAngularDiameterDeg(p->name, p->data.distance), fov);
        t->localScale = Vector3(d, d, d);
    }
}

}  // namespace skymap
