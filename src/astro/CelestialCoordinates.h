// Horizontal coordinates of fixed points, the Sun, the planets and the Moon for an observer and
// a UTC moment: approximate Keplerian elements and a short lunar theory. Stateless.
// The arithmetic is double precision on single-precision constants, so results match the
// module's reference values to the last digit; the single-precision returns are rounded last.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"

namespace skymap {

enum class PlanetName : int {
    SUN = 0, MERCURY = 1, VENUS = 2, MARS = 3, JUPITER = 4,
    SATURN = 5, URANUS = 6, NEPTUNE = 7, PLUTO = 8, MOON = 9,
};
constexpr int kPlanetCount = 10;

// The enumeration name ("SUN", "MARS", "MOON"); "" outside the range.
const char* PlanetNameText(PlanetName name);
// Parses an enumeration name (case-insensitive); false when it is none.
bool ParsePlanetName(const char* text, PlanetName& out);

// One body's geocentric record, all in double precision.
struct PlanetPosData {
    double ra = 0;        // degrees, 0..360
    double dec = 0;       // degrees
    double distance = 0;  // astronomical units from the Earth's centre
    double az = 0;        // degrees, 0..360, from north through east
    double alt = 0;       // degrees
    double ha = 0;        // degrees, 0..360: local sidereal time minus right ascension
};

struct AltAz {
    float altitude = 0;
    float azimuth = 0;
};

struct AltAzDistance {
    float altitude = 0;
    float azimuth = 0;
    float distance = 0;
};

class CelestialCoordinates {
public:
    // Single-precision π/180, 180/π and 2π, used in double arithmetic.
    static constexpr double k = 0.01745329238474369;
    static constexpr double RAD2DEG = 57.295780181884766;
    static constexpr double TWO_PI = 6.2831854820251465;

    // Days from 2000-01-01 12:00:00 UTC (J2000.0), with the fraction of the day.
    static double DaysSinceJ2000(const DateTime& utc);

    // Local sidereal time in degrees, 0..360 (360 itself possible).
    static double LocalSiderealTime(double longitude, double d);

    // `_ra` in hours, everything else in degrees; `_time` is UTC.
    static AltAz CalculateHorizontalCoordinatesStar(double _longitude, double _latitude, double _ra,
                                                    double _dec, const DateTime& _time);
    static AltAzDistance CalculateHorizontalCoordinatesPlanets(double _longitude, double _latitude,
                                                               PlanetName _name, const DateTime& _time,
                                                               PlanetPosData& posData);
    static AltAzDistance CalculateHorizontalCoordinatesMoon(double _longitude, double _latitude,
                                                            const DateTime& _time, PlanetPosData& posData);

    // The same routines on a moment given as days since J2000 (tools and benchmarks).
    static AltAz StarAt(double longitude, double latitude, double ra, double dec, double d);
    static AltAzDistance PlanetAt(double longitude, double latitude, PlanetName name, double d,
                                  PlanetPosData& posData);
    static AltAzDistance MoonAt(double longitude, double latitude, double d, PlanetPosData& posData);

    static double Mod2Pi(double _angle);
    static double TrueAnomaly(double M, double e);

    // Altitude and azimuth (degrees, double) from an hour angle, declination and latitude given
    // in radians. The azimuth's acos argument is clamped to [-1, 1]: rounding pushes it just past
    // ±1 for the pole itself at many latitudes, which would make the whole frame NaN.
    static void HorizontalFromHourAngle(double H, double dec, double lat, double& altDeg, double& azDeg);
};

}  // namespace skymap
