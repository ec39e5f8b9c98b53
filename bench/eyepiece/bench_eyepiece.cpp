// The eyepiece view through the whole module at 1280×720 headless: a winter evening in Beijing
// (2026-01-15 14:00 UTC) on the Pleiades, 2° of sky from top to bottom.
//
// BM_DeepFieldPass: the deep field's pass of a frame over the tiles in view (all read).
// BM_DeepViewRead: every tile of the view read at once (the worst a jump of the view asks).
// BM_PanFrame/deep:N: one module frame and its drawing while the view pans across the sky at a
// field a second, with the deep stars (1) or the catalogue's alone (0); `worst_ms` is the slowest
// frame of the run, `tiles_read` how many tiles the run read on the way.
// BM_StillFrame/deep:N: the same frame standing still on the Pleiades.
// BM_JupiterFrame: a frame at 6000× on Jupiter (true disc, moons); BM_PlanetDisc: one disc worked out.
// Run with LP_NUM_THREADS=1 to see the cost on one rasteriser thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "../support/bench_world.h"
#include "astro/Cele.h"
#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/services/device.h"
#include "astro/PlanetDetail.h"
#include "sky/DeepStarField.h"
#include "sky/EyepieceBodies.h"
#include "sky/PlanetObject.h"
#include "sky/SunSystemManager.h"
#include "sky/StarManager.h"
#include "view/InputManager.h"

namespace skymap {
namespace {

constexpr double kPleiadesRa = 3.7914, kPleiadesDec = 24.105;
constexpr float kField = 1.05f;  // the camera field that shows 2° of sky top to bottom

struct World : bench::HeadlessDrawer {
    std::unique_ptr<Module> module;
    std::string error;

    World() {
        Log::SetSink([](LogLevel, std::string_view) {});
        ModuleOptions o = bench::WinterEvening();
        o.screenWidth = 1280;
        o.screenHeight = 720;
        module = std::make_unique<Module>(o);
        module->Device().SetLocationFix(39.9f, 116.4f);
        if (!bench::RunUntilReady(*module)) {
            error = "the module did not start";
            return;
        }
        for (int i = 0; i < 900; ++i) module->Frame();  // the fix, the tick, the timed panels
        if (!DeepStarField::singleton().HasFile()) {
            error = "no deep star file (built without stellarium-data)";
            return;
        }
        Aim(kPleiadesRa, kPleiadesDec);
        InputManager::singleton().SetView(kField);
        for (int i = 0; i < 120; ++i) module->Frame();
        Open(error);
    }

    // Looks at a catalogue direction as the star field stands now.
    static void Aim(double ra, double dec) {
        const Vector3 local = _Cele::PlacedPosition(ra, dec);
        const Quaternion sky = StarManager::singleton().StarsParentsTrans->rotation();
        InputManager::singleton().SetLookAt(sky * local, true);
    }
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void BM_DeepFieldPass(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    DeepStarField& deep = DeepStarField::singleton();
    World::Aim(kPleiadesRa, kPleiadesDec);
    w.module->Frame();
    deep.LoadEverythingInView();
    for (auto _ : state) deep.Update();
    state.counters["tiles_shown"] = deep.ShownTiles();
    state.counters["stars_shown"] = deep.ShownStars();
}
BENCHMARK(BM_DeepFieldPass)->Unit(benchmark::kMicrosecond);

void BM_DeepViewRead(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    DeepStarField& deep = DeepStarField::singleton();
    World::Aim(kPleiadesRa, kPleiadesDec);
    w.module->Frame();
    for (auto _ : state) {
        deep.Clear();
        deep.LoadEverythingInView();
    }
    state.counters["tiles"] = deep.LoadedTiles();
}
BENCHMARK(BM_DeepViewRead)->Unit(benchmark::kMillisecond);

void BM_PanFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    DeepStarField::Enabled = state.range(0) != 0;
    DeepStarField& deep = DeepStarField::singleton();
    deep.Clear();
    double ra = kPleiadesRa, worst = 0;
    int read = 0;
    // A second standing still first, so the run starts from a drawn, settled view.
    World::Aim(ra, kPleiadesDec);
    for (int i = 0; i < 30; ++i) {
        w.module->Frame();
        w.Draw();
    }
    for (auto _ : state) {
        // A field (2°) a second at 30 frames a second, eastwards along the ecliptic's stars.
        ra += 2.0 / 30.0 / 15.0 / std::cos(kPleiadesDec * 0.0174533);
        World::Aim(ra, kPleiadesDec);
        const int before = deep.LoadedTiles();
        const auto t0 = std::chrono::steady_clock::now();
        w.module->Frame();
        w.Draw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
        read += std::max(0, deep.LoadedTiles() - before);
    }
    state.counters["worst_ms"] = worst;
    state.counters["tiles_read"] = read;
    DeepStarField::Enabled = true;
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond)->ArgName("deep")->Arg(0)->Arg(1)->Iterations(600);

void BM_StillFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    DeepStarField::Enabled = state.range(0) != 0;
    World::Aim(kPleiadesRa, kPleiadesDec);
    for (int i = 0; i < 60; ++i) w.module->Frame();
    for (auto _ : state) {
        w.module->Frame();
        w.Draw();
    }
    state.counters["deep_stars"] = DeepStarField::singleton().ShownStars();
    DeepStarField::Enabled = true;
}
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond)->ArgName("deep")->Arg(0)->Arg(1)->MinTime(1.0);

// Jupiter at 6000× (a 0.03° field): its true disc and four moons, worked out and drawn each frame.
void BM_JupiterFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    PlanetObject* jupiter = nullptr;
    for (PlanetObject* p : SunSystemManager::singleton().planets)
        if (p && p->name == PlanetName::JUPITER) jupiter = p;
    if (!jupiter || !jupiter->transform()) return state.SkipWithError("no Jupiter");
    InputManager::singleton().SetLookAt(jupiter->transform()->position(), true);
    InputManager::singleton().SetView(0.03f);
    for (int i = 0; i < 120; ++i) w.module->Frame();
    for (auto _ : state) {
        w.module->Frame();
        w.Draw();
    }
    state.counters["eyepiece"] = EyepieceBodies::singleton().Active();
    InputManager::singleton().SetView(kField);
    for (int i = 0; i < 120; ++i) w.module->Frame();
}
BENCHMARK(BM_JupiterFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One planet's disc worked out (the precise place, its pole and phase): what the eyepiece view
// spends once a minute of sky time per planet.
void BM_PlanetDisc(benchmark::State& state) {
    const truesky::Moment m = truesky::MomentFromUtc(DateTime(2026, 1, 15, 14, 0, 0, 0, DateTimeKind::Utc));
    for (auto _ : state) benchmark::DoNotOptimize(planetdetail::DiscOf(PlanetName::JUPITER, m));
}
BENCHMARK(BM_PlanetDisc)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
