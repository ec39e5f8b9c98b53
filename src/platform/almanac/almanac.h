// The almanac: the Moon's phase, whether it is up, and its rise and set for an observer and a
// UTC instant. Backed by libnova (ELP 2000-82B for the Moon, VSOP87 for the Sun); no libnova
// header leaks out of this file.
#pragma once

#include <optional>

#include "platform/core/datetime.h"

namespace skymap {

class Almanac {
public:
    // `utcOffset` is the observer's zone offset at `utc`; it decides which local day the rise
    // and set times belong to. Everything else is computed from the UTC instant itself.
    Almanac(double latitude, double longitude, DateTime utc, TimeSpan utcOffset);

    // Fraction of the lunation elapsed since new moon, 0..1 (0.5 is full), from the Sun-Moon
    // elongation in ecliptic longitude.
    double MoonPhase() const { return phase_; }
    // The fraction's nearest eighth: 0 new, 2 first quarter, 4 full, 6 last quarter.
    int MoonPhaseIndex() const { return phaseIndex_; }
    // The Moon's upper limb above the horizon (libnova's standard lunar horizon, which allows
    // for parallax and refraction).
    bool MoonIsUp() const { return moonUp_; }
    // Moonrise and moonset (UTC) within the observer's local day of the instant; absent when
    // the Moon does not rise or set that day.
    const std::optional<DateTime>& Moonrise() const { return rise_; }
    const std::optional<DateTime>& Moonset() const { return set_; }

    double Latitude() const { return latitude_; }
    double Longitude() const { return longitude_; }
    DateTime Utc() const { return utc_; }

    static double JulianDay(DateTime utc);
    static int PhaseIndexOf(double fraction);

private:
    double latitude_, longitude_;
    DateTime utc_;
    double phase_ = 0;
    int phaseIndex_ = 0;
    bool moonUp_ = false;
    std::optional<DateTime> rise_, set_;
};

}  // namespace skymap
