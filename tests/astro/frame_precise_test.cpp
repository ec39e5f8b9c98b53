// The precise model's star places and the scene frame against astropy (5.2, its ERFA-based
// ICRS → AltAz frames, no refraction, UT1 taken as UTC), independent of this code's own chain:
// every moment is given as a UTC text, every star as its J2000 place and Hipparcos proper motion.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Cele.h"
#include "astro/SkyTime.h"
#include "core/Singleton.h"
#include "platform/core/clock.h"

namespace skymap {
namespace {

struct StarCase {
    const char* utc;
    double lat, lon, ra, dec, pmRa, pmDec;  // degrees; hours; mas a year (the first times cos δ)
    double alt, az;                         // astropy's geometric topocentric place, degrees
};

const StarCase kStars[] = {
    {"2026-01-15T04:00:00", 39.9, 116.3, 6.752477, -16.716116, -546.01, -1223.08, -65.4708116, 21.9945730},  // Sirius, Beijing
    {"2026-01-15T04:00:00", 39.9, 116.3, 14.261208, 19.182409, -1093.45, -1999.4, 22.0863458, 276.8751906},  // Arcturus, Beijing
    {"2026-01-15T04:00:00", 39.9, 116.3, 2.530195, 89.264109, 44.22, -11.74, 39.6284258, 0.7267663},  // Polaris, Beijing
    {"2026-01-15T04:00:00", 39.9, 116.3, 6.399197, -52.695661, 19.99, 23.67, -73.6829914, 146.6154655},  // Canopus, Beijing
    {"2026-01-15T04:00:00", -33.87, 151.21, 6.752477, -16.716116, -546.01, -1223.08, -24.1305411, 132.9275862},  // Sirius, Sydney
    {"2026-01-15T04:00:00", -33.87, 151.21, 14.261208, 19.182409, -1093.45, -1999.4, -28.1004456, 274.9956093},  // Arcturus, Sydney
    {"2026-01-15T04:00:00", -33.87, 151.21, 2.530195, 89.264109, 44.22, -11.74, -33.7683442, 0.7376044},  // Polaris, Sydney
    {"2026-01-15T04:00:00", -33.87, 151.21, 6.399197, -52.695661, 19.99, 23.67, 6.7761206, 152.2726513},  // Canopus, Sydney
    {"2026-01-15T04:00:00", 69.65, 18.96, 6.752477, -16.716116, -546.01, -1223.08, -16.3738543, 265.8859976},  // Sirius, Tromso
    {"2026-01-15T04:00:00", 69.65, 18.96, 14.261208, 19.182409, -1093.45, -1999.4, 37.8473802, 155.0531364},  // Arcturus, Tromso
    {"2026-01-15T04:00:00", 69.65, 18.96, 2.530195, 89.264109, 44.22, -11.74, 69.1266812, 359.0497536},  // Polaris, Tromso
    {"2026-01-15T04:00:00", 69.65, 18.96, 6.399197, -52.695661, 19.99, 23.67, -50.6443574, 251.3222269},  // Canopus, Tromso
    {"1995-07-01T18:30:00", 39.9, 116.3, 6.752477, -16.716116, -546.01, -1223.08, -53.9210189, 59.2693745},  // Sirius, Beijing
    {"1995-07-01T18:30:00", 39.9, 116.3, 14.261208, 19.182409, -1093.45, -1999.4, 5.4136081, 290.5812451},  // Arcturus, Beijing
    {"1995-07-01T18:30:00", 39.9, 116.3, 2.530195, 89.264109, 44.22, -11.74, 39.9808561, 0.9873029},  // Polaris, Beijing
    {"1995-07-01T18:30:00", 39.9, 116.3, 6.399197, -52.695661, 19.99, 23.67, -61.7194493, 129.3650119},  // Canopus, Beijing
    {"1995-07-01T18:30:00", -33.87, 151.21, 6.752477, -16.716116, -546.01, -1223.08, -8.7897638, 117.0156594},  // Sirius, Sydney
    {"1995-07-01T18:30:00", -33.87, 151.21, 14.261208, 19.182409, -1093.45, -1999.4, -46.8685110, 262.1309568},  // Arcturus, Sydney
    {"1995-07-01T18:30:00", -33.87, 151.21, 2.530195, 89.264109, 44.22, -11.74, -33.3654620, 0.6845581},  // Polaris, Sydney
    {"1995-07-01T18:30:00", -33.87, 151.21, 6.399197, -52.695661, 19.99, 23.67, 16.7736344, 142.9629074},  // Canopus, Sydney
    {"1995-07-01T18:30:00", 69.65, 18.96, 6.752477, -16.716116, -546.01, -1223.08, -24.0844814, 287.4212282},  // Sirius, Tromso
    {"1995-07-01T18:30:00", 69.65, 18.96, 14.261208, 19.182409, -1093.45, -1999.4, 39.5442410, 182.3628186},  // Arcturus, Tromso
    {"1995-07-01T18:30:00", 69.65, 18.96, 2.530195, 89.264109, 44.22, -11.74, 68.8888844, 359.9659409},  // Polaris, Tromso
    {"1995-07-01T18:30:00", 69.65, 18.96, 6.399197, -52.695661, 19.99, 23.67, -58.2837806, 270.6727023},  // Canopus, Tromso
    {"2044-11-20T22:10:00", 39.9, 116.3, 6.752477, -16.716116, -546.01, -1223.08, 18.0778605, 228.0314220},  // Sirius, Beijing
    {"2044-11-20T22:10:00", 39.9, 116.3, 14.261208, 19.182409, -1093.45, -1999.4, 30.9486271, 90.4482928},  // Arcturus, Beijing
    {"2044-11-20T22:10:00", 39.9, 116.3, 2.530195, 89.264109, 44.22, -11.74, 39.8557010, 359.2742721},  // Polaris, Beijing
    {"2044-11-20T22:10:00", 39.9, 116.3, 6.399197, -52.695661, 19.99, 23.67, -13.3848490, 209.8736659},  // Canopus, Beijing
    {"2044-11-20T22:10:00", -33.87, 151.21, 6.752477, -16.716116, -546.01, -1223.08, 15.3523242, 259.8500944},  // Sirius, Sydney
    {"2044-11-20T22:10:00", -33.87, 151.21, 14.261208, 19.182409, -1093.45, -1999.4, 29.8742131, 33.2179602},  // Arcturus, Sydney
    {"2044-11-20T22:10:00", -33.87, 151.21, 2.530195, 89.264109, 44.22, -11.74, -34.2222323, 359.4765987},  // Polaris, Sydney
    {"2044-11-20T22:10:00", -33.87, 151.21, 6.399197, -52.695661, 19.99, 23.67, 27.4315820, 223.0075458},  // Canopus, Sydney
    {"2044-11-20T22:10:00", 69.65, 18.96, 6.752477, -16.716116, -546.01, -1223.08, -3.1840720, 132.9479639},  // Sirius, Tromso
    {"2044-11-20T22:10:00", 69.65, 18.96, 14.261208, 19.182409, -1093.45, -1999.4, -0.5183909, 16.6194321},  // Arcturus, Tromso
    {"2044-11-20T22:10:00", 69.65, 18.96, 2.530195, 89.264109, 44.22, -11.74, 70.2079587, 0.0871852},  // Polaris, Tromso
    {"2044-11-20T22:10:00", 69.65, 18.96, 6.399197, -52.695661, 19.99, 23.67, -36.5134678, 148.2904149},  // Canopus, Tromso
};

double Separation(double alt1, double az1, double alt2, double az2) {
    const double k = M_PI / 180;
    const double c = std::sin(alt1 * k) * std::sin(alt2 * k) + std::cos(alt1 * k) * std::cos(alt2 * k) * std::cos((az1 - az2) * k);
    return std::acos(std::fmin(1.0, c)) / k;
}

double Arcsec(Vector3 a, Vector3 b) {
    double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    double dot = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (la * lb);
    return std::acos(std::fmin(1.0, dot)) * 206264.80624709636;
}

Vector3 Direction(double alt, double az) {
    const double k = M_PI / 180;
    return Vector3(float(std::cos(alt * k) * std::sin(az * k)), float(std::sin(alt * k)), float(std::cos(alt * k) * std::cos(az * k)));
}

TEST(TrueSkyStars, ObservedPlacesMatchAstropyWithinAnArcsecond) {
    for (const StarCase& c : kStars) {
        SCOPED_TRACE(testing::Message() << c.utc << " " << c.lat << " " << c.ra);
        const DateTime utc = *DateTime::ParseIso8601(std::string(c.utc) + "Z");
        truesky::StarFrame frame(truesky::MomentFromUtc(utc), truesky::Observer{c.lat, c.lon, 0});
        const truesky::Horizontal h = frame.Observed(c.ra, c.dec, c.pmRa, c.pmDec);
        EXPECT_LT(Separation(h.altitude, h.azimuth, c.alt, c.az) * 3600, 1.0);
    }
}

// The scene: the star field placed three hours earlier, turned by the frame's rotation to the
// moment, stands where astropy puts each star at that moment.
class PreciseFrameTest : public ::testing::Test {
protected:
    SimulatedClock clock;
    void SetUp() override {
        Clock::Set(&clock);
        SetAstroModel(AstroModel::Precise);
    }
    void TearDown() override {
        _Cele::ResetForTests();
        ResetAllSingletons();
        Clock::Set(nullptr);
    }
};

TEST_F(PreciseFrameTest, TurnedStarFieldMatchesAstropy) {
    for (const StarCase& c : kStars) {
        SCOPED_TRACE(testing::Message() << c.utc << " " << c.lat << " " << c.ra);
        const DateTime utc = *DateTime::ParseIso8601(std::string(c.utc) + "Z");
        _Cele::ResetForTests();
        clock.Set(utc.AddHours(-3), TimeSpan(8, 0, 0));
        _Cele::InitFrame(float(c.lat), float(c.lon), 777);
        _Cele::SetStarPlacement(float(c.lat), float(c.lon), utc.AddHours(-3));
        const Vector3 placed = _Cele::PlacedPosition(c.ra, c.dec, c.pmRa, c.pmDec);
        // Three hours on: one tick at 2 h 59 min 30 s, then frames turn the rest of the way.
        clock.Set(utc.AddSeconds(-30), TimeSpan(8, 0, 0));
        _Cele::OnSkyTimeTick();
        clock.Set(utc, TimeSpan(8, 0, 0));
        _Cele::Update();
        // The float rotation and positions hold about 0.1″; aberration moves 0.04″ in 3 h.
        EXPECT_LT(Arcsec(_Cele::EarchQuaternion * placed, Direction(c.alt, c.az)), 1.0);
    }
}

TEST_F(PreciseFrameTest, ANewPlaceTurnsTheFieldToItsHorizon) {
    // Placed at Beijing; the observer then moves to Sydney: Canopus as astropy sees it there.
    const StarCase& sydney = kStars[7];
    const DateTime utc = *DateTime::ParseIso8601(std::string(sydney.utc) + "Z");
    clock.Set(utc, TimeSpan(8, 0, 0));
    _Cele::InitFrame(39.9f, 116.3f, 777);
    _Cele::SetStarPlacement(39.9f, 116.3f, utc);
    const Vector3 placed = _Cele::PlacedPosition(sydney.ra, sydney.dec, sydney.pmRa, sydney.pmDec);
    _Cele::ChangeLatLon(float(sydney.lat), float(sydney.lon));
    _Cele::Update();
    EXPECT_LT(Arcsec(_Cele::EarchQuaternion * placed, Direction(sydney.alt, sydney.az)), 1.0);
    // The pole of the frame is the true pole above the new horizon.
    EXPECT_NEAR(std::asin(_Cele::EarthAxis.y) * 180 / M_PI, sydney.lat, 1e-4);
}

}  // namespace
}  // namespace skymap
