// skymap render: starts the module headless with a simulated device at a place and moment, lets
// start-up finish, aims, and writes one frame as a PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/skymap/aim.h"
#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "apps/skymap/session.h"
#include "apps/skymap/uitools.h"
#include "core/Global.h"
#include "core/SearchOutcome.h"
#include "core/StartupFailure.h"
#include "data/DataManager.h"
#include "platform/core/clock.h"
#include "core/Slots.h"
#include "hud/AutoPositionManager.h"
#include "hud/DlgMenu_landscape.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/core/math.h"
#include "view/InputManager.h"

#include "sky/ConstellationLine.h"
#include "labels/DlgStarTips.h"
#include "labels/LookAtManager.h"
#include "sky/DeepStarField.h"
#include "sky/MeshGrid.h"

namespace skymap::app {
namespace {

struct RenderArgs {
    AimArgs aim;
    std::optional<long> width, height;
    std::optional<std::string> grid, figures, search, out;
    bool observe = false;
    // Labels: the in-view tracker's choice, a chart of everything in view, or none.
    std::optional<std::string> labels;
    std::optional<std::string> stars;
};

// The options, one block per feature: add new ones in a block of their own.
void Declare(Options& o, RenderArgs& a) {
    DeclareAim(o, a.aim);
    o.Whole("--width", "N", 16, kMaxScreenSide, a.width, "picture width in pixels (default 1280)")
        .Whole("--height", "N", 16, kMaxScreenSide, a.height, "picture height in pixels (default 720)");
    o.Flag("--observe", a.observe, "the host's telescope record in observe mode (the New generation of the sky)");
    o.Choice("--grid", {"none", "horizon", "equatorial"}, a.grid, "coordinate grid (default none)")
        .Choice("--figures", {"on", "off", "all"}, a.figures,
                "constellation figures: on (default) as the module draws them, all, or off");
    o.Text("--search", "NAME", a.search, "aim at the object of that name (its own, or another whole name: Sirius, \"M 42\", tianlangxing); exit 3 when none has it");
    o.Choice("--labels", {"tracker", "all", "none"}, a.labels,
             "names on the sky: as the running module chooses them (default; their figures drawn in), every\n"
             "constellation and every named star brighter than magnitude 2.5 in view (a chart), or none");
    o.Choice("--stars", {"classic", "deep"}, a.stars,
             "the star field: the catalogue's stars alone (classic), or with the deep stars to magnitude 10.5\n"
             "beneath them as the field narrows (default deep)");
    o.Text("--output", "FILE.png", a.out, "the PNG to write").Alias("-o", "--output").Required();
    o.Note(
        "Without --time the picture shows the present moment of this machine's clock, in its zone.\n"
        "Prints the moment, place and sky span it drew on stdout.\n"
        "exit status: 0 written; 1 the module could not start (catalogue) or the file could not be\n"
        "written; 3 --search found nothing; 64 bad arguments.");
}

std::string Place(double lat, double lon) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g° %s %.4g° %s", std::fabs(lat), lat < 0 ? "S" : "N", std::fabs(lon),
                  lon < 0 ? "W" : "E");
    return buf;
}

// Why the catalogue the module tried to load is unusable, for the exit message.
std::string CatalogueProblem() {
    const std::string path = Game::DataManager::CatalogPath();
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st)) return path + ": no such file";
    if (!std::filesystem::is_regular_file(st)) return path + ": not a regular file";
    return path + ": it cannot be read or decoded (skymap bundle info " + path + " says why)";
}

int RunRender(int argc, char** argv) {
    RenderArgs a;
    Options o("render", "Starts the module headless with a simulated phone at a place and moment, aims it and\n"
                        "writes one frame as a PNG.");
    Declare(o, a);
    if (auto rc = o.Parse(argc, argv)) return *rc;
    if (int rc = CheckAim(o, a.aim)) return rc;
    if (!HasPngName(*a.out)) return o.Fail("-o " + *a.out + ": the picture is written as PNG, so its name must end in .png");

    RecordingHost host;  // the host's calls are not part of a picture
    ModuleOptions options;
    // The simulated phone's clock starts at the moment asked for, else at this machine's present moment.
    DateTime utc;
    TimeSpan offset;
    if (a.aim.time) {
        utc = a.aim.time->utc;
        offset = a.aim.time->offset;
    } else {
        SystemClock system;
        utc = system.UtcNow();
        offset = system.UtcOffsetAt(utc);
    }
    DeepStarField::Enabled = a.stars.value_or("deep") == "deep";
    ApplySkyModel(a.aim.sky, options);
    options.startUtc = utc;
    options.zoneOffsetMinutes = int(offset.ticks / TimeSpan::TicksPerMinute);
    const int width = int(a.width.value_or(1280)), height = int(a.height.value_or(720));
    options.screenWidth = width;
    options.screenHeight = height;
    Session session(&host, options);
    session.SetScreen(width, height);
    // The picture is aimed by hand, not by the device's attitude.
    session.SetGyro(false);
    if (SimulatedClock* clock = session.module().Clock()) clock->Set(utc, offset);
    // The default place too is the phone's fix: the display's line of moment and place shows it.
    const bool placed = a.aim.lat || a.aim.lon;
    const double lat = a.aim.lat.value_or(39.9), lon = a.aim.lon.value_or(116.3);
    session.SetLocation(lat, lon);

    // Start-up: wait until the module says it is ready (a bound keeps a broken start from hanging).
    const int kStartFrames = 300;
    int frames = 0;
    while (!Global::LoadReady && frames < kStartFrames && !session.Quitting() && !StartupFailure::Shown()) {
        session.Frames(1);
        ++frames;
    }
    if (StartupFailure::Shown()) {
        std::fprintf(stderr, "skymap render: the star catalogue could not be loaded: %s\n", CatalogueProblem().c_str());
        return kExitFailure;
    }
    if (!Global::LoadReady) {
        std::fprintf(stderr, "skymap render: start-up did not finish in %d frames\n", kStartFrames);
        return kExitFailure;
    }
    // A few frames more: the host's telescope record settles.
    session.Frames(10);
    // The place arrives as the device's location fix, which the module applies a second
    // after the location service runs; the sky moves to it at the next sky-time tick.
    while (!AutoPositionManager::singleton().DataState && frames < kStartFrames && !session.Quitting()) {
        session.Frames(1);
        ++frames;
    }
    if (!AutoPositionManager::singleton().DataState) {
        std::fprintf(stderr, "skymap render: the location fix was not applied in %d frames\n", kStartFrames);
        return kExitFailure;
    }
    while (Time::frameCount % 30 != 0 && !session.Quitting()) session.Frames(1);
    session.Frames(1);

    // A still picture is not a first start: the first-use guide is put away.
    if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().OnClickGuide2();
    if (a.observe) {
        session.Host("getFocus", "{\"eyepieceList\":[10],\"selectedEyepiece\":10,\"selectedObjective\":70,"
                                 "\"selectedFocalDistance\":700,\"isObserve\":1}");
        session.Frames(5);
    }
    // Without --grid the picture has none, whatever a first start or a stored choice of the
    // display's side menu would show.
    const std::string grid = a.grid.value_or("none");
    MeshGrid::singleton().SetStatus(grid == "horizon"      ? GridStatus::HorizonCoordinate
                                    : grid == "equatorial" ? GridStatus::EquatorialCoordinate
                                                           : GridStatus::Hide);
    ApplyAim(a.aim);
    // The phone is held the way the picture looks, so its compass (the observe screen's heading
    // tape) reads the aim's azimuth; without a gyroscope the attitude does not move the view.
    if (a.aim.az || a.aim.alt) session.SetAttitude(a.aim.az.value_or(0), a.aim.alt.value_or(0), 0);
    // A still picture shows every figure drawn out, as the labels leave them once in view, with
    // lines that keep about their on-screen width at narrow fields.
    const float view = InputManager::singleton().GetView();
    const float figureWidth = Mathf::Clamp(view / 40.0f, 0.05f, 1.5f);
    // Labels: the tracker's pass runs before the picture, so the figures it draws in are those
    // of its constellations; a chart or a picture without names shows every figure.
    const std::string labels = a.labels.value_or("tracker");
    const std::string figures = a.figures.value_or("on");
    const bool figuresOn = figures != "off";
    ConstellationLine::singleton().DrawAllFigures(figures == "all" || (figuresOn && labels != "tracker"), figureWidth);
    if (labels == "none") DlgStarTips::singleton().SetVisible(false);
    // A search turns the view to its target first: a chart is labelled where the view ends, not
    // where it started.
    if (a.search) {
        SearchOutcome::Reset();
        session.Host("serchByName", *a.search);
        session.Frames(45);
        const auto& answer = SearchOutcome::last();
        if (!answer) {
            std::fprintf(stderr, "skymap render: --search %s: the display did not answer (it was not on screen)\n",
                         a.search->c_str());
            return kExitNotFound;
        }
        if (!answer->found) {
            std::fprintf(stderr, "skymap render: --search: no object is named \"%s\"\n", a.search->c_str());
            return kExitNotFound;
        }
    }
    if (labels == "all") {
        session.Frames(2);  // the view settles where it was aimed
        LookAtManager::singleton().LabelEverythingInView(2.5f);
    }
    // The star labels come a frame after the tracker's pass, the figures draw in over 0.5 s.
    if (!a.search) session.Frames(a.observe ? 45 : labels == "none" ? 3 : 20);
    else if (labels == "all") session.Frames(20);
    if (!figuresOn) ConstellationLine::singleton().DrawAllFigures(false, figureWidth);

    // ---- observe: the found target is observed as the user would, by pressing "观测" ----
    if (a.observe && a.search && DlgSimulation::Exists()) {
        DlgSimulation& sim = DlgSimulation::singleton();
        if (sim.IsVisible() && sim.m_hasObserveTarget && !sim.HasActiveObserveState()) {
            sim.OnClickObserveButton();
            for (int i = 0; i < 600 && sim.m_observeTransitionRunning && !session.Quitting(); ++i) session.Frames(1);
            session.Frames(3);
        }
    }

    // A still picture holds every deep tile its view needs, not only those read so far.
    if (DeepStarField::Exists()) {
        DeepStarField::singleton().LoadEverythingInView();
        session.Frames(1);
    }
    std::string why;
    if (!SaveScreenshot(*a.out, &why)) {
        std::fprintf(stderr, "skymap render: %s\n", why.c_str());
        return kExitFailure;
    }
    std::printf("skymap render: wrote %s: %s at %s%s, span %.3g° of sky top to bottom (camera field %.3g°)\n",
                a.out->c_str(), FormatMoment(utc, offset).c_str(), Place(lat, lon).c_str(),
                placed ? "" : " (the default place, Beijing)", DrawnSpan(), double(InputManager::singleton().GetView()));
    return 0;
}

}  // namespace

SKYMAP_COMMAND("render", RunRender, "the sky for a place and moment, rendered headless to a PNG");

}  // namespace skymap::app
