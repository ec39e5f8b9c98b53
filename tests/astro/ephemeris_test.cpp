// The ephemeris routines against fixed reference values and libnova.
#include <gtest/gtest.h>
#include <libnova/libnova.h>

#include <cmath>

#include "astro/CelestialCoordinates.h"

namespace skymap {
namespace {

using CC = CelestialCoordinates;
const DateTime kJ2000(2000, 1, 1, 12, 0, 0, DateTimeKind::Utc);

TEST(Ephemeris, SiderealTimeAtJ2000IsExact) {
    EXPECT_EQ(CC::DaysSinceJ2000(kJ2000), 0.0);
    EXPECT_EQ(CC::LocalSiderealTime(0, 0), 280.46063232421875);
    // Brought into 0..360 from either side.
    EXPECT_NEAR(CC::LocalSiderealTime(100, 0), 20.46063232421875, 1e-12);
    EXPECT_NEAR(CC::LocalSiderealTime(-300, 0), 340.46063232421875, 1e-12);
}

// libnova's mean sidereal time of the same moments. The module keeps the sidereal rate as its
// nearest single-precision value, which gains 0.0034° a year from J2000 (docs/accuracy.md).
TEST(Ephemeris, SiderealTimeFollowsLibnovaAndStaysInOneTurn) {
    const double days[] = {0.5, -0.5, 1, 9500.125, 9861.37, -3652.5, 18262.5, 16436.000001, -36525.25};
    const double longitudes[] = {0, 116.3, -74.006, 180, -180, 359.9};
    for (double d : days)
        for (double lon : longitudes) {
            SCOPED_TRACE(testing::Message() << d << " " << lon);
            const double lst = CC::LocalSiderealTime(lon, d);
            EXPECT_GE(lst, 0.0);
            EXPECT_LE(lst, 360.0);
            const double want = std::fmod(ln_get_mean_sidereal_time(2451545.0 + d) * 15 + lon + 720, 360);
            const double years = std::fabs(d) / 365.25;
            const double diff = std::remainder(lst - want, 360.0);
            EXPECT_NEAR(diff, 0.0, 0.0035 * years + 0.001);
        }
    // The ends: a positive angle may stop at 360 itself, a negative one at 0.
    EXPECT_EQ(CC::LocalSiderealTime(-280.46063232421875 + 360, 0), 360.0);
    EXPECT_EQ(CC::LocalSiderealTime(-280.46063232421875, 0), 0.0);
    EXPECT_EQ(CC::LocalSiderealTime(-280.46063232421875 - 360, 0), 0.0);
}

struct BodyCase {
    PlanetName body;
    double ra, dec, distance, ha, alt, az;  // NaN: not listed
};

// Reference values for 2000-01-01 12:00:00 UTC at 116.3 E, 39.9 N, to the listed decimals.
TEST(Ephemeris, BodiesAtJ2000InBeijing) {
    const double n = NAN;
    const BodyCase cases[] = {
        {PlanetName::SUN, 281.290, -23.033, 0.98331, 115.470, -33.683, 266.810},
        {PlanetName::MARS, 330.527, -13.181, 1.850, n, 8.903, 244.416},
        {PlanetName::MOON, 221.896, -10.786, n, n, -60.490, 349.110},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(PlanetNameText(c.body));
        PlanetPosData p;
        AltAzDistance r = c.body == PlanetName::MOON
                              ? CC::CalculateHorizontalCoordinatesMoon(116.3f, 39.9f, kJ2000, p)
                              : CC::CalculateHorizontalCoordinatesPlanets(116.3f, 39.9f, c.body, kJ2000, p);
        auto check = [](double want, double got, double tol) {
            if (!std::isnan(want)) {
                EXPECT_NEAR(got, want, tol);
            }
        };
        check(c.ra, p.ra, 5e-4);
        check(c.dec, p.dec, 5e-4);
        check(c.distance, p.distance, c.body == PlanetName::SUN ? 5e-6 : 5e-4);
        check(c.ha, p.ha, 5e-4);
        check(c.alt, p.alt, 5e-4);
        check(c.az, p.az, 5e-4);
        // The returned singles are the record's values rounded last.
        EXPECT_EQ(r.altitude, float(p.alt));
        EXPECT_EQ(r.azimuth, float(p.az));
        EXPECT_EQ(r.distance, float(p.distance));
    }
}

TEST(Ephemeris, NamesPastPlutoGiveTheSun) {
    PlanetPosData sun, other;
    CC::PlanetAt(116.3, 39.9, PlanetName::SUN, 1234.5, sun);
    CC::PlanetAt(116.3, 39.9, static_cast<PlanetName>(12), 1234.5, other);
    EXPECT_EQ(sun.ra, other.ra);
    EXPECT_EQ(sun.alt, other.alt);
}

TEST(Ephemeris, DueSouthTakesTheAzimuthItself) {
    // Hour angle zero: sin H is 0, not positive, so the object keeps A = 180.
    double alt, az;
    CC::HorizontalFromHourAngle(0, 10 * CC::k, 40 * CC::k, alt, az);
    EXPECT_NEAR(alt, 60, 1e-5);
    EXPECT_NEAR(az, 180, 1e-5);  // single-precision pi in degrees
    // The same through the star routine: right ascension on the meridian.
    double ra = CC::LocalSiderealTime(116.3f, 100.25) / 15;
    AltAz s = CC::StarAt(116.3f, 39.9f, ra, -20, 100.25);
    EXPECT_NEAR(s.azimuth, 180, 1e-3);
}

TEST(Ephemeris, Mod2PiFloorsInSinglePrecision) {
    const double TWO_PI = CC::TWO_PI;
    const struct {
        double in, out;
    } cases[] = {
        {-0.1, TWO_PI - 0.1}, {TWO_PI, 0}, {0, 0}, {3, 3}, {7, 7 - TWO_PI}, {-7, 2 * TWO_PI - 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(CC::Mod2Pi(c.in), c.out, 1e-12);
    }
}

TEST(Ephemeris, TrueAnomalyOfACircleIsTheMeanAnomaly) {
    for (double M : {0.0, 0.5, 3.0, 3.5, 6.0}) {
        SCOPED_TRACE(M);
        double nu = CC::TrueAnomaly(M, 0);
        EXPECT_NEAR(nu, M, 1e-6);
        EXPECT_GE(nu, 0);
        EXPECT_LT(nu, CC::TWO_PI);
    }
}

TEST(Ephemeris, PoleAzimuthIsNeverNaN) {
    // Rounding pushes the acos argument past 1 for the pole at many latitudes (30.0 is one).
    for (int tenth = -899; tenth <= 899; ++tenth) {
        float lat = tenth / 10.0f;
        AltAz pole = CC::StarAt(116.3, lat, 0, 90, 9500.125);
        if (std::isnan(pole.azimuth)) FAIL() << "NaN azimuth at latitude " << lat;
        EXPECT_NEAR(pole.altitude, lat, 1e-4) << lat;
    }
    AltAz at30 = CC::StarAt(0, 30.0f, 0, 90, 0);
    EXPECT_FALSE(std::isnan(at30.azimuth));
    EXPECT_NEAR(at30.azimuth, 0, 1e-3);
}

TEST(Ephemeris, PlanetNamesRoundTrip) {
    for (int i = 0; i < kPlanetCount; ++i) {
        PlanetName n;
        ASSERT_TRUE(ParsePlanetName(PlanetNameText(static_cast<PlanetName>(i)), n));
        EXPECT_EQ(static_cast<int>(n), i);
    }
    PlanetName n;
    EXPECT_TRUE(ParsePlanetName("mars", n));
    EXPECT_EQ(n, PlanetName::MARS);
    EXPECT_FALSE(ParsePlanetName("Vulcan", n));
    EXPECT_FALSE(ParsePlanetName("", n));
}

}  // namespace
}  // namespace skymap
