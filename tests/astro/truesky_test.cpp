// The precise model against published values: the leap-second table, the historical ΔT, and
// the worked examples of Meeus's Astronomical Algorithms (2nd ed.), which were computed with
// the full VSOP87 and ELP theories and the FK5 system, independently of this code.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/TrueSky.h"

namespace skymap {
namespace {

using namespace truesky;

// A moment given directly in TT (Meeus's examples are in dynamical time), ΔT set by hand.
Moment AtTT(double jd, double deltaT) {
    Moment m;
    m.tt1 = 2400000.5;
    m.tt2 = jd - 2400000.5;
    m.deltaT = deltaT;
    m.ut1a = m.tt1;
    m.ut1b = m.tt2 - deltaT / 86400;
    m.utc1 = m.ut1a, m.utc2 = m.ut1b;
    return m;
}

double Arcsec(double degrees) { return degrees * 3600; }
double RaDiffArcsec(double aHours, double bHours, double decDeg) {
    return Arcsec(std::remainder((aHours - bHours) * 15, 360.0)) * std::cos(decDeg * M_PI / 180);
}

TEST(TrueSkyTime, LeapSecondAndTheSecondsAroundIt) {
    Moment before, leap, after;
    ASSERT_TRUE(MomentFromCalendar(2016, 12, 31, 23, 59, 59, before));
    ASSERT_TRUE(MomentFromCalendar(2016, 12, 31, 23, 59, 60, leap));
    ASSERT_TRUE(MomentFromCalendar(2017, 1, 1, 0, 0, 0, after));
    // TAI − UTC was 36 s through the leap second and 37 s after it; TT = TAI + 32.184 s.
    EXPECT_EQ(TtText(leap), "2017-01-01T00:01:08.184000");
    EXPECT_EQ(TtText(after), "2017-01-01T00:01:09.184000");
    EXPECT_NEAR((leap.JdTT() - before.JdTT()) * 86400, 1.0, 1e-4);
    EXPECT_NEAR((after.JdTT() - leap.JdTT()) * 86400, 1.0, 1e-4);
    EXPECT_NEAR(before.deltaT, 68.184, 1e-9);
    EXPECT_NEAR(after.deltaT, 69.184, 1e-9);
    // A 61st second on an ordinary day is no moment.
    EXPECT_FALSE(MomentFromCalendar(2016, 12, 30, 23, 59, 60.5, leap));
    // The same instant from the calendar and from a DateTime.
    const Moment fromDate = MomentFromUtc(DateTime(2017, 1, 1, 0, 0, 0, DateTimeKind::Utc));
    EXPECT_NEAR((fromDate.JdTT() - after.JdTT()) * 86400, 0.0, 1e-4);
}

TEST(TrueSkyTime, DeltaTBeforeUtcFollowsTheObservedValues) {
    // Observed ΔT (Morrison & Stephenson; the Astronomical Almanac), seconds.
    const struct { double year, deltaT; } observed[] = {
        {1820, 12.0}, {1870, 1.6}, {1900, -2.7}, {1910, 10.4}, {1920, 21.2}, {1930, 24.0}, {1940, 24.3},
        {1950, 29.1}, {1955, 31.1}};
    for (const auto& o : observed) EXPECT_NEAR(DeltaTModel(o.year), o.deltaT, 0.8) << o.year;
    // Before 1960 the moment is UT and TT follows the model.
    Moment m;
    ASSERT_TRUE(MomentFromCalendar(1950, 1, 1, 0, 0, 0, m));
    EXPECT_NEAR(m.deltaT, 29.1, 0.8);
    EXPECT_NEAR((m.JdTT() - m.JdUT1()) * 86400, m.deltaT, 1e-4);
}

TEST(TrueSkyBodies, MeeusWorkedExamples) {
    // Example 25.b: the Sun on 1992 October 13.0 TD, with the full VSOP87.
    Equatorial sun = BodyGeocentric(PlanetName::SUN, AtTT(2448908.5, 59));
    EXPECT_NEAR(RaDiffArcsec(sun.ra, (13 + 13 / 60.0 + 30.749 / 3600), sun.dec), 0.0, 0.2);
    EXPECT_NEAR(Arcsec(sun.dec - -(7 + 47 / 60.0 + 1.74 / 3600)), 0.0, 0.2);
    // Example 33.a: Venus on 1992 December 20.0 TD.
    Equatorial venus = BodyGeocentric(PlanetName::VENUS, AtTT(2448976.5, 59));
    EXPECT_NEAR(RaDiffArcsec(venus.ra, (21 + 4 / 60.0 + 41.454 / 3600), venus.dec), 0.0, 0.3);
    EXPECT_NEAR(Arcsec(venus.dec - -(18 + 53 / 60.0 + 16.84 / 3600)), 0.0, 0.3);
    // Example 47.a: the Moon on 1992 April 12.0 TD (Meeus's series is a shortened ELP, good to
    // about 10″ in longitude and 4″ in latitude).
    double distance;
    Equatorial moon = BodyGeocentric(PlanetName::MOON, AtTT(2448724.5, 59), &distance);
    EXPECT_NEAR(RaDiffArcsec(moon.ra, 134.688470 / 15, moon.dec), 0.0, 12);
    EXPECT_NEAR(Arcsec(moon.dec - 13.768368), 0.0, 6);
    EXPECT_NEAR(distance * 149597870.7, 368409.7, 5);
}

TEST(TrueSkyStars, MeeusApparentPlaceOfThetaPersei) {
    // Example 23.a: θ Persei on 2028 November 13.19 TD, from its J2000 place and proper motion.
    const double ra = 2 + 44 / 60.0 + 11.986 / 3600, dec = 49 + 13 / 60.0 + 42.48 / 3600;
    const double pmRa = 0.03425 * 15 * 1000 * std::cos(dec * M_PI / 180), pmDec = -89.5;  // mas a year
    StarFrame frame(AtTT(2462088.69, 72), Observer{});
    Equatorial a = frame.Apparent(ra, dec, pmRa, pmDec);
    // Meeus works in FK5 with the IAU 1976 precession and 1980 nutation; IAU 2006/2000A
    // differ from them by up to a few tenths of an arcsecond over the 29 years.
    EXPECT_NEAR(RaDiffArcsec(a.ra, 41.5599646 / 15, a.dec), 0.0, 0.25);
    EXPECT_NEAR(Arcsec(a.dec - 49.3520685), 0.0, 0.25);
    // Without the proper motion the place is 28.9 years of it off (9.7″ and 2.6″).
    Equatorial still = frame.Apparent(ra, dec);
    EXPECT_GT(std::fabs(RaDiffArcsec(still.ra, a.ra, a.dec)), 9);
}

TEST(TrueSkyStars, RefractionIsTheStandardOneAndOnlyLifts) {
    // The standard refraction at the apparent horizon is about 34′, at 45° about 1′ (Bennett).
    EXPECT_NEAR(Refraction(-34.5 / 60) * 60, 34.5, 0.6);
    EXPECT_NEAR(Refraction(45) * 60, 0.97, 0.03);
    EXPECT_NEAR(Refraction(90), 0.0, 1e-4);
    for (double h = -1; h < 90; h += 0.5) EXPECT_GE(Refraction(h), 0.0) << h;
    // Nothing below the seen horizon is lifted into view.
    EXPECT_EQ(Refraction(-30), 0.0);
}

TEST(TrueSkyModel, NamesAndTheDefault) {
    AstroModel m;
    EXPECT_TRUE(ParseAstroModel("Classic", m));
    EXPECT_EQ(m, AstroModel::Classic);
    EXPECT_TRUE(ParseAstroModel("precise", m));
    EXPECT_EQ(m, AstroModel::Precise);
    EXPECT_FALSE(ParseAstroModel("exact", m));
    EXPECT_STREQ(AstroModelName(AstroModel::Classic), "classic");
}

}  // namespace
}  // namespace skymap
