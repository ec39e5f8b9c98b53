#include "platform/almanac/almanac.h"

#include <libnova/julian_day.h>
#include <libnova/lunar.h>
#include <libnova/rise_set.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <cmath>
#include <vector>

namespace skymap {

namespace {

constexpr double kJ2000Jd = 2451545.0;
constexpr std::int64_t kJ2000Ticks = 630823248000000000LL;  // 2000-01-01 12:00 UTC

DateTime FromJulianDay(double jd) {
    return DateTime(kJ2000Ticks + std::llround((jd - kJ2000Jd) * TimeSpan::TicksPerDay), DateTimeKind::Utc);
}

// ELP 2000-82B without its smallest terms: within 15 arcseconds of the full series (half a
// minute of the Moon's motion) at a fortieth of the cost, which keeps a refresh off the frame
// budget.
constexpr double kLunarPrecision = 1e-5;

void LunarEqu(double jd, ln_equ_posn* equ) { ln_get_lunar_equ_coords_prec(jd, equ, kLunarPrecision); }

double MoonAltitude(double jd, ln_lnlat_posn& observer) {
    ln_equ_posn equ;
    LunarEqu(jd, &equ);
    ln_hrz_posn hrz;
    ln_get_hrz_from_equ(&equ, &observer, jd, &hrz);
    return hrz.alt;
}

}  // namespace

double Almanac::JulianDay(DateTime utc) {
    return kJ2000Jd + double(utc.Ticks() - kJ2000Ticks) / TimeSpan::TicksPerDay;
}

int Almanac::PhaseIndexOf(double fraction) {
    return static_cast<int>(std::lround(fraction * 8)) % 8;
}

Almanac::Almanac(double latitude, double longitude, DateTime utc, TimeSpan utcOffset)
    : latitude_(latitude), longitude_(longitude), utc_(utc) {
    const double jd = JulianDay(utc);
    ln_lnlat_posn observer{longitude, latitude};  // libnova: east-positive longitude

    ln_lnlat_posn moonEcl, sunEcl;
    ln_get_lunar_ecl_coords(jd, &moonEcl, kLunarPrecision);
    ln_get_solar_ecl_coords(jd, &sunEcl);
    double elongation = std::fmod(moonEcl.lng - sunEcl.lng, 360.0);
    if (elongation < 0) elongation += 360.0;
    phase_ = elongation / 360.0;
    phaseIndex_ = PhaseIndexOf(phase_);

    moonUp_ = MoonAltitude(jd, observer) > LN_LUNAR_STANDART_HORIZON;

    // The local day of the instant, as a UTC window.
    const DateTime localDate = (utc + utcOffset).Date();
    const double dayStart = JulianDay(localDate - utcOffset);
    const double dayEnd = dayStart + 1.0;

    // libnova answers per UT day; a local day spans up to two of them, and a day without a
    // rise or set still yields a time, so every candidate is checked against the altitude.
    std::vector<double> rises, sets;
    for (double day = std::floor(dayStart - 0.5) - 1; day <= std::floor(dayEnd - 0.5) + 1; day += 1.0) {
        ln_rst_time rst;
        if (ln_get_body_rst_horizon(day + 0.5 + 0.5 / 24, &observer, LunarEqu, LN_LUNAR_STANDART_HORIZON, &rst) != 0)
            continue;  // circumpolar that day
        rises.push_back(rst.rise);
        sets.push_back(rst.set);
    }
    const double kStep = 5.0 / 1440;  // five minutes either side
    auto first = [&](const std::vector<double>& times, bool rising) -> std::optional<DateTime> {
        std::optional<double> best;
        for (double t : times) {
            if (t < dayStart || t >= dayEnd) continue;
            double before = MoonAltitude(t - kStep, observer) - LN_LUNAR_STANDART_HORIZON;
            double after = MoonAltitude(t + kStep, observer) - LN_LUNAR_STANDART_HORIZON;
            if (rising ? !(before <= 0 && after > 0) : !(before > 0 && after <= 0)) continue;
            if (!best || t < *best) best = t;
        }
        if (!best) return std::nullopt;
        return FromJulianDay(*best);
    };
    rise_ = first(rises, true);
    set_ = first(sets, false);
}

}  // namespace skymap
