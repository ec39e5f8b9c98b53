// Where and when the sky is seen, and where the camera points: the options `render` and `desktop`
// share (--lat --lon --time --az --alt --fov --span), and the field-of-view geometry behind --span.
//
// The module's field of view is its camera's, and the camera stands 700 behind the centre of the
// 777 sphere the sky is drawn on, so a camera field of F degrees shows about 2F degrees of sky.
// --span asks for the sky itself: D degrees from the picture's top edge to its bottom edge.
#pragma once

#include <optional>
#include <string>

#include "apps/skymap/options.h"

namespace skymap {
struct ModuleOptions;
}

namespace skymap::app {

// The astronomical model and the drawn sky's refraction: --model and --refraction, which every
// command that starts the module takes (render, desktop, run).
struct SkyModelArgs {
    std::optional<std::string> model, refraction;
};
void DeclareSkyModel(Options& o, SkyModelArgs& a);
// Writes the choices into the module's options (unset ones leave the settings to decide).
void ApplySkyModel(const SkyModelArgs& a, ModuleOptions& options);

struct AimArgs {
    std::optional<double> lat, lon;
    std::optional<Moment> time;
    std::optional<double> az, alt, fov, span;
    SkyModelArgs sky;
};

// Declares the shared options on `o`, writing into `a`.
void DeclareAim(Options& o, AimArgs& a);
// Cross-option checks after parsing (--fov and --span together); 0 or the exit status.
int CheckAim(const Options& o, const AimArgs& a);

// Sky span (degrees, top to bottom) seen by a camera `distance` behind the centre of a sphere of
// `radius` with a vertical field of `fov` degrees, and back. distance < radius.
double SpanFromFov(double fovDeg, double distance, double radius);
double FovFromSpan(double spanDeg, double distance, double radius);
// The same with the module's own geometry (camera 700 behind the centre of the 777 sphere).
double SpanFromModuleFov(double fovDeg);
double ModuleFovFromSpan(double spanDeg);

// Turns the view to --az/--alt and sets the field from --fov or --span (nothing when neither is
// given). Call once the module's start-up has finished.
void ApplyAim(const AimArgs& a);
// The sky span of the picture as the camera stands now (its field and its distance from the centre).
double DrawnSpan();

}  // namespace skymap::app
