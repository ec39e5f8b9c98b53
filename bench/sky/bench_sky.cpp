// The star field with the committed catalogue: building it at start-up, and the time
// notification that runs on tick frames (spectral multipliers unchanged, the field turned).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "astro/SkyTime.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "data/DataManager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "sky/ConstellationLine.h"
#include "astro/TrueSky.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"

namespace skymap {
namespace {

SimulatedClock g_clock(DateTime(2026, 1, 15, 12, 0, 0, DateTimeKind::Utc), TimeSpan::FromHours(8));

bool Prepare() {
    static const bool loaded = [] {
        Log::SetSink([](LogLevel, std::string_view) {});  // missing optional pictures are expected
        Resources::SetRoots(SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS);
        SetRenderAssetFolders({SKYMAP_BENCH_GENERATED_ASSETS, SKYMAP_BENCH_ASSETS});
        RegisterRenderResources();
        std::vector<std::uint8_t> bytes;
        if (!Game::ReadAllBytes(std::string(SKYMAP_BENCH_ASSETS) + "/csv.byte", bytes)) return false;
        return Game::DataManager::Instance().TryLoadCSV(bytes).status == Game::BundleStatus::Loaded;
    }();
    Clock::Set(&g_clock);
    SkyBoxManager::singleton().SetPosition(116.3f, 39.9f);
    return loaded;
}

void FreshScene() {
    ResetAllSingletons();
    SkyTime::ResetForTests();
    Scene::Current().Clear();
    Scene::Current().CreateObject("Stars");
    SkyBoxManager::singleton().SetPosition(116.3f, 39.9f);
}

void BM_StarFieldSetup(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("catalogue not loaded");
    size_t stars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshScene();
        state.ResumeTiming();
        StarManager& sm = StarManager::singleton();
        sm.Start();
        stars = sm.Stars.size();
    }
    state.counters["stars"] = double(stars);
    FreshScene();
}
BENCHMARK(BM_StarFieldSetup)->Unit(benchmark::kMillisecond);

// Constellation figures and nebulae, the rest of the sky's start-up.
void BM_FiguresAndNebulaeSetup(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("catalogue not loaded");
    for (auto _ : state) {
        state.PauseTiming();
        FreshScene();
        state.ResumeTiming();
        ConstellationLine::singleton().Start();
        NebulaManager::singleton().Start();
    }
    FreshScene();
}
BENCHMARK(BM_FiguresAndNebulaeSetup)->Unit(benchmark::kMillisecond);

// The sky-time tick over the whole catalogue. Argument: 0 the classic routines, 1 the precise
// model without refraction, 2 with it (every star of the merged meshes lifted afresh).
void BM_TimeNotification(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("catalogue not loaded");
    SetAstroModel(state.range(0) == 0 ? AstroModel::Classic : AstroModel::Precise);
    SetSkyRefraction(state.range(0) == 2);
    FreshScene();
    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    StarManager::singleton().Start();
    const DateTime moment = Global::GetNow();
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        _Cele::EarchQuaternion = Quaternion::AngleAxis(angle, Vector3(0, 0.64f, 0.77f));
        SkyTime::Invoke(moment);
    }
    FreshScene();
    SetAstroModel(AstroModel::Precise);
    SetSkyRefraction(true);
}
BENCHMARK(BM_TimeNotification)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
