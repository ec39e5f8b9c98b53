// A frame of the full sky through the whole module: the committed catalogue, a winter evening in
// Beijing, looking south-east with the horizontal grid on, at 1280×720 headless. Each iteration
// is one module frame (managers, labels, time tick when due) and its drawing, finished on the GPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/core/scene.h"
#include "platform/ui/resources.h"
#include "sky/Galaxy.h"
#include "sky/MeshGrid.h"
#include "view/InputManager.h"

namespace skymap {
namespace {

void BM_FullSkyFrame(benchmark::State& state) {
    Log::SetSink([](LogLevel, std::string_view) {});  // missing optional pictures are expected
    ModuleOptions o;
    o.assetsDir = SKYMAP_BENCH_ASSETS;
    o.generatedAssetsDir = SKYMAP_BENCH_GENERATED_ASSETS;
    o.startUtc = *DateTime::ParseIso8601("2026-01-15T12:30:00Z");
    o.screenWidth = 1280;
    o.screenHeight = 720;
    Module module(o);
    for (int i = 0; i < 300 && !Global::LoadReady; ++i) module.Frame();
    if (!Global::LoadReady) {
        state.SkipWithError("the module did not start");
        return;
    }
    const bool grid = state.range(0) != 0;
    MeshGrid::singleton().SetStatus(grid ? GridStatus::HorizonCoordinate : GridStatus::Hide);
    const float alt = 40 * Mathf::Deg2Rad, az = 140 * Mathf::Deg2Rad;
    InputManager::singleton().SetLookAt(
        Vector3(std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az)) * Global::SphereRadius, true);
    InputManager::singleton().SetView(60);
    for (int i = 0; i < 10; ++i) module.Frame();

    std::string why;
    auto backend = CreateHeadlessBackend(Screen::width, Screen::height, &why);
    auto device = backend ? RenderDevice::Create(*backend, &why) : nullptr;
    if (!device) {
        state.SkipWithError(("no headless renderer: " + why).c_str());
        return;
    }
    SceneRenderer renderer(*device);
    for (auto _ : state) {
        module.Frame();
        device->SetTime(Time::time);
        device->BeginFrame(Screen::width, Screen::height);
        renderer.Render(Scene::Current(), Global::GetCamera());
        device->Finish();
        device->EndFrame();
    }
    Log::SetSink(nullptr);
}
BENCHMARK(BM_FullSkyFrame)->Unit(benchmark::kMillisecond)->ArgName("grid")->Arg(0)->Arg(1)->MinTime(2.0);

// The Milky Way map drawn at start-up from the committed outline.
void BM_MilkyWayMap(benchmark::State& state) {
    std::string outline;
    Resources::SetRoots(SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS);
    if (!Resources::ReadText("Galaxy/milkyway.json", outline)) {
        state.SkipWithError("no Galaxy/milkyway.json");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Galaxy::BuildTexture(outline, 1024, 512));
}
BENCHMARK(BM_MilkyWayMap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skymap
