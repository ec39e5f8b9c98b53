// The astronomy hot paths: a search row's visibility scan over a day, and placing a catalogue.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "astro/Cele.h"
#include "astro/CelestialCoordinates.h"
#include "platform/almanac/almanac.h"
#include "platform/core/clock.h"

namespace skymap {
namespace {

const DateTime kMoment(2026, 1, 15, 4, 0, 0, DateTimeKind::Utc);

// The hourly scan plus up to a day of minute refinement: Venus sets and rises within the day.
void BM_CheckVisibilityChangesFullDay(benchmark::State& state) {
    SimulatedClock clock(kMoment, TimeSpan(8, 0, 0));
    Clock::Set(&clock);
    _Cele::m_latitude = 39.9f;
    _Cele::m_longitude = 116.3f;
    const PlanetName body = static_cast<PlanetName>(state.range(0));
    size_t changes = 0;
    for (auto _ : state) {
        std::vector<VisibleChange> c = _Cele::CheckVisibilityChanges(kMoment, body);
        changes = c.size();
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["changes"] = double(changes);
    Clock::Set(nullptr);
}
BENCHMARK(BM_CheckVisibilityChangesFullDay)
    ->Arg(int(PlanetName::SUN))
    ->Arg(int(PlanetName::VENUS))
    ->Arg(int(PlanetName::MOON))
    ->Unit(benchmark::kMillisecond);

// Start-up placement of a catalogue: the fixed-star routine and the sphere position per star.
void BM_PlaceFixedStars(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<float> ra(n), dec(n);
    for (int i = 0; i < n; ++i) {  // spread over the sky
        ra[i] = float(std::fmod(i * 0.6180339887 * 24, 24.0));
        dec[i] = float(std::asin(2.0 * (i + 0.5) / n - 1) * 57.29577951308232);
    }
    std::vector<Vector3> out(n);
    _Cele::m_radius = 777;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(116.2f, 39.56f, ra[i], dec[i], kMoment);
            out[i] = _Cele::AltAz2Position(h.altitude, h.azimuth);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlaceFixedStars)->Arg(10000)->Unit(benchmark::kMillisecond);

// The Moon's state as the display and the new Moon refresh it: phase, moon up, rise and set.
void BM_MoonState(benchmark::State& state) {
    double phase = 0;
    for (auto _ : state) {
        Almanac a(39.9, 116.3, kMoment, TimeSpan(8, 0, 0));
        phase += a.MoonPhase();
    }
    benchmark::DoNotOptimize(phase);
}
BENCHMARK(BM_MoonState)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
