// One keystroke of the live search over the whole name index (about 34 000 other names) and the
// catalogue's own names (8 874 stars, 88 constellations, 10 bodies, 125 nebulae): the matching
// alone (`SearchRows`), and the whole keystroke through the panel (`OnSerchInput`: matching, the
// rows published to the list and its visible cells refilled). The texts are what a user types:
// one letter (the most hits), a word, a designation, traditional characters, pinyin.
#include <benchmark/benchmark.h>

#include <memory>

#include "../support/bench_world.h"
#include "core/Global.h"
#include "core/Module.h"
#include "hud/DlgMenu_landscape.h"
#include "hud/HudSearchLive.h"
#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"

namespace skymap {

std::unique_ptr<Module> module;

namespace {

RecordingHost host;

DlgMenu_landscape* Booted() {
    if (!module) {
        Log::SetSink([](LogLevel, std::string_view) {});
        ModuleOptions o = bench::WinterEvening();
        o.host = &host;
        module = std::make_unique<Module>(o);
        if (!bench::RunUntilReady(*module)) return nullptr;
        DlgMenu_landscape::singleton().OnClickGuide2();
        DlgMenu_landscape::singleton().OnSerchClick();
        for (int i = 0; i < 3; ++i) module->Frame();
    }
    return Global::LoadReady ? &DlgMenu_landscape::singleton() : nullptr;
}

const char* const kTexts[] = {"s", "Sirius", "M 42", "獵戶座", "tianlangxing", "tlx", "HIP 32349", "星"};

void BM_SearchMatch(benchmark::State& state) {
    DlgMenu_landscape* d = Booted();
    if (!d) return state.SkipWithError("the module did not start");
    const char* text = kTexts[state.range(0)];
    state.SetLabel(text);
    size_t rows = 0;
    for (auto _ : state) {
        auto r = search::SearchRows(text, true, true, DlgMenu_landscape::MaxNebulaRows, DlgMenu_landscape::MaxStarRows);
        rows = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SearchMatch)->DenseRange(0, static_cast<int>(std::size(kTexts)) - 1)->Unit(benchmark::kMicrosecond);

// Reading the committed index (done once, when the panel first opens).
void BM_NameIndexParse(benchmark::State& state) {
    std::string names, fold;
    if (!Booted() || !Resources::ReadText("Search/names.tsv", names) || !Resources::ReadText("Search/fold.tsv", fold)) {
        state.SkipWithError("no name index");
        return;
    }
    for (auto _ : state) {
        search::NameIndex index;
        benchmark::DoNotOptimize(index.Parse(names, fold));
    }
}
BENCHMARK(BM_NameIndexParse)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    DlgMenu_landscape* d = Booted();
    if (!d) return state.SkipWithError("the module did not start");
    const char* text = kTexts[state.range(0)];
    state.SetLabel(text);
    for (auto _ : state) {
        d->OnSerchInput(text);
        benchmark::DoNotOptimize(d->curSerchData.data());
    }
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, static_cast<int>(std::size(kTexts)) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace skymap

// The module goes before the engine's own statics do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    skymap::module.reset();
    benchmark::Shutdown();
    return 0;
}
