// One pass of the in-view tracker: over the committed catalogue, and over synthetic star fields
// up to 120 000 stars (the scan should grow linearly with the stars). The module runs headless
// with the view on Orion at a 30° field; each iteration turns the view a hair so the pass does
// its whole scan while the same objects stay in front (no labels are made or removed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "../support/bench_world.h"
#include "core/Global.h"
#include "core/Module.h"
#include "labels/LookAtManager.h"
#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "sky/StarManager.h"
#include "view/InputManager.h"

namespace skymap {

std::unique_ptr<Module> module;

namespace {

RecordingHost host;

Module* Booted() {
    if (!module) {
        Log::SetSink([](LogLevel, std::string_view) {});
        ModuleOptions o = bench::WinterEvening();
        o.host = &host;
        module = std::make_unique<Module>(o);
        bench::RunUntilReady(*module);
        InputManager::singleton().SetLookAt(bench::HorizonPoint(53, 176), true);
        InputManager::singleton().SetView(30);
        for (int i = 0; i < 30; ++i) module->Frame();
    }
    return Global::LoadReady ? module.get() : nullptr;
}

// Synthetic stars spread evenly over the sphere, with allowances from a magnitude 0..7 spread.
void ResizeStarField(size_t count) {
    static size_t catalogue = 0;
    auto& stars = StarManager::singleton().Stars;
    if (!catalogue) catalogue = stars.size();
    if (count < catalogue) count = catalogue;
    while (stars.size() > count) {
        StarObject::RemovedHandler(*stars.back());
        stars.pop_back();
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1), mag(0, 7);
    while (stars.size() < count) {
        auto s = std::make_unique<StarObject>();
        Vector3 p;
        do p = Vector3(u(rng), u(rng), u(rng));
        while (p.sqrMagnitude() > 1 || p.sqrMagnitude() < 1e-4f);
        s->pos = p.normalized() * Global::SphereRadius;
        const StarManager::StarSize size = StarManager::SizeFromMagnitude(mag(rng));
        s->scale = size.scale;
        s->fontSize = size.fontSize;
        s->name = "合成星";
        stars.push_back(std::move(s));
    }
}

void RunPasses(benchmark::State& state) {
    LookAtManager& t = LookAtManager::singleton();
    Transform* root = Global::GetCameraRoot();
    const Quaternion a = root->rotation();
    const Quaternion b = Quaternion::AngleAxis(0.001f, Vector3(0, 1, 0)) * a;
    t.Pass();  // settle the sets for this field
    bool flip = false;
    for (auto _ : state) {
        root->SetRotation((flip = !flip) ? b : a);
        t.Pass();
        benchmark::DoNotOptimize(t.CurStars.data());
    }
    root->SetRotation(a);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(StarManager::singleton().Stars.size()));
}

void BM_TrackerPassCatalogue(benchmark::State& state) {
    if (!Booted()) return state.SkipWithError("module did not start");
    ResizeStarField(0);
    state.counters["stars"] = double(StarManager::singleton().Stars.size());
    RunPasses(state);
}
BENCHMARK(BM_TrackerPassCatalogue)->Unit(benchmark::kMicrosecond);

void BM_TrackerPassSynthetic(benchmark::State& state) {
    if (!Booted()) return state.SkipWithError("module did not start");
    ResizeStarField(size_t(state.range(0)));
    RunPasses(state);
    state.SetComplexityN(state.range(0));
    ResizeStarField(0);
}
BENCHMARK(BM_TrackerPassSynthetic)
    ->Arg(15000)->Arg(30000)->Arg(60000)->Arg(120000)
    ->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace skymap

// The module goes before the statics it uses.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    skymap::module.reset();
    return 0;
}
