// A frame of the full sky through the whole module: the committed catalogue, a winter evening in
// Beijing (2026-01-15 14:00 UTC), looking at azimuth 157.83°, altitude 30.43° through a 60° field
// with the horizontal grid on, at 1280×720 headless. Each iteration is one module frame
// (managers, labels, time tick when due) and its drawing, finished on the GPU.
//
// BM_ModuleFrame/hide:N draws the frame with one layer switched off (0: nothing hidden), so a
// layer's cost is the difference to the full frame. BM_FrameLogic is the module's own work
// without drawing, BM_DrawSubmit the renderer's work on the main thread (the GPU's part left out).
// Run with LP_NUM_THREADS=1 to see the cost on one rasteriser thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../support/bench_world.h"
#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/services/device.h"
#include "platform/core/scene.h"
#include "platform/ui/resources.h"
#include "sky/Galaxy.h"
#include "sky/MeshGrid.h"
#include "view/InputManager.h"

namespace skymap {
namespace {

struct Layer {
    const char* name;
    std::vector<const char*> paths;  // scene objects switched off to hide it
};

const Layer kLayers[] = {
    {"none", {}},
    {"stars", {"Stars/Combined Mesh Legacy Unique", "Stars/Combined Mesh Legacy Duplicate"}},
    {"milky_way", {"Stars/Galaxy"}},
    {"figures", {"Stars/ConstellationParent"}},
    {"grid", {"grid_root"}},
    {"nebulae", {"Stars/Nebula"}},
    {"bodies", {"Planets", "Planets_New"}},
    {"canvas", {"Canvas", "WorldDir"}},
};

// One module for the whole run: it lives to the end of the process, past the scene's statics.
struct World : bench::HeadlessDrawer {
    std::unique_ptr<Module> module;
    std::string error;

    World() {
        Log::SetSink([](LogLevel, std::string_view) {});  // missing optional pictures are expected
        ModuleOptions o = bench::WinterEvening();
        o.screenWidth = 1280;
        o.screenHeight = 720;
        module = std::make_unique<Module>(o);
        module->Device().SetLocationFix(39.9f, 116.4f);
        if (!bench::RunUntilReady(*module)) {
            error = "the module did not start";
            return;
        }
        for (int i = 0; i < 90; ++i) module->Frame();  // the location fix and the next sky-time tick
        MeshGrid::singleton().SetStatus(GridStatus::HorizonCoordinate);
        InputManager::singleton().SetLookAt(bench::HorizonPoint(30.43f, 157.83f), true);
        InputManager::singleton().SetView(60);
        // Half a minute of module time, so the first-run guide and other timed panels have settled
        // before anything is measured (they would otherwise vanish part way through the layers).
        for (int i = 0; i < 900; ++i) module->Frame();
        Open(error);
    }
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void BM_ModuleFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    const Layer& layer = kLayers[state.range(0)];
    state.SetLabel(layer.name);
    std::vector<SceneObject*> hidden;
    for (const char* p : layer.paths)
        if (SceneObject* o = Scene::Current().Find(p); o && o->activeSelf()) hidden.push_back(o);
    for (auto _ : state) {
        w.module->Frame();
        // Managers may switch their objects back on during the frame; hide them again before drawing.
        for (SceneObject* o : hidden) o->SetActive(false);
        w.Draw();
    }
    for (SceneObject* o : hidden) o->SetActive(true);
    state.counters["draw_calls"] = w.device->stats().drawCalls;
}
BENCHMARK(BM_ModuleFrame)->Unit(benchmark::kMillisecond)->ArgName("hide")->DenseRange(0, int(std::size(kLayers)) - 1)->MinTime(1.0);

void BM_FrameLogic(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.module || !Global::LoadReady) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) w.module->Frame();
}
BENCHMARK(BM_FrameLogic)->Unit(benchmark::kMillisecond);

// The renderer's side of a frame on the main thread: the walk over the scene, sorting and handing
// the draws to the GPU, with the GPU's finishing them left out of the timing.
void BM_DrawSubmit(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.renderer) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) {
        w.device->SetTime(Time::time);
        w.device->BeginFrame(Screen::width, Screen::height);
        w.renderer->Render(Scene::Current(), Global::GetCamera());
        state.PauseTiming();
        w.device->Finish();
        w.device->EndFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawSubmit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The Milky Way map drawn from the committed outline (at start-up when the build's picture is missing).
void BM_MilkyWayMap(benchmark::State& state) {
    std::string outline;
    Resources::SetRoots(SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS);
    if (!Resources::ReadText("Galaxy/milkyway.json", outline)) {
        state.SkipWithError("no Galaxy/milkyway.json");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Galaxy::BuildTexture(outline, Galaxy::MapWidth, Galaxy::MapHeight));
}
BENCHMARK(BM_MilkyWayMap)->Unit(benchmark::kMillisecond);

// What start-up does instead: the map the build drew from that outline, read and inflated.
void BM_MilkyWayMapLoaded(benchmark::State& state) {
    Resources::SetRoots(SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS);
    if (Resources::FindFile(GalaxyMap::GeneratedFile).empty()) {
        state.SkipWithError("no generated Galaxy/MilkyWay.png");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Galaxy::LoadMap());
}
BENCHMARK(BM_MilkyWayMapLoaded)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skymap
