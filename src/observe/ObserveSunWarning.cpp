// The Sun warning of the observe screen. A telescope pointed at the Sun blinds its user, so the
// warning stands on the screen whenever the Sun is in the view or less than 10° outside it, and
// whenever "观测" is offered on the Sun or the Sun is observed (the button never comes without
// it). It pulses between yellow and blue like the sky map's own Sun warning.
#include <algorithm>
#include <cmath>

#include "core/Global.h"
#include "hud/AccuracyScore.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "sky/SunSystemManager.h"

namespace skymap {

namespace {

// The sky point a pixel shows: where the ray from the camera through it leaves the sky sphere,
// which is centred on the observer (the world's origin).
Vector3 SkyUnder(const Camera& camera, float x, float y) {
    const Ray ray = camera.ScreenPointToRay(Vector3(x, y, 0));
    const Vector3 d = ray.direction.normalized();
    const float r = Global::SphereRadius;
    const float b = Vector3::Dot(ray.origin, d), c = ray.origin.sqrMagnitude() - r * r;
    return ray.origin + d * (-b + std::sqrt(std::max(b * b - c, 0.0f)));
}

// The Sun of the bodies drawn now (the new set in observe mode), else the sky map's.
Transform* ShownSun() {
    if (!SunSystemManager::Exists()) return nullptr;
    SunSystemManager& bodies = SunSystemManager::singleton();
    if (Global::IsNewSolarSystemActive()) {
        auto it = bodies.newPlanetMap.find(PlanetName::SUN);
        if (it != bodies.newPlanetMap.end() && it->second)
            if (Transform* t = it->second->transform()) return t;
    }
    return bodies.Sun;
}

}  // namespace

std::optional<float> DlgSimulation::SunDegreesOutsideView() {
    Camera* camera = Global::GetCamera();
    Transform* sun = ShownSun();
    if (!camera || !sun) return std::nullopt;
    const float w = float(camera->pixelWidth()), h = float(camera->pixelHeight());
    if (w <= 0 || h <= 0) return std::nullopt;
    // Seen from the observer: the Sun's distance from the view's centre, less the farthest the
    // view reaches from it (a corner), so 0 or less means on screen or about.
    const Vector3 centre = SkyUnder(*camera, w * 0.5f, h * 0.5f);
    float reach = 0;
    for (const Vector2 corner : {Vector2(0, 0), Vector2(w, 0), Vector2(0, h), Vector2(w, h)})
        reach = std::max(reach, Vector3::Angle(centre, SkyUnder(*camera, corner.x, corner.y)));
    return Vector3::Angle(centre, sun->position()) - reach;
}

bool DlgSimulation::ShouldShowSunWarning() const {
    if (!IsVisible() || !Global::IsNewSolarSystemActive()) return false;
    if ((m_hasObserveTarget || m_isObserving) && m_observeTargetPlanet == PlanetName::SUN) return true;
    const std::optional<float> outside = SunDegreesOutsideView();
    return outside && *outside <= AccuracyScore::SunWarningDegrees;
}

void DlgSimulation::UpdateSunWarning() {
    if (!m_SunWarning) return;
    const bool show = ShouldShowSunWarning();
    m_SunWarning->gameObject()->SetActive(show);
    if (show && m_SunWarning_Text)
        m_SunWarning_Text->color = AccuracyScore::HintLines(0, 0, Time::realtimeSinceStartup).sunColor;
}

}  // namespace skymap
