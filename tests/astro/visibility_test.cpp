// Visibility texts, rise and set, and the Moon's state. The device zone is pinned by the
// simulated clock, so the texts are checked in more than one zone.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Cele.h"
#include "core/Singleton.h"
#include "platform/almanac/almanac.h"
#include "platform/core/clock.h"

namespace skymap {
namespace {

using CC = CelestialCoordinates;

class VisibilityTest : public ::testing::Test {
protected:
    SimulatedClock clock;
    // The classic routines' texts; the precise model's rise and set have their own tests.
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
    void Start(DateTime utc, TimeSpan offset, float lat = 39.9f, float lon = 116.3f) {
        clock.Set(utc, offset);
        _Cele::InitFrame(lat, lon, 777);
        _Cele::Update();
    }
    std::string LocalText(DateTime utc) { return clock.ToLocal(utc).ToString("MM-dd HH:mm"); }
};

const DateTime kJan15(2026, 1, 15, 4, 0, 0, DateTimeKind::Utc);

TEST_F(VisibilityTest, CircumpolarStarIsVisibleAllDay) {
    Start(kJan15, TimeSpan(8, 0, 0));
    AltAz h = _Cele::RaDec2AltAz(3.0, 80.0);
    auto [visible, details] = _Cele::GetIntersectionTime(_Cele::AltAz2Position(h.altitude, h.azimuth));
    EXPECT_EQ(visible, "当前可见");
    EXPECT_EQ(details, "全天可见");
    // Never rises: a point close to the south celestial pole.
    h = _Cele::RaDec2AltAz(3.0, -80.0);
    auto [v2, d2] = _Cele::GetIntersectionTime(_Cele::AltAz2Position(h.altitude, h.azimuth));
    EXPECT_EQ(v2, "当前不可见");
    EXPECT_EQ(d2, "全天不可见");
}

TEST_F(VisibilityTest, UpStarShowsItsSetBeforeItsRise) {
    for (int offsetHours : {8, 1, -5}) {
        SCOPED_TRACE(offsetHours);
        Start(kJan15, TimeSpan(offsetHours, 0, 0));
        // A point of the celestial equator that sets after 90 degrees of turn: the west point
        // turned back by 89.5 degrees. It rises again after 270.
        Vector3 p = Quaternion::AngleAxis(-89.5f, _Cele::EarthAxis) * _Cele::AltAz2Position(0, 270);
        EXPECT_EQ(_Cele::GetIntersectionPoint(p), std::make_pair(270, 90));
        auto [visible, details] = _Cele::GetIntersectionTime(p);
        DateTime now = clock.LocalNow();
        EXPECT_EQ(visible, "当前可见");
        EXPECT_EQ(details, "落下：" + now.AddHours(6).AddMinutes(-5).ToString("MM-dd HH:mm") + "   升起：" +
                               now.AddHours(18).AddMinutes(-5).ToString("MM-dd HH:mm") + "   ");
        // Below the horizon the rise comes first.
        Vector3 q = Quaternion::AngleAxis(90.5f, _Cele::EarthAxis) * _Cele::AltAz2Position(0, 270);
        auto [v2, d2] = _Cele::GetIntersectionTime(q);
        EXPECT_EQ(v2, "当前不可见");
        EXPECT_EQ(d2.rfind("升起：", 0), 0u);
    }
}

// A planet that sets 3 h 20 min after the frame's moment: the hourly scan notes +4 h and the
// minute refinement finds the minute itself; the text shows it in the device's zone.
TEST_F(VisibilityTest, PlanetSetIsRefinedToTheMinute) {
    // Find a Mars set near the date by bisection on the visibility itself.
    clock.Set(kJan15, TimeSpan(8, 0, 0));
    _Cele::InitFrame(39.9f, 116.3f, 777);
    DateTime lo = kJan15, hi = kJan15;
    bool up = _Cele::IsVisible(lo, PlanetName::MARS);
    while (true) {  // a visible moment followed by an invisible one
        hi = lo.AddMinutes(30);
        bool next = _Cele::IsVisible(hi, PlanetName::MARS);
        if (up && !next) break;
        lo = hi;
        up = next;
    }
    while ((hi - lo).TotalSeconds() > 1) {
        DateTime mid = lo.AddSeconds((hi - lo).TotalSeconds() / 2);
        (_Cele::IsVisible(mid, PlanetName::MARS) ? lo : hi) = mid;
    }
    const DateTime setTime = hi;

    for (int offsetHours : {8, 1, -5}) {
        SCOPED_TRACE(offsetHours);
        const DateTime start = setTime - TimeSpan(3, 20, 0) + TimeSpan(0, 0, 30);
        clock.Set(start, TimeSpan(offsetHours, 0, 0));
        _Cele::Update();
        ASSERT_EQ(_Cele::m_time, start);

        std::vector<VisibleChange> changes = _Cele::CheckVisibilityChanges(start, PlanetName::MARS);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes[0].Time, start + TimeSpan(3, 20, 0));
        EXPECT_FALSE(changes[0].IsVisible);
        for (size_t i = 1; i < changes.size(); ++i) EXPECT_NE(changes[i].IsVisible, changes[i - 1].IsVisible);

        auto [visible, details] = _Cele::GetPlantsIntersectionTime(PlanetName::MARS);
        EXPECT_EQ(visible, "当前可见");
        std::string first = "落下：" + LocalText(start + TimeSpan(3, 20, 0)) + "   ";
        EXPECT_EQ(details.substr(0, first.size()), first);
        if (changes.size() >= 2) {
            EXPECT_EQ(details, first + "升起：" + LocalText(changes[1].Time));
        }
    }
}

TEST_F(VisibilityTest, PhaseIndexIsTheNearestEighth) {
    const struct {
        double fraction;
        int index;
        const char* name;
    } cases[] = {
        {0.0, 0, "新月"},  {0.06, 0, "新月"},  {0.07, 1, "上弦月初"}, {0.3, 2, "上弦月"},   {0.37, 3, "盈凸月初"},
        {0.5, 4, "满月"},  {0.62, 5, "亏凸月初"}, {0.75, 6, "下弦月"},   {0.88, 7, "下弦月初"}, {0.97, 0, "新月"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(Almanac::PhaseIndexOf(c.fraction), c.index);
        EXPECT_STREQ(_Cele::PhaseName(Almanac::PhaseIndexOf(c.fraction)), c.name);
    }
}

// Principal phases of January 2026 (UTC): full moon on the 3rd 10:03, last quarter on the
// 10th 15:48, new moon on the 18th 19:52, first quarter on the 26th 04:47.
TEST_F(VisibilityTest, AlmanacPhasesOfJanuary2026) {
    const struct {
        DateTime utc;
        double fraction;
        const char* name;
    } cases[] = {
        {DateTime(2026, 1, 3, 10, 3, 0, DateTimeKind::Utc), 0.5, "满月"},
        {DateTime(2026, 1, 10, 15, 48, 0, DateTimeKind::Utc), 0.75, "下弦月"},
        {DateTime(2026, 1, 18, 19, 52, 0, DateTimeKind::Utc), 0.0, "新月"},
        {DateTime(2026, 1, 26, 4, 47, 0, DateTimeKind::Utc), 0.25, "上弦月"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.utc, TimeSpan(8, 0, 0));
        _Cele::RefreshMoonState();
        double d = std::fabs(_Cele::MoonPhaseData.phase - c.fraction);
        EXPECT_LT(std::min(d, 1 - d), 0.002);
        EXPECT_EQ(_Cele::MoonPhaseData.name, c.name);
    }
}

// Moonrise and moonset fall in the observer's local day, at a horizon crossing of the Moon
// (checked with the module's own lunar theory, good to a few minutes), and the rising text
// agrees with the Moon's altitude.
TEST_F(VisibilityTest, MoonTimesBelongToTheLocalDay) {
    const struct {
        const char* name;
        float lat, lon;
        int offsetHours;
    } places[] = {{"Beijing", 39.9f, 116.3f, 8}, {"Paris", 48.857f, 2.352f, 1}, {"New York", 40.713f, -74.006f, -5},
                  {"Sydney", -33.868f, 151.209f, 11}};
    for (const auto& pl : places)
        for (int day = 10; day <= 13; ++day) {
            SCOPED_TRACE(testing::Message() << pl.name << " day " << day);
            _Cele::ResetForTests();
            Start(DateTime(2026, 1, day, 6, 30, 0, DateTimeKind::Utc), TimeSpan(pl.offsetHours, 0, 0), pl.lat, pl.lon);
            _Cele::RefreshMoonState();
            const MoonPhaseRecord& m = _Cele::MoonPhaseData;
            const DateTime localDay = clock.ToLocal(_Cele::m_time).Date();
            auto moonAlt = [&](DateTime t) {
                PlanetPosData p;
                return CC::CalculateHorizontalCoordinatesMoon(pl.lon, pl.lat, t, p).altitude;
            };
            ASSERT_TRUE(m.rise || m.set);
            if (m.rise) {
                EXPECT_EQ(clock.ToLocal(*m.rise).Date(), localDay);
                EXPECT_LT(moonAlt(m.rise->AddMinutes(-20)), 0.5f);
                EXPECT_GT(moonAlt(m.rise->AddMinutes(20)), -0.5f);
            }
            if (m.set) {
                EXPECT_EQ(clock.ToLocal(*m.set).Date(), localDay);
                EXPECT_GT(moonAlt(m.set->AddMinutes(-20)), -0.5f);
                EXPECT_LT(moonAlt(m.set->AddMinutes(20)), 0.5f);
            }
            float now = moonAlt(_Cele::m_time);
            if (std::fabs(now) > 3) {
                EXPECT_EQ(m.rising, now > 0 ? "正在上升" : "正在下降");
            }
        }
}

}  // namespace
}  // namespace skymap
