#include "apps/skymap/aim.h"

#include <cmath>

#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/math.h"
#include "platform/render/render_components.h"
#include "view/InputManager.h"

namespace skymap::app {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
}  // namespace

double SpanFromFov(double fovDeg, double distance, double radius) {
    // The top edge's ray leaves the camera at half the field from the axis; where it meets the
    // sphere, the angle seen from the centre is half the span.
    const double a = fovDeg / 2 * kRad;
    const double t = distance * std::cos(a) + std::sqrt(radius * radius - distance * distance * std::sin(a) * std::sin(a));
    const double x = t * std::sin(a), y = t * std::cos(a) - distance;
    return 2 * std::atan2(x, y) / kRad;
}

double FovFromSpan(double spanDeg, double distance, double radius) {
    const double th = spanDeg / 2 * kRad;
    return 2 * std::atan2(radius * std::sin(th), distance + radius * std::cos(th)) / kRad;
}

double SpanFromModuleFov(double fovDeg) {
    return SpanFromFov(fovDeg, Global::CameraDistance, Global::SphereRadius);
}

double ModuleFovFromSpan(double spanDeg) {
    return FovFromSpan(spanDeg, Global::CameraDistance, Global::SphereRadius);
}

void DeclareAim(Options& o, AimArgs& a) {
    // The extremes are the module's own limits of the camera field; a span is refused outside the
    // same limits rather than clamped.
    const double fovMin = InputManager::viewMin, fovMax = InputManager::viewMax;
    const double spanMin = std::ceil(SpanFromModuleFov(fovMin) * 1e4) / 1e4;
    const double spanMax = std::floor(SpanFromModuleFov(fovMax) * 10) / 10;
    o.Real("--lat", "D", -90, 90, a.lat, "latitude of the place, degrees north (default 39.9, Beijing)")
        .Real("--lon", "D", -180, 180, a.lon, "longitude of the place, degrees east (default 116.3)")
        .Time("--time", true, a.time, "the moment, with its zone, e.g. 2026-08-12T22:00:00+08:00 (default: now)")
        .Real("--az", "D", -360, 360, a.az, "azimuth of the view's centre, degrees from north through east")
        .Real("--alt", "D", -90, 90, a.alt, "altitude of the view's centre, degrees")
        .Real("--fov", "D", fovMin, fovMax, a.fov, "the module's camera field of view, degrees (shows about 2×D of sky)")
        .Real("--span", "D", spanMin, spanMax, a.span, "the sky seen from top to bottom, degrees (instead of --fov)");
    DeclareSkyModel(o, a.sky);
}

void DeclareSkyModel(Options& o, SkyModelArgs& a) {
    o.Choice("--model", {"precise", "classic"}, a.model,
             "the astronomical model: apparent places of date (precise) or the classic routines\n"
             "(default: SKYMAP_MODEL, else precise)")
        .Choice("--refraction", {"on", "off"}, a.refraction,
                "atmospheric refraction in the drawn sky with the precise model (default on)");
}

void ApplySkyModel(const SkyModelArgs& a, ModuleOptions& options) {
    if (a.model) options.model = *a.model;
    if (a.refraction) options.refraction = *a.refraction == "on" ? 1 : 0;
}

int CheckAim(const Options& o, const AimArgs& a) {
    if (a.fov && a.span) return o.Fail("--fov and --span both set the field: give one of them");
    return 0;
}

void ApplyAim(const AimArgs& a) {
    if (a.az || a.alt) {
        // Altitude a and azimuth z lie at (cos a sin z, sin a, cos a cos z): +Y zenith, +Z north, +X east.
        const float alt = float(a.alt.value_or(0)) * Mathf::Deg2Rad, az = float(a.az.value_or(0)) * Mathf::Deg2Rad;
        const Vector3 dir(std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az));
        InputManager::singleton().SetLookAt(dir * Global::SphereRadius, true);
    }
    if (a.span) {
        InputManager::singleton().SetView(float(ModuleFovFromSpan(*a.span)));
    } else if (a.fov) {
        InputManager::singleton().SetView(float(*a.fov));
    }
}

double DrawnSpan() {
    Camera* camera = Global::GetCamera();
    if (!camera) return SpanFromModuleFov(InputManager::singleton().GetView());
    // The sphere is centred on the world's origin; the camera may have moved towards it (digital zoom).
    const Vector3 p = camera->transform()->position();
    const double distance = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    return SpanFromFov(camera->fieldOfView, distance, Global::SphereRadius);
}

}  // namespace skymap::app
