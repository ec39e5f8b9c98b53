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
    SetAstroModel(AstroModel(state.range(1)));
    size_t changes = 0;
    for (auto _ : state) {
        std::vector<VisibleChange> c = _Cele::CheckVisibilityChanges(kMoment, body);
        changes = c.size();
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["changes"] = double(changes);
    SetAstroModel(AstroModel::Precise);
    Clock::Set(nullptr);
}
// Second argument: 0 the classic routines, 1 the precise model (hourly samples, interpolated).
BENCHMARK(BM_CheckVisibilityChangesFullDay)
    ->Args({int(PlanetName::SUN), 0})
    ->Args({int(PlanetName::VENUS), 0})
    ->Args({int(PlanetName::MOON), 0})
    ->Args({int(PlanetName::SUN), 1})
    ->Args({int(PlanetName::VENUS), 1})
    ->Args({int(PlanetName::MOON), 1})
    ->Unit(benchmark::kMillisecond);

// The precise sky's tick over a catalogue-sized field: one frame for the moment (precession-
// nutation, the Earth's ephemeris), then every star's apparent topocentric place with its proper
// motion. The star field itself is placed like this once and then turned rigidly; this is the
// cost of placing it again.
void BM_PreciseStarTick(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<double> ra(static_cast<size_t>(n)), dec(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ra[size_t(i)] = std::fmod(i * 0.618034 * 24, 24);
        dec[size_t(i)] = std::asin(2 * std::fmod(i * 0.381966, 1.0) - 1) * 57.29577951308232;
    }
    const truesky::Moment m = truesky::MomentFromUtc(kMoment);
    double sum = 0;
    for (auto _ : state) {
        truesky::StarFrame frame(m, truesky::Observer{39.9, 116.3, 0});
        for (int i = 0; i < n; ++i) sum += frame.Observed(ra[size_t(i)], dec[size_t(i)], 12.5, -30.0).altitude;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_PreciseStarTick)->Arg(9000)->Unit(benchmark::kMillisecond);

// The bodies at a tick with the precise model: one frame, then the Sun, the Moon and the planets.
void BM_PreciseBodiesTick(benchmark::State& state) {
    const truesky::Moment m = truesky::MomentFromUtc(kMoment);
    double sum = 0;
    for (auto _ : state) {
        truesky::BodyFrame frame(m, truesky::Observer{39.9, 116.3, 0});
        for (int b = 0; b < kPlanetCount; ++b) {
            PlanetPosData p;
            frame.Place(PlanetName(b), p);
            sum += p.alt;
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PreciseBodiesTick)->Unit(benchmark::kMillisecond);

// The star field's turn taken afresh at a tick (the rotation of date for the place).
void BM_PreciseFrameTick(benchmark::State& state) {
    SimulatedClock clock(kMoment, TimeSpan(8, 0, 0));
    Clock::Set(&clock);
    _Cele::ResetForTests();
    _Cele::InitFrame(39.9f, 116.3f, 777);
    for (auto _ : state) {
        _Cele::OnSkyTimeTick();
        benchmark::DoNotOptimize(_Cele::EarchQuaternion);
    }
    _Cele::ResetForTests();
    Clock::Set(nullptr);
}
BENCHMARK(BM_PreciseFrameTick)->Unit(benchmark::kMicrosecond);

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
