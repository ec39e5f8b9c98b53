// The precise model's bodies against independent references: JPL's DE405 through casacore's
// measures (apparent topocentric places on the geodetic horizon, no refraction, tools/accuracy's
// reference), and for the Moon near the horizon astropy's ERFA frames and lunar series. Both
// hemispheres and a high latitude; UT1 taken as UTC on every side.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/TrueSky.h"

namespace skymap {
namespace {

struct BodyCase {
    const char* utc;
    double lat, lon;
    PlanetName body;
    double alt, az;  // DE405 (casacore), degrees
};

const BodyCase kBodies[] = {
    {"2026-01-15T12:00:00", 39.9, 116.3, PlanetName::SUN, -31.4158934, 267.7985447},
    {"2026-01-15T12:00:00", 39.9, 116.3, PlanetName::VENUS, -29.8881144, 265.7568961},
    {"2026-01-15T12:00:00", 39.9, 116.3, PlanetName::MARS, -33.1580335, 267.4621296},
    {"2026-01-15T12:00:00", 39.9, 116.3, PlanetName::JUPITER, 36.8996805, 90.5268210},
    {"2026-01-15T12:00:00", 39.9, 116.3, PlanetName::SATURN, 25.2105233, 241.7698409},
    {"2026-01-15T12:00:00", -33.87, 151.21, PlanetName::SUN, -27.5716412, 212.9800093},
    {"2026-01-15T12:00:00", -33.87, 151.21, PlanetName::VENUS, -25.9495409, 214.8500307},
    {"2026-01-15T12:00:00", -33.87, 151.21, PlanetName::MARS, -27.1009485, 211.0629948},
    {"2026-01-15T12:00:00", -33.87, 151.21, PlanetName::JUPITER, 29.0330007, 26.4501707},
    {"2026-01-15T12:00:00", -33.87, 151.21, PlanetName::SATURN, 3.5164506, 268.5544247},
    {"2026-01-15T12:00:00", 69.65, 18.96, PlanetName::SUN, -1.4970309, 195.4778654},
    {"2026-01-15T12:00:00", 69.65, 18.96, PlanetName::VENUS, -1.8608327, 193.1784345},
    {"2026-01-15T12:00:00", 69.65, 18.96, PlanetName::MARS, -2.8413216, 196.6229472},
    {"2026-01-15T12:00:00", 69.65, 18.96, PlanetName::JUPITER, 3.4012235, 21.1001234},
    {"2026-01-15T12:00:00", 69.65, 18.96, PlanetName::SATURN, 11.3361636, 134.5946954},
    {"1995-07-01T18:30:00", 39.9, 116.3, PlanetName::SUN, -19.9493384, 32.0584772},
    {"1995-07-01T18:30:00", 39.9, 116.3, PlanetName::VENUS, -12.8471426, 44.3390753},
    {"1995-07-01T18:30:00", 39.9, 116.3, PlanetName::MARS, -33.6580629, 314.1439097},
    {"1995-07-01T18:30:00", 39.9, 116.3, PlanetName::JUPITER, 2.4971404, 240.0557082},
    {"1995-07-01T18:30:00", 39.9, 116.3, PlanetName::SATURN, 31.0529769, 127.6164533},
    {"1995-07-01T18:30:00", -33.87, 151.21, PlanetName::SUN, -30.5143193, 81.2044652},
    {"1995-07-01T18:30:00", -33.87, 151.21, PlanetName::VENUS, -18.3960333, 74.0522606},
    {"1995-07-01T18:30:00", -33.87, 151.21, PlanetName::MARS, -61.1939165, 184.0086566},
    {"1995-07-01T18:30:00", -33.87, 151.21, PlanetName::JUPITER, 1.5380131, 245.8439653},
    {"1995-07-01T18:30:00", -33.87, 151.21, PlanetName::SATURN, 59.2540052, 15.6673548},
    {"1995-07-01T18:30:00", 69.65, 18.96, PlanetName::SUN, 13.3004684, 301.4561299},
    {"1995-07-01T18:30:00", 69.65, 18.96, PlanetName::VENUS, 9.2220706, 314.8452358},
    {"1995-07-01T18:30:00", 69.65, 18.96, PlanetName::MARS, 18.9696050, 229.0441603},
    {"1995-07-01T18:30:00", 69.65, 18.96, PlanetName::JUPITER, -2.8437242, 152.5107405},
    {"1995-07-01T18:30:00", 69.65, 18.96, PlanetName::SATURN, -19.4157618, 42.6059746},
    {"2044-11-20T22:10:00", 39.9, 116.3, PlanetName::SUN, -10.9423627, 106.9848009},
    {"2044-11-20T22:10:00", 39.9, 116.3, PlanetName::VENUS, 15.1197452, 117.7870444},
    {"2044-11-20T22:10:00", 39.9, 116.3, PlanetName::MARS, -44.0409810, 86.7046329},
    {"2044-11-20T22:10:00", 39.9, 116.3, PlanetName::JUPITER, -61.2257134, 54.1606430},
    {"2044-11-20T22:10:00", 39.9, 116.3, PlanetName::SATURN, -12.9651897, 103.9362293},
    {"2044-11-20T22:10:00", -33.87, 151.21, PlanetName::SUN, 41.5112999, 87.4543152},
    {"2044-11-20T22:10:00", -33.87, 151.21, PlanetName::VENUS, 56.9087716, 50.3934949},
    {"2044-11-20T22:10:00", -33.87, 151.21, PlanetName::MARS, 10.9918807, 112.1979036},
    {"2044-11-20T22:10:00", -33.87, 151.21, PlanetName::JUPITER, -11.6946414, 124.3680810},
    {"2044-11-20T22:10:00", -33.87, 151.21, PlanetName::SATURN, 37.9732406, 88.3416803},
    {"2044-11-20T22:10:00", 69.65, 18.96, PlanetName::SUN, -40.2428819, 353.8408464},
    {"2044-11-20T22:10:00", 69.65, 18.96, PlanetName::VENUS, -28.8899286, 25.4094752},
    {"2044-11-20T22:10:00", 69.65, 18.96, PlanetName::MARS, -37.6636204, 305.1948745},
    {"2044-11-20T22:10:00", 69.65, 18.96, PlanetName::JUPITER, -24.9048955, 278.9007853},
    {"2044-11-20T22:10:00", 69.65, 18.96, PlanetName::SATURN, -38.9771003, 349.4581549},
};

double SeparationArcsec(double alt1, double az1, double alt2, double az2) {
    const double k = M_PI / 180;
    const double c = std::sin(alt1 * k) * std::sin(alt2 * k) + std::cos(alt1 * k) * std::cos(alt2 * k) * std::cos((az1 - az2) * k);
    return std::acos(std::fmin(1.0, c)) / k * 3600;
}

truesky::Moment At(const char* utc) { return truesky::MomentFromUtc(*DateTime::ParseIso8601(std::string(utc) + "Z")); }

TEST(TrueSkyBodies, TopocentricPlacesMatchDE405) {
    for (const BodyCase& c : kBodies) {
        SCOPED_TRACE(testing::Message() << c.utc << " " << c.lat << " " << PlanetNameText(c.body));
        PlanetPosData p;
        truesky::BodyPlace(c.body, At(c.utc), truesky::Observer{c.lat, c.lon, 0}, p);
        EXPECT_LT(SeparationArcsec(p.alt, p.az, c.alt, c.az), c.body == PlanetName::SUN ? 1.0 : 2.0);
    }
}

TEST(TrueSkyBodies, TheMoonMatchesDE405AndAstropyNearTheHorizon) {
    // DE405's geocentric apparent place of date.
    const struct { const char* utc; double ra, dec; } geocentric[] = {
        {"2026-01-15T12:00:00", 256.52087075, -27.95632714},
        {"1995-07-01T18:30:00", 141.97372085, 9.89614268},
        {"2044-11-20T22:10:00", 251.95064385, -27.39719028},
    };
    for (const auto& g : geocentric) {
        const truesky::Equatorial e = truesky::BodyGeocentric(PlanetName::MOON, At(g.utc));
        EXPECT_LT(SeparationArcsec(e.dec, e.ra * 15, g.dec, g.ra), 1.0) << g.utc;
    }
    // Low in the sky, where the parallax is nearly a degree: astropy's topocentric place
    // (its series is good to a few arcseconds).
    const struct { const char* utc; double lat, lon, alt, az; } low[] = {
        {"2026-07-01T13:10:00", 39.9, 116.3, 0.7423155633934041, 123.1047031840773},
        {"2026-03-10T01:50:00", -33.87, 151.21, 2.6555338783594062, 240.44714781513738},
        {"2026-10-05T15:40:00", 69.65, 18.96, 3.5000093919928266, 318.58592446764567},
    };
    for (const auto& l : low) {
        PlanetPosData p;
        truesky::BodyPlace(PlanetName::MOON, At(l.utc), truesky::Observer{l.lat, l.lon, 0}, p);
        EXPECT_LT(SeparationArcsec(p.alt, p.az, l.alt, l.az), 10.0) << l.utc;
        // Without the parallax the Moon would stand most of a degree higher.
        const truesky::Equatorial e = truesky::BodyGeocentric(PlanetName::MOON, At(l.utc));
        EXPECT_GT(SeparationArcsec(e.dec, e.ra * 15, p.dec, p.ra), 1800) << l.utc;
    }
}

}  // namespace
}  // namespace skymap
