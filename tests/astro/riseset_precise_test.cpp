// Rise and set with the precise model against published and independent times for Beijing
// (39.9075° N, 116.3972° E, UTC + 8): the Sun against a published table (vercalendario.info,
// "Sunrise and sunset in Beijing, July 2026"), the Moon against astropy (its ERFA frames and
// lunar series, the top edge on a horizon lowered by 34′ of refraction). The scan reports the
// first whole minute after each event, so a time is good when it falls within a minute.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Cele.h"
#include "core/Singleton.h"
#include "platform/core/clock.h"

namespace skymap {
namespace {

DateTime Local(const char* text) {  // "2026-07-01T04:49:23" in UTC + 8
    return DateTime::ParseIso8601(std::string(text) + "+08:00")->WithKind(DateTimeKind::Utc);
}

class PreciseRiseSetTest : public ::testing::Test {
protected:
    SimulatedClock clock;
    void SetUp() override {
        Clock::Set(&clock);
        SetAstroModel(AstroModel::Precise);
        SetSkyRefraction(true);
    }
    void TearDown() override {
        _Cele::ResetForTests();
        ResetAllSingletons();
        Clock::Set(nullptr);
    }
    void Start(const char* localMoment) {
        clock.Set(Local(localMoment), TimeSpan(8, 0, 0));
        _Cele::InitFrame(39.9075f, 116.39723f, 777);
        _Cele::Update();
    }
    static void ExpectWithinAMinute(const DateTime& got, const char* want) {
        const double late = (got - Local(want)).TotalSeconds();
        EXPECT_GE(late, -1.0) << want;
        EXPECT_LT(late, 61.0) << want;
    }
};

TEST_F(PreciseRiseSetTest, SunriseAndSunsetFollowThePublishedTable) {
    const struct { const char* dayStart; const char* rise; const char* set; } days[] = {
        {"2026-07-01T00:00:00", "2026-07-01T04:49:23", "2026-07-01T19:46:55"},
        {"2026-07-15T00:00:00", "2026-07-15T04:58:09", "2026-07-15T19:42:13"},
    };
    for (const auto& d : days) {
        Start(d.dayStart);
        const std::vector<VisibleChange> changes = _Cele::CheckVisibilityChanges(Local(d.dayStart), PlanetName::SUN);
        ASSERT_EQ(changes.size(), 2u) << d.dayStart;
        EXPECT_TRUE(changes[0].IsVisible);
        ExpectWithinAMinute(changes[0].Time, d.rise);
        EXPECT_FALSE(changes[1].IsVisible);
        ExpectWithinAMinute(changes[1].Time, d.set);
    }
}

TEST_F(PreciseRiseSetTest, MoonriseAndMoonsetOfTheLocalDay) {
    const struct { const char* moment; const char* rise; const char* set; } days[] = {
        {"2026-07-01T12:00:00", "2026-07-01T20:59:48", "2026-07-01T05:28:16"},
        {"2026-07-15T12:00:00", "2026-07-15T05:29:57", "2026-07-15T20:37:01"},
    };
    for (const auto& d : days) {
        Start(d.moment);
        const MoonPhaseRecord moon = _Cele::GetMoonPhase();
        ASSERT_TRUE(moon.rise.has_value()) << d.moment;
        ASSERT_TRUE(moon.set.has_value()) << d.moment;
        ExpectWithinAMinute(*moon.rise, d.rise);
        ExpectWithinAMinute(*moon.set, d.set);
    }
}

}  // namespace
}  // namespace skymap
