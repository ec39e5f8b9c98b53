// skymap render: starts the module headless with a simulated device at a place and moment, lets
// start-up finish, aims, and writes one frame as a PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "apps/skymap/command.h"
#include "apps/skymap/session.h"
#include "apps/skymap/uitools.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "hud/AutoPositionManager.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/core/math.h"
#include "view/InputManager.h"

#include "sky/ConstellationLine.h"
#include "sky/MeshGrid.h"

namespace skymap::app {
namespace {

constexpr const char* kUsage =
    "render [--lat D] [--lon D] [--time ISO8601] [--az D] [--alt D] [--fov D] [--width N] [--height N] "
    "[--observe] [--grid none|horizon|equatorial] [--figures on|off] [--search NAME] -o FILE.png";

struct RenderArgs {
    std::optional<double> lat, lon, az, alt, fov;
    std::optional<std::string> time, grid, search;
    int width = 1280, height = 720;
    bool observe = false;
    bool figures = true;  // constellations are on after the display's set-up
    std::string out;
};

int Usage(const char* why) {
    std::fprintf(stderr, "skymap render: %s\nusage: skymap %s\n", why, kUsage);
    return kExitUsage;
}

bool Number(const char* s, double lo, double hi, double& out) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (*s == '\0' || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Returns 0 when the arguments are good, else the exit code.
int Parse(int argc, char** argv, RenderArgs& a) {
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](double lo, double hi, std::optional<double>& out) {
            const char* v = value();
            double d;
            if (!v || !Number(v, lo, hi, d)) return false;
            out = d;
            return true;
        };
        if (k == "--lat") { if (!number(-90, 90, a.lat)) return Usage("--lat needs degrees in -90..90"); }
        else if (k == "--lon") { if (!number(-180, 180, a.lon)) return Usage("--lon needs degrees in -180..180"); }
        else if (k == "--az") { if (!number(-360, 360, a.az)) return Usage("--az needs degrees"); }
        else if (k == "--alt") { if (!number(-90, 90, a.alt)) return Usage("--alt needs degrees in -90..90"); }
        else if (k == "--fov") { if (!number(0.001, 180, a.fov)) return Usage("--fov needs degrees"); }
        else if (k == "--width" || k == "--height") {
            std::optional<double> n;
            if (!number(16, 8192, n) || *n != std::floor(*n)) return Usage("--width/--height need pixels in 16..8192");
            (k == "--width" ? a.width : a.height) = int(*n);
        } else if (k == "--time") {
            const char* v = value();
            if (!v) return Usage("--time needs an ISO 8601 time");
            a.time = v;
        } else if (k == "--grid") {
            const char* v = value();
            if (!v || !(std::strcmp(v, "none") == 0 || std::strcmp(v, "horizon") == 0 || std::strcmp(v, "equatorial") == 0))
                return Usage("--grid needs none, horizon or equatorial");
            a.grid = v;
        } else if (k == "--figures") {
            const char* v = value();
            if (!v || !(std::strcmp(v, "on") == 0 || std::strcmp(v, "off") == 0)) return Usage("--figures needs on or off");
            a.figures = std::strcmp(v, "on") == 0;
        } else if (k == "--search") {
            const char* v = value();
            if (!v) return Usage("--search needs a name");
            a.search = v;
        } else if (k == "--observe") {
            a.observe = true;
        } else if (k == "-o" || k == "--output") {
            const char* v = value();
            if (!v) return Usage("-o needs a file");
            a.out = v;
        } else {
            return Usage(("unknown option " + k).c_str());
        }
    }
    if (a.out.empty()) return Usage("-o FILE.png is required");
    return 0;
}

int RunRender(int argc, char** argv) {
    RenderArgs a;
    if (int rc = Parse(argc, argv, a)) return rc;

    RecordingHost host;  // the host's calls are not part of a picture
    ModuleOptions options;
    const char* assets = std::getenv("SKYMAP_ASSETS");
    options.assetsDir = assets && *assets ? assets : SKYMAP_DEFAULT_ASSETS;
    options.generatedAssetsDir = SKYMAP_DEFAULT_GENERATED_ASSETS;
    Session session(&host, options);
    session.SetScreen(a.width, a.height);
    // The picture is aimed by hand, not by the device's attitude.
    session.SetGyro(false);
    try {
        if (a.time) session.SetTime(*a.time);
    } catch (const std::exception& e) {
        return Usage(e.what());
    }
    if (a.lat || a.lon) session.SetLocation(a.lat.value_or(39.9), a.lon.value_or(116.3));

    // Start-up: wait until the module says it is ready (a bound keeps a broken start from hanging).
    const int kStartFrames = 300;
    int frames = 0;
    while (!Global::LoadReady && frames < kStartFrames && !session.Quitting()) {
        session.Frames(1);
        ++frames;
    }
    if (!Global::LoadReady) std::fprintf(stderr, "skymap render: start-up did not finish in %d frames\n", kStartFrames);
    // A few frames more: the host's telescope record settles.
    session.Frames(10);
    if (a.lat || a.lon) {
        // The place arrives as the device's location fix, which the module applies a second
        // after the location service runs; the sky moves to it at the next sky-time tick.
        while (!AutoPositionManager::singleton().DataState && frames < kStartFrames && !session.Quitting()) {
            session.Frames(1);
            ++frames;
        }
        if (!AutoPositionManager::singleton().DataState)
            std::fprintf(stderr, "skymap render: the location fix was not applied in %d frames\n", kStartFrames);
        while (Time::frameCount % 30 != 0 && !session.Quitting()) session.Frames(1);
        session.Frames(1);
    }

    if (a.observe) {
        session.Host("getFocus", "{\"eyepieceList\":[10],\"selectedEyepiece\":10,\"selectedObjective\":70,"
                                 "\"selectedFocalDistance\":700,\"isObserve\":1}");
        session.Frames(5);
    }
    if (a.grid) {
        MeshGrid::singleton().SetStatus(*a.grid == "horizon" ? GridStatus::HorizonCoordinate
                                        : *a.grid == "equatorial" ? GridStatus::EquatorialCoordinate : GridStatus::Hide);
    }
    if (a.az || a.alt) {
        // Altitude a and azimuth z lie at (cos a sin z, sin a, cos a cos z): +Y zenith, +Z north, +X east.
        float alt = float(a.alt.value_or(0)) * Mathf::Deg2Rad, az = float(a.az.value_or(0)) * Mathf::Deg2Rad;
        Vector3 dir(std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az));
        InputManager::singleton().SetLookAt(dir * Global::SphereRadius, true);
    }
    if (a.fov) InputManager::singleton().SetView(float(*a.fov));
    // A still picture shows every figure drawn out, as the labels leave them once in view, with
    // lines that keep about their on-screen width at narrow fields.
    const float view = InputManager::singleton().GetView();
    ConstellationLine::singleton().DrawAllFigures(a.figures, Mathf::Clamp(view / 40.0f, 0.05f, 1.5f));
    if (a.search) {
        // The search itself belongs to the display; until it fills its slot the name goes nowhere.
        TextSlotFn search = ExchangeTextSlot(TextSlot::SerchByName, nullptr);
        ExchangeTextSlot(TextSlot::SerchByName, search);
        if (!search) std::fprintf(stderr, "skymap render: --search has no effect yet (object search is not built)\n");
        session.Host("serchByName", *a.search);
    }
    session.Frames(a.search || a.observe ? 45 : 3);

    std::string why;
    if (!SaveScreenshot(a.out, &why)) {
        std::fprintf(stderr, "skymap render: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

SKYMAP_COMMAND("render", RunRender, kUsage);

}  // namespace skymap::app
