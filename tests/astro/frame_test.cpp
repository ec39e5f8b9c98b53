// The celestial frame: pole and equinox directions, sphere positions, and the star field's
// rotation through time and location changes, checked by turning star positions with it.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "platform/core/clock.h"

namespace skymap {
namespace {

using CC = CelestialCoordinates;

// Angle between two directions in degrees, in double so tiny angles stay resolved.
double AngleDeg(Vector3 a, Vector3 b) {
    double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    double la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz);
    double dx = ax / la - bx / lb, dy = ay / la - by / lb, dz = az / la - bz / lb;
    return 2 * std::asin(std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2)) * 57.29577951308232;
}

// Angle of the rotation that takes a onto b, from the vector part of conj(a) * b in double.
double QuatAngleDeg(Quaternion a, Quaternion b) {
    double ax = -a.x, ay = -a.y, az = -a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    double w = aw * bw - ax * bx - ay * by - az * bz;
    double x = aw * bx + ax * bw + ay * bz - az * by;
    double y = aw * by - ax * bz + ay * bw + az * bx;
    double z = aw * bz + ax * by - ay * bx + az * bw;
    return 2 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) * 57.29577951308232;
}

// The direction the fixed-star routine gives for a place and moment.
Vector3 StarDirection(double ra, double dec, float lat, float lon, DateTime utc) {
    AltAz h = CC::CalculateHorizontalCoordinatesStar(lon, lat, ra, dec, utc);
    double a = h.altitude * CC::k, z = h.azimuth * CC::k;
    return Vector3(float(std::cos(a) * std::sin(z)), float(std::sin(a)), float(std::cos(a) * std::cos(z)));
}

class FrameTest : public ::testing::Test {
protected:
    SimulatedClock clock;
    // These are the classic routines' frame; the precise one has its own tests.
    void SetUp() override {
        Clock::Set(&clock);
        SetAstroModel(AstroModel::Classic);
    }
    void TearDown() override {
        SetAstroModel(AstroModel::Precise);
        _Cele::ResetForTests();
        ResetAllSingletons();
        Clock::Set(nullptr);
    }
    // Wake-up: the frame at its start place, the star field placed for the sky box.
    void Start(DateTime utc, TimeSpan offset = TimeSpan(8, 0, 0)) {
        _Cele::ResetForTests();
        ResetAllSingletons();
        clock.Set(utc, offset);
        _Cele::InitFrame(39.9f, 116.3f, 777);
        _Cele::Update();
    }
    void Advance(double hours) {
        clock.Advance(TimeSpan::FromHours(hours));
        _Cele::Update();
    }
};

const DateTime kJan15(2026, 1, 15, 4, 0, 0, DateTimeKind::Utc);

TEST_F(FrameTest, EarthAxisIsThePoleAtTheLatitude) {
    for (float lat : {39.9f, 30.0f, -33.868f, 0.0f}) {
        SCOPED_TRACE(lat);
        Start(kJan15);
        _Cele::ChangeLatLon(lat, 116.3f);
        double phi = lat * CC::k;
        EXPECT_NEAR(_Cele::EarthAxis.x, 0, 1e-5);
        EXPECT_NEAR(_Cele::EarthAxis.y, std::sin(phi), 1e-6);
        EXPECT_NEAR(_Cele::EarthAxis.z, std::cos(phi), 1e-6);
        EXPECT_NEAR(Vector3::Dot(_Cele::EarthAxis, _Cele::EarthForward), 0, 1e-5);
    }
}

TEST_F(FrameTest, AltAzPositionsOnTheSphere) {
    Start(kJan15);
    const struct {
        float alt, az;
        Vector3 want;
    } cases[] = {
        {0, 90, {777, 0, 0}}, {90, 0, {0, 777, 0}}, {90, 123, {0, 777, 0}}, {90, 300, {0, 777, 0}},
        {0, 0, {0, 0, 777}},  {0, 180, {0, 0, -777}}, {-90, 45, {0, -777, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alt << " " << c.az);
        Vector3 p = _Cele::AltAz2Position(c.alt, c.az);
        EXPECT_NEAR(p.x, c.want.x, 1e-3);
        EXPECT_NEAR(p.y, c.want.y, 1e-3);
        EXPECT_NEAR(p.z, c.want.z, 1e-3);
    }
}

TEST_F(FrameTest, SameFrameAndMomentIsTheIdentity) {
    SkyBoxManager::singleton().SetPosition(116.3f, 39.9f);  // sky box at the frame's own place
    clock.Set(kJan15, TimeSpan(8, 0, 0));
    _Cele::InitFrame(39.9f, 116.3f, 777);
    EXPECT_LT(QuatAngleDeg(_Cele::m_OffsetQuaternion, Quaternion::identity), 1e-3);
    _Cele::ChangeLatLon(39.9f, 116.3f);
    EXPECT_LT(QuatAngleDeg(_Cele::m_OffsetQuaternion, Quaternion::identity), 1e-3);
    _Cele::Update();
    EXPECT_LT(QuatAngleDeg(_Cele::EarchQuaternion, Quaternion::identity), 1e-3);
}

// The earth turns 360 degrees in a sidereal day of 23 h 56 min 4.0905 s: 2 h turn 30.0821 degrees.
TEST_F(FrameTest, TwoHoursTurnAtTheSiderealRateAboutThePole) {
    SkyBoxManager::singleton().SetPosition(116.3f, 39.9f);
    clock.Set(kJan15, TimeSpan(8, 0, 0));
    _Cele::InitFrame(39.9f, 116.3f, 777);
    Advance(2);
    const double sidereal = 2 * 360.0 / (23 + 56 / 60.0 + 4.0905 / 3600);
    EXPECT_LT(QuatAngleDeg(_Cele::EarchQuaternion, Quaternion::AngleAxis(float(sidereal), _Cele::EarthAxis)), 2e-3);
}

// Twelve hours on, Sirius turned with the field stands where the fixed-star routine puts it; at
// 15 degrees an hour it was 0.49 degrees off.
TEST_F(FrameTest, SiriusAfterTwelveHoursFollowsTheFixedStarRoutine) {
    Start(kJan15);
    const SkyBoxManager& sky = SkyBoxManager::singleton();
    const Vector3 placed = StarDirection(6.7525, -16.716, sky.latitude, sky.longitude, kJan15);
    Advance(12);
    const Vector3 want = StarDirection(6.7525, -16.716, 39.9f, 116.3f, clock.UtcNow());
    EXPECT_LT(AngleDeg(_Cele::EarchQuaternion * placed, want), 0.02);
}

// Stars placed at start-up (for the sky box's start position) and turned by the frame's
// rotation stand where the fixed-star routine puts them for the current place and moment.
TEST_F(FrameTest, TurnedStarsFollowTheFixedStarRoutine) {
    const struct {
        const char* name;
        float lat, lon;
    } places[] = {
        {"Shanghai", 31.23f, 121.47f}, {"Paris", 48.857f, 2.352f},  {"New York", 40.713f, -74.006f},
        {"Sydney", -33.868f, 151.209f}, {"latitude 30", 30.0f, 100.0f}, {"equator", 0.0f, 30.0f},
    };
    const struct {
        const char* name;
        double ra, dec;
    } stars[] = {
        {"Sirius", 6.7525, -16.716}, {"Vega", 18.6156, 38.784}, {"Canopus", 6.3992, -52.696},
        {"Polaris", 2.5303, 89.264},
    };
    for (const auto& place : places)
        for (double fixDelay : {0.0, 1.0})
            for (double checkDelay : {0.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << place.name << " fix after " << fixDelay << " h, check "
                                                << checkDelay << " h later");
                Start(kJan15);
                const SkyBoxManager& sky = SkyBoxManager::singleton();
                Vector3 placed[4];
                for (int i = 0; i < 4; ++i)
                    placed[i] = StarDirection(stars[i].ra, stars[i].dec, sky.latitude, sky.longitude, kJan15);

                Advance(fixDelay);
                _Cele::ChangeLatLon(place.lat, place.lon);
                Advance(checkDelay);
                ASSERT_FALSE(std::isnan(_Cele::EarchQuaternion.w));

                for (int i = 0; i < 4; ++i) {
                    SCOPED_TRACE(stars[i].name);
                    Vector3 want = StarDirection(stars[i].ra, stars[i].dec, place.lat, place.lon, clock.UtcNow());
                    EXPECT_LT(AngleDeg(_Cele::EarchQuaternion * placed[i], want), 0.02);
                }
                // The Milky Way, a child of the star field, sits in the current frame.
                Quaternion galaxy = _Cele::EarchQuaternion * _Cele::GalaxyLocalRotation();
                Quaternion frame = _Cele::FrameRotation(place.lat, place.lon, clock.UtcNow());
                EXPECT_LT(QuatAngleDeg(galaxy, frame), 0.02);
            }
}

TEST_F(FrameTest, PlacementRecordedByTheStarFieldIsUsed) {
    Start(kJan15);
    Advance(0.5);  // the catalogue takes a while; the stars are placed later than Init
    const DateTime placedAt = clock.UtcNow();
    _Cele::SetStarPlacement(39.56f, 116.2f, placedAt);
    Vector3 vega = StarDirection(18.6156, 38.784, 39.56f, 116.2f, placedAt);
    _Cele::Update();
    EXPECT_LT(AngleDeg(_Cele::EarchQuaternion * vega, StarDirection(18.6156, 38.784, 39.9f, 116.3f, placedAt)),
              0.03);
}

TEST_F(FrameTest, ObjectsAddedLaterLineUpWithTheStars) {
    Start(kJan15);
    Advance(0.5);
    _Cele::ChangeLatLon(48.857f, 2.352f);
    Advance(1.5);
    // A user star fetched now is put into the star field's own frame, then turned with it.
    Vector3 local = _Cele::PlacedPosition(18.6156, 38.784);
    EXPECT_NEAR(local.magnitude(), 777, 1e-2);
    Vector3 want = StarDirection(18.6156, 38.784, 48.857f, 2.352f, clock.UtcNow());
    EXPECT_LT(AngleDeg(_Cele::EarchQuaternion * local, want), 0.1);
    EXPECT_LT(QuatAngleDeg(_Cele::EquatorialFrameRotation(), _Cele::FrameRotation(48.857f, 2.352f, clock.UtcNow())),
              0.1);
}

TEST_F(FrameTest, FieldOfViewOfAnEyepiece) {
    EXPECT_NEAR(_Cele::FieldOfView(10, 700), 180.0f * 10 / 700, 1e-5);
    EXPECT_NEAR(_Cele::FieldOfView(25, 1000), 4.5f, 1e-5);
}

}  // namespace
}  // namespace skymap
