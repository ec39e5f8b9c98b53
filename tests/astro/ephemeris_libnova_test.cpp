// The bodies at moments across 1990–2045 against libnova (VSOP87 for the Sun and planets, ELP
// 2000-82B for the Moon, apparent places of date), each within the largest error docs/accuracy.md
// publishes for it. A body that stops moving, or moves at the wrong rate, leaves these bounds
// within days.
#include <gtest/gtest.h>
#include <libnova/libnova.h>

#include <algorithm>
#include <cmath>

#include "astro/CelestialCoordinates.h"

namespace skymap {
namespace {

// Measures how far the module's horizontal positions lie from libnova's, for ten bodies at eight
// moments and three places, 240 comparisons in all. Each moment starts as one ln_date and becomes
// a DateTime for CelestialCoordinates and a Julian day for Reference, so both sides describe the
// same instant. Separation then reduces the two altitude and azimuth pairs to a single angle,
// which is held against the body's own limit. Angles pass between the functions in degrees.
constexpr double kDeg = M_PI / 180;

// Compares directions, not coordinates: on the horizon, azimuths 359.9 and 0.1 are 0.2° apart, and
// near the zenith a large azimuth difference counts for little. The angle comes from the chord
// between unit vectors, which stays precise for small angles where an acos of the dot product
// would not.
double Separation(double alt1, double az1, double alt2, double az2) {
    auto unit = [](double alt, double az, double v[3]) {
        v[0] = std::cos(alt * kDeg) * std::sin(az * kDeg);
        v[1] = std::sin(alt * kDeg);
        v[2] = std::cos(alt * kDeg) * std::cos(az * kDeg);
    };
    double a[3], b[3];
    unit(alt1, az1, a);
    unit(alt2, az2, b);
    const double chord = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
    // A chord of 1 gives 2 · asin(0.5) = 60°. For opposite directions rounding can lift chord / 2
    // just above 1, where asin would return NaN, hence the min.
    return 2 * std::asin(std::min(1.0, chord / 2)) / kDeg;
}

// libnova's apparent place of the body, turned to the observer's horizon (azimuth from north).
void Reference(PlanetName body, double jd, double lat, double lon, double& alt, double& az) {
    // Body positions run on dynamical time, but the turn to the horizon follows the Earth's
    // rotation and needs jd itself. The two differ by about a minute in these years, roughly a
    // quarter of a degree of sky rotation.
    const double jde = ln_get_jde(jd);
    ln_equ_posn geo{};
    switch (body) {
        case PlanetName::SUN: ln_get_solar_equ_coords(jde, &geo); break;
        case PlanetName::MERCURY: ln_get_mercury_equ_coords(jde, &geo); break;
        case PlanetName::VENUS: ln_get_venus_equ_coords(jde, &geo); break;
        case PlanetName::MARS: ln_get_mars_equ_coords(jde, &geo); break;
        case PlanetName::JUPITER: ln_get_jupiter_equ_coords(jde, &geo); break;
        case PlanetName::SATURN: ln_get_saturn_equ_coords(jde, &geo); break;
        case PlanetName::URANUS: ln_get_uranus_equ_coords(jde, &geo); break;
        case PlanetName::NEPTUNE: ln_get_neptune_equ_coords(jde, &geo); break;
        case PlanetName::PLUTO: ln_get_pluto_equ_coords(jde, &geo); break;
        case PlanetName::MOON: ln_get_lunar_equ_coords(jde, &geo); break;
    }
    ln_equ_posn motion{0, 0}, apparent{};
    ln_get_apparent_posn(&geo, &motion, jde, &apparent);
    // libnova puts longitude first and counts it positive to the east, while this function takes
    // latitude first.
    ln_lnlat_posn observer{lon, lat};
    ln_hrz_posn hrz{};
    ln_get_hrz_from_equ(&apparent, &observer, jd, &hrz);
    alt = hrz.alt;
    // South-based 0 becomes 180, and 270 becomes 450 and wraps to 90, so the result stays below
    // 360.
    az = std::fmod(hrz.az + 180.0, 360.0);  // libnova counts azimuth from the south
}

TEST(EphemerisAgainstLibnova, BodiesStayWithinThePublishedErrorFrom1990To2045) {
    struct Body {
        PlanetName name;
        double largest;  // degrees, the largest error of docs/accuracy.md
    };
    const Body bodies[] = {
        {PlanetName::SUN, 0.786},     {PlanetName::MERCURY, 0.916}, {PlanetName::VENUS, 0.784},
        {PlanetName::MARS, 0.788},    {PlanetName::JUPITER, 0.754}, {PlanetName::SATURN, 0.914},
        {PlanetName::URANUS, 0.807},  {PlanetName::NEPTUNE, 0.787}, {PlanetName::PLUTO, 0.562},
        {PlanetName::MOON, 3.018},
    };
    const ln_date moments[] = {
        {1990, 3, 10, 4, 30, 0},  {1996, 11, 2, 19, 0, 0}, {2003, 7, 21, 12, 15, 0}, {2011, 1, 5, 0, 45, 0},
        {2019, 9, 30, 8, 0, 0},   {2026, 12, 24, 15, 20, 0}, {2034, 5, 17, 22, 10, 0}, {2045, 8, 9, 6, 55, 0},
    };
    struct Place {
        double lat, lon;
    };
    const Place places[] = {{39.9, 116.3}, {-33.868, 151.209}, {48.857, 2.352}};
    for (ln_date m : moments) {
        // The cast drops nothing, as every moment in the table has zero seconds.
        const DateTime t(m.years, m.months, m.days, m.hours, m.minutes, int(m.seconds), DateTimeKind::Utc);
        const double jd = ln_get_julian_day(&m);
        for (const Place& p : places) {
            for (const Body& b : bodies) {
                SCOPED_TRACE(testing::Message() << PlanetNameText(b.name) << " at " << t.ToString() << " lat "
                                                << p.lat);
                PlanetPosData pos;
                // The Moon has a routine of its own; both routines take longitude before latitude
                // and fill the same record.
                if (b.name == PlanetName::MOON)
                    CelestialCoordinates::CalculateHorizontalCoordinatesMoon(p.lon, p.lat, t, pos);
                else
                    CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(p.lon, p.lat, b.name, t, pos);
                double alt = 0, az = 0;
                Reference(b.name, jd, p.lat, p.lon, alt, az);
                // The 0.05° is slack above the published figure, so the Sun may be 0.836° off and
                // the Moon 3.068°. A NaN separation fails as well, since it compares false.
                EXPECT_LE(Separation(pos.alt, pos.az, alt, az), b.largest + 0.05);
            }
        }
    }
}

}  // namespace
}  // namespace skymap
