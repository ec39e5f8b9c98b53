// Decoding the committed catalogue bundle: the whole of start-up's one long frame.
#include "data/DataManager.h"
#include "data/DataTables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::vector<std::uint8_t> Bundle() {
    std::vector<std::uint8_t> bytes;
    const char* env = std::getenv("SKYMAP_CATALOG");
    const std::string path = env && *env ? env : std::string(SKYMAP_BENCH_ASSETS) + "/csv.byte";
    if (!skymap::Game::ReadAllBytes(path, bytes)) bytes.clear();
    return bytes;
}

void BM_LoadCSV(benchmark::State& state) {
    using namespace skymap::Game;
    const auto bytes = Bundle();
    if (bytes.empty()) {
        state.SkipWithError("csv.byte not found");
        return;
    }
    for (auto _ : state) {
        DataManager::ResetTablesForTests();
        benchmark::DoNotOptimize(DataManager::Instance().LoadCSV(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["stars"] = DataConstellationManager::Instance().Count();
}
BENCHMARK(BM_LoadCSV)->Unit(benchmark::kMillisecond);

// A lookup other parts make per body and per figure.
void BM_LineLookup(benchmark::State& state) {
    using namespace skymap::Game;
    DataManager::ResetTablesForTests();
    (void)DataManager::Instance().TryLoadCSV(Bundle());
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DataConstellationLineManager::Instance().GetDataListById(id % 88 + 1));
        ++id;
    }
}
BENCHMARK(BM_LineLookup);

}  // namespace

BENCHMARK_MAIN();
