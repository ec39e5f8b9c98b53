// Jupiter's moons, Saturn's rings and the planets' discs against Meeus's worked examples
// (Astronomical Algorithms, 2nd ed.: examples 43.a, 44.a, 44.b, 45.a) and published dates.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/PlanetDetail.h"
#include "astro/TrueSky.h"

namespace skymap {
namespace {

using namespace planetdetail;

truesky::Moment At(int y, int mo, int d, int h = 0, int mi = 0) {
    truesky::Moment m;
    EXPECT_TRUE(truesky::MomentFromCalendar(y, mo, d, h, mi, 0, m));
    return m;
}

// 1992 December 16, 0h UT (JDE 2448972.50068).
TEST(GalileanMoons, MatchMeeussWorkedExamples) {
    const truesky::Moment m = At(1992, 12, 16);
    const Disc jupiter = DiscOf(PlanetName::JUPITER, m);
    EXPECT_NEAR(jupiter.axisAngle, 24.80, 0.1);  // example 43.a's P
    const auto moons = GalileanMoons(2448972.50068, jupiter);
    // Example 44.a, this very method, to its printed two decimals.
    const double low[4][2] = {{-3.44, 0.21}, {7.44, 0.25}, {1.24, 0.65}, {7.08, 1.10}};
    // Example 44.b, the full theory: the figure that counts, within 10″ on the sky.
    const double full[4][2] = {{-3.4502, 0.2137}, {7.4418, 0.2753}, {1.2011, 0.5900}, {7.0720, 1.0291}};
    for (int i = 0; i < 4; ++i) {
        const MoonPlace& p = moons[std::size_t(i)];
        EXPECT_NEAR(p.x, low[i][0], 0.006) << MoonName(GalileanMoon(i));
        EXPECT_NEAR(p.y, low[i][1], 0.006) << MoonName(GalileanMoon(i));
        const double dx = (p.x - full[i][0]) * jupiter.radiusArcsec, dy = (p.y - full[i][1]) * jupiter.radiusArcsec;
        EXPECT_LT(std::hypot(dx, dy), 10.0) << MoonName(GalileanMoon(i));
        // On the sky the offset keeps its length, turned by the axis.
        EXPECT_NEAR(std::hypot(p.east, p.north), std::hypot(p.x, p.y) * jupiter.radiusArcsec, 1e-6);
    }
    // Ganymede is 1.24 radii west: west is towards smaller right ascension.
    EXPECT_LT(moons[2].east, 0);
    EXPECT_NEAR(jupiter.radiusArcsec, 33.5 / 2 * 1.0, 1.0);  // the example's disc, 33.5″ across
}

// Over a month of hours: hidden behind the disc only on the far side, in front only on the near
// side, and each moon eclipsed for about the share of its orbit Jupiter's shadow covers.
TEST(GalileanMoons, HiddenOnlyWhereTheGeometrySaysSo) {
    const truesky::Moment m = At(2026, 1, 15);
    const Disc jupiter = DiscOf(PlanetName::JUPITER, m);
    int eclipsed[4] = {}, occulted[4] = {}, shadows[4] = {}, hours = 24 * 30;
    for (int h = 0; h < hours; ++h) {
        const auto moons = GalileanMoons(m.JdTT() + h / 24.0, jupiter);
        for (int i = 0; i < 4; ++i) {
            const MoonPlace& p = moons[std::size_t(i)];
            ASSERT_FALSE(p.behindDisc && p.transit);
            ASSERT_TRUE(!p.behindDisc || !p.nearer);
            ASSERT_TRUE(!p.transit || p.nearer);
            ASSERT_FALSE(p.shadowOnDisc && p.inShadow);
            eclipsed[i] += p.inShadow;
            occulted[i] += p.behindDisc;
            shadows[i] += p.shadowOnDisc;
        }
    }
    // Io: a shadow 2 radii wide on an orbit of 2π·5.9 radii, about 5 %; Callisto: at most 2.5 %.
    EXPECT_NEAR(eclipsed[0] / double(hours), 1 / (3.14159 * 5.9), 0.015);
    EXPECT_GT(occulted[0], 0);
    // Its shadow crosses the disc as long as it is eclipsed behind it: the same chord of the orbit.
    EXPECT_NEAR(shadows[0], eclipsed[0], 0.15 * eclipsed[0]);  // one crossing more or less in the month
    EXPECT_LT(eclipsed[3] / double(hours), 0.03);
}

// Example 45.a: 1992 December 16, 0h TD: B = 16.442°, P = 6.741°, ring A's outer edge 35.87″
// by 10.15″ (full axes).
TEST(SaturnRings, TiltAgainstMeeusAndTheEdgeOnCrossingOf2025) {
    truesky::Moment m = At(1992, 12, 15, 23, 59);  // 0h TD is 59 s earlier in UT
    const Rings r = SaturnRings(DiscOf(PlanetName::SATURN, m));
    EXPECT_NEAR(r.tilt, 16.442, 0.03);
    EXPECT_NEAR(r.axisAngle, 6.741, 0.05);
    // Meeus's 375.35″/Δ is an older edge of ring A (136 100 km); this takes 136 775 km, 0.5 % wider.
    EXPECT_NEAR(2 * r.outerMajor, 35.87 * 136775 / 136100, 0.03);
    EXPECT_NEAR(2 * r.outerMinor, 10.15 * 136775 / 136100, 0.03);
    // The Earth crossed the ring plane on 2025 March 23: north of it before, south after.
    EXPECT_NEAR(SaturnRings(DiscOf(PlanetName::SATURN, At(2025, 3, 23, 12))).tilt, 0, 0.1);
    EXPECT_GT(SaturnRings(DiscOf(PlanetName::SATURN, At(2025, 1, 23))).tilt, 0.5);
    EXPECT_LT(SaturnRings(DiscOf(PlanetName::SATURN, At(2025, 5, 23))).tilt, -0.5);
    // Widest open in 2017 (about 27°, the north face).
    EXPECT_NEAR(SaturnRings(DiscOf(PlanetName::SATURN, At(2017, 10, 16))).tilt, 27.0, 0.3);
}

// Venus at its greatest eastern elongation (2025 January 10): half lit, the lit side towards
// the Sun in the west; and nearly full near superior conjunction (2025 October … 2026 January 6).
TEST(PlanetDiscs, VenusShowsItsPhase) {
    const Disc half = DiscOf(PlanetName::VENUS, At(2025, 1, 10));
    EXPECT_NEAR(half.illuminated, 0.5, 0.04);
    EXPECT_GT(half.brightLimbAngle, 180);  // the Sun is west of an evening Venus
    EXPECT_GT(DiscOf(PlanetName::VENUS, At(2026, 1, 6)).illuminated, 0.99);
    EXPECT_EQ(DiscOf(PlanetName::MOON, At(2025, 1, 10)).radiusArcsec, 0);
}

TEST(GalileanMoons, NamesInEitherLanguage) {
    GalileanMoon m;
    EXPECT_TRUE(ParseMoonName("IO", m));
    EXPECT_EQ(m, GalileanMoon::Io);
    EXPECT_TRUE(ParseMoonName("木卫四", m));
    EXPECT_EQ(m, GalileanMoon::Callisto);
    EXPECT_FALSE(ParseMoonName("titan", m));
}

}  // namespace
}  // namespace skymap
