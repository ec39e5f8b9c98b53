// Time scales, refraction and the choice of model for the precise sky.
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <libnova/refraction.h>

#include "astro/TrueSky.h"

namespace skymap {

namespace {
std::atomic<int> g_model{int(AstroModel::Precise)};
std::atomic<bool> g_refraction{true};
}  // namespace

bool SkyRefraction() { return g_refraction.load(std::memory_order_relaxed); }
void SetSkyRefraction(bool on) { g_refraction.store(on, std::memory_order_relaxed); }

AstroModel CurrentAstroModel() { return AstroModel(g_model.load(std::memory_order_relaxed)); }
void SetAstroModel(AstroModel model) { g_model.store(int(model), std::memory_order_relaxed); }
const char* AstroModelName(AstroModel model) { return model == AstroModel::Classic ? "classic" : "precise"; }

bool ParseAstroModel(std::string_view text, AstroModel& out) {
    std::string lower;
    for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "classic") { out = AstroModel::Classic; return true; }
    if (lower == "precise") { out = AstroModel::Precise; return true; }
    return false;
}

namespace truesky {

double DeltaTModel(double y) {
    // Espenak & Meeus, "Five Millennium Canon of Solar Eclipses" (NASA TP-2006-214141), the
    // polynomials from 1800 on; the long-term parabola outside that range.
    auto longTerm = [](double year) { double u = (year - 1820) / 100; return -20 + 32 * u * u; };
    if (y < 1800) return longTerm(y);
    if (y < 1860) {
        double t = y - 1800;
        return 13.72 - 0.332447 * t + 0.0068612 * t * t + 0.0041116 * t * t * t - 0.00037436 * std::pow(t, 4) +
               0.0000121272 * std::pow(t, 5) - 0.0000001699 * std::pow(t, 6) + 0.000000000875 * std::pow(t, 7);
    }
    if (y < 1900) {
        double t = y - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * t * t * t - 0.0004473624 * std::pow(t, 4) +
               std::pow(t, 5) / 233174;
    }
    if (y < 1920) {
        double t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * std::pow(t, 4);
    }
    if (y < 1941) {
        double t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        double t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        double t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        double t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * std::pow(t, 4) +
               0.00002373599 * std::pow(t, 5);
    }
    if (y < 2050) {
        double t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    if (y < 2150) return longTerm(y) - 0.5628 * (2150 - y);
    return longTerm(y);
}

bool MomentFromCalendar(int year, int month, int day, int hour, int minute, double second, Moment& out) {
    Moment m;
    double dat = 0;
    const double fd = (hour + (minute + second / 60) / 60) / 24;
    // eraDat answers from 1960 on (TAI−UTC, leap seconds since 1972); its "dubious year" warning
    // for moments years after the table's release still gives the last value, as UTC keeps it.
    if (year >= 1960 && eraDat(year, month, day, std::fmin(fd, 1.0 - 1e-12), &dat) >= 0) {
        // Status 2 or 3: the second runs past the day's end (a 61st second on an ordinary day).
        const int j = eraDtf2d("UTC", year, month, day, hour, minute, second, &m.utc1, &m.utc2);
        if (j < 0 || j == 2 || j == 3) return false;
        double tai1, tai2;
        if (eraUtctai(m.utc1, m.utc2, &tai1, &tai2) < 0) return false;
        eraTaitt(tai1, tai2, &m.tt1, &m.tt2);
        m.deltaT = 32.184 + dat;
    } else {
        // Before UTC: the moment is taken as UT, ΔT from the published model.
        const int j = eraDtf2d("", year, month, day, hour, minute, second, &m.utc1, &m.utc2);
        if (j < 0 || j == 2 || j == 3) return false;
        m.deltaT = DeltaTModel(year + (month - 0.5) / 12);
        m.tt1 = m.utc1;
        m.tt2 = m.utc2 + m.deltaT / 86400;
    }
    m.ut1a = m.tt1;
    m.ut1b = m.tt2 - m.deltaT / 86400;
    out = m;
    return true;
}

Moment MomentFromUtc(const DateTime& utc) {
    const double second = utc.Second() + double(utc.Ticks() % TimeSpan::TicksPerSecond) / TimeSpan::TicksPerSecond;
    Moment m;
    MomentFromCalendar(utc.Year(), utc.Month(), utc.Day(), utc.Hour(), utc.Minute(), second, m);
    return m;
}

std::string TtText(const Moment& m) {
    int y, mo, d, hmsf[4];
    if (eraD2dtf("TT", 6, m.tt1, m.tt2, &y, &mo, &d, hmsf) < 0) return "";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06d", y, mo, d, hmsf[0], hmsf[1], hmsf[2],
                  hmsf[3]);
    return text;
}

double Refraction(double geometricAltitude) {
    // libnova gives Bennett's formula, which takes the apparent altitude; the apparent one is
    // found from the geometric one by a few fixed-point steps (the refraction changes by less
    // than the altitude does). Below the seen horizon nothing is seen and the curve turns up
    // without meaning: the refraction is held from −1° and tapers to nothing at −3°.
    const double g = std::fmax(geometricAltitude, -1.0);
    double r = 0;
    for (int i = 0; i < 6; ++i) r = ln_get_refraction_adj(std::fmax(g + r, -1.0), 1010, 10);
    r = std::fmax(r, 0.0);  // the formula dips a hair below zero at the zenith
    if (geometricAltitude < -1) r *= std::fmax(0.0, (geometricAltitude + 3) / 2);
    return r;
}

}  // namespace truesky
}  // namespace skymap
