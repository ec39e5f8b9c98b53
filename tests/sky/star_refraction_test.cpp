// The drawn star field's refraction with the precise model: a star near the horizon is drawn
// lifted by the standard refraction (Bennett's formula, worked here by hand), one high up by
// about an arcminute, and neither when refraction is off.
#include <gtest/gtest.h>

#include <cmath>

#include "SkyFixture.h"
#include "astro/TrueSky.h"
#include "core/Global.h"
#include "sky/StarManager.h"

namespace skymap::testing_sky {
namespace {

// Bennett: R = cot(h + 7.31 / (h + 4.4)) arcminutes at apparent altitude h (degrees), at 1010 hPa
// and 10 °C; the lift of a geometric altitude g solves L = R(g + L).
double BennettLift(double g) {
    double lift = 0;
    for (int i = 0; i < 20; ++i) {
        const double h = g + lift;
        lift = 1 / std::tan((h + 7.31 / (h + 4.4)) * M_PI / 180) / 60;
    }
    return lift;
}

class StarRefraction : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        SetAstroModel(AstroModel::Precise);
        SetSkyRefraction(true);
    }
    void TearDown() override {
        SetSkyRefraction(true);
        SkyTest::TearDown();
    }
    // A right ascension on the equator whose geometric altitude is near `alt`, rising in the east.
    static double RaAtAltitude(double alt) {
        const DateTime utc = Clock::Current().UtcNow();
        double best = 0, bestErr = 1e9;
        for (double ra = 0; ra < 24; ra += 0.0005) {
            const AltAz h = StarHorizontal(AstroModel::Precise, 116.3, 39.9, ra, 0, utc);
            if (h.azimuth < 180 && std::fabs(h.altitude - alt) < bestErr) best = ra, bestErr = std::fabs(h.altitude - alt);
        }
        return best;
    }
    static double DrawnAltitude(const StarObject& s) {
        const Vector3 p = s.trans->position();
        return std::atan2(double(p.y), std::hypot(double(p.x), double(p.z))) * 180 / M_PI;
    }
};

TEST_F(StarRefraction, LowStarsAreLiftedByTheStandardRefraction) {
    const double low = RaAtAltitude(1.0), high = RaAtAltitude(45.0);
    DataConstellationManager::Instance().SetRows({Legacy("低星", float(low), 0, "3.0", "G2V"),
                                                  Legacy("高星", float(high), 0, "3.0", "G2V")});
    StarManager& sm = StarManager::singleton();
    sm.Start();
    _Cele::EarchQuaternion = Quaternion::identity;  // the field as placed
    const DateTime utc = Clock::Current().UtcNow();
    const StarObject* stars[2] = {sm.Stars[0].get(), sm.Stars[1].get()};
    const double geometric[2] = {StarHorizontal(AstroModel::Precise, 116.3, 39.9, float(low), 0, utc).altitude,
                                 StarHorizontal(AstroModel::Precise, 116.3, 39.9, float(high), 0, utc).altitude};

    sm.TimeUpdate(Global::GetNow());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const double lift = DrawnAltitude(*stars[i]) - geometric[i];
        EXPECT_NEAR(lift * 60, BennettLift(geometric[i]) * 60, 0.3);  // arcminutes
    }
    EXPECT_GT((DrawnAltitude(*stars[0]) - geometric[0]) * 60, 20);  // about 24′ a degree up

    // Off: the stars stand at their geometric places again.
    SetSkyRefraction(false);
    sm.TimeUpdate(Global::GetNow());
    for (int i = 0; i < 2; ++i) EXPECT_NEAR((DrawnAltitude(*stars[i]) - geometric[i]) * 3600, 0, 2.0) << i;
}

// A user star added after start-up stands where a catalogue star of the same place stands: lifted
// as it is, when added and at each tick after.
TEST_F(StarRefraction, UserStarsAreLiftedLikeTheCatalogueStars) {
    const double low = RaAtAltitude(1.0);
    DataConstellationManager::Instance().SetRows({Legacy("低星", float(low), 0, "3.0", "G2V")});
    StarManager& sm = StarManager::singleton();
    sm.Start();
    _Cele::EarchQuaternion = Quaternion::identity;
    sm.TimeUpdate(Global::GetNow());
    const StarObject* catalogue = sm.Stars[0].get();
    const StarObject* user = sm.InstantiateStarAdd(float(low), 0, "我的星", "", 3.0f, true);
    ASSERT_NE(user, nullptr);
    const double geometric = StarHorizontal(AstroModel::Precise, 116.3, 39.9, float(low), 0, Clock::Current().UtcNow()).altitude;
    EXPECT_GT((DrawnAltitude(*user) - geometric) * 60, 20);
    EXPECT_NEAR((DrawnAltitude(*user) - DrawnAltitude(*catalogue)) * 3600, 0, 2.0);
    sm.TimeUpdate(Global::GetNow());
    EXPECT_NEAR((DrawnAltitude(*user) - DrawnAltitude(*catalogue)) * 3600, 0, 2.0);
    sm.RemoveAddStars();
    sm.TimeUpdate(Global::GetNow());  // the gone star is no longer moved
    EXPECT_EQ(sm.Stars.size(), 1u);
}

// Placed in July and shown in January (the time panel's jump): the annual aberration has turned
// by half a year, up to 40″, and the drawn star is put right at the tick. Astropy's place for
// the January moment, refraction off.
TEST_F(StarRefraction, AJumpOfMonthsKeepsTheStarsTrue) {
    SetSkyRefraction(false);
    DataConstellation sirius = Legacy("天狼星", 6.752477f, -16.716116f, "-1.46", "A1V");
    sirius.HIPID = "32349";
    DataConstellationManager::Instance().SetRows({sirius});
    clock.Set(DateTime(2025, 7, 15, 4, 0, 0, 0, DateTimeKind::Utc), TimeSpan::FromHours(8));
    _Cele::InitFrame(39.9f, 116.3f, 777);
    StarManager& sm = StarManager::singleton();
    sm.Start();
    clock.Set(DateTime(2026, 1, 15, 4, 0, 0, 0, DateTimeKind::Utc), TimeSpan::FromHours(8));
    _Cele::OnSkyTimeTick();
    sm.TimeUpdate(Global::GetNow());
    const Vector3 p = sm.Stars[0]->trans->position();
    const double k = M_PI / 180, alt = -65.4708116 * k, az = 21.9945730 * k;  // astropy
    const double want[3] = {std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az)};
    const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    const double dot = (p.x * want[0] + p.y * want[1] + p.z * want[2]) / r;
    // 40″ off without the aberration's change; what is left is mostly Sirius's own motion over the
    // half year (0.67″), which the field takes only when it is placed.
    EXPECT_LT(std::acos(std::fmin(1.0, dot)) / k * 3600, 1.5);
}

}  // namespace
}  // namespace skymap::testing_sky
