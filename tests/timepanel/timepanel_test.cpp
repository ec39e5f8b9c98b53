// The time panel driven as a user would: its layout loaded in a booted module, the step buttons,
// the speed slider, play, pause and return, and the sky following the panel's moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "scratch_dir.h"
#include "astro/Cele.h"
#include "astro/TimeManager.h"
#include "core/Module.h"
#include "hud/DlgCompass.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/ui/eventsystem.h"
#include "platform/ui/ui.h"
#include "timepanel/DlgTimePanel.h"
#include "module_options.h"

namespace skymap {
namespace {

namespace fs = std::filesystem;

// Angles in double, so hundredths of a degree stay resolved.
double AngleDeg(Vector3 a, Vector3 b) {
    double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    double la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz);
    double dx = ax / la - bx / lb, dy = ay / la - by / lb, dz = az / la - bz / lb;
    return 2 * std::asin(std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2)) * 57.29577951308232;
}
double QuatAngleDeg(Quaternion a, Quaternion b) {
    double ax = -a.x, ay = -a.y, az = -a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    double x = aw * bx + ax * bw + ay * bz - az * by;
    double y = aw * by - ax * bz + ay * bw + az * bx;
    double z = aw * bz + ax * by - ay * bx + az * bw;
    double w = aw * bw - ax * bx - ay * by - az * bz;
    return 2 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) * 57.29577951308232;
}

// Header "csv ver", version 1, an outer packet holding zero tables: the panel needs no catalogue.
const std::string kEmptyBundle("\x07" "csv ver" "\x01\x00\x00\x00" "\x04\x00\x00\x00" "\x00\x00\x00\x00", 20);

std::string WriteBundle() {
    static const testing_support::ScratchDir dir("skymap-timepanel-test");  // gone at exit
    fs::path p = dir.path() / "csv.byte";
    std::ofstream(p, std::ios::binary) << kEmptyBundle;
    return p.string();
}

class TimePanelTest : public ::testing::Test {
protected:
    void Boot(const char* utc) {
        ModuleOptions o = testing_support::TestModuleOptions(utc, &host);
        o.catalogPath = WriteBundle();
        o.model = "classic";  // the sky these tests follow is the classic routines'

        module = std::make_unique<Module>(o);
        Frames(12);
        panel().SetVisible(true);
        ASSERT_TRUE(panel().Prepared);
    }
    void TearDown() override { module.reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    static DlgTimePanel& panel() { return DlgTimePanel::singleton(); }
    static DateTime Offset() { return TimeManager::singleton().GetOffsetData(); }
    static std::string Tips() { return panel().m_RectImage_TipsText_Text->text; }
    static Scrollbar& Slider() { return *panel().m_RectImage_Scrollbar_Scrollbar; }
    void Press(const char* name) {
        Button* b = panel().ChildComponent<Button>(std::string("RectImage/") + name);
        ASSERT_NE(b, nullptr) << name;
        b->onClick.Invoke();
    }
    RecordingHost host;
    std::unique_ptr<Module> module;
};

TEST_F(TimePanelTest, ShowsTheCompactClockAndExpandsOnATap) {
    Boot("2026-01-15T04:00:00Z");
    Frames(1);
    EXPECT_TRUE(panel().m_DefaultTime_Transform->gameObject()->activeSelf());
    EXPECT_FALSE(panel().m_RectImage_Transform->gameObject()->activeSelf());
    EXPECT_EQ(panel().m_DefaultTime_TimeText_Text->text, "12:00:00");  // UTC+8

    panel().m_DefaultTime_TimeText_Button->onClick.Invoke();
    Frames(1);
    EXPECT_FALSE(panel().m_DefaultTime_Transform->gameObject()->activeSelf());
    EXPECT_TRUE(panel().m_RectImage_Transform->gameObject()->activeSelf());
    EXPECT_EQ(panel().m_RectImage_DateText_Text->text, "2026/01/15");

    // A drag over the sky does not close the expanded view; a plain tap does.
    PointerEventData drag;
    drag.dragging = true;
    panel().OnClickReturn(drag);
    EXPECT_FALSE(panel().StateDefault);
    PointerEventData tap;
    panel().OnClickReturn(tap);
    EXPECT_TRUE(panel().StateDefault);
    EXPECT_TRUE(panel().m_DefaultTime_Transform->gameObject()->activeSelf());

    // Once the panel is hidden, taps on the sky leave the guidance dialog alone.
    panel().SetVisible(false);
    DlgCompass::singleton().SetVisible(false);
    panel().OnClickReturn(tap);
    EXPECT_FALSE(DlgCompass::singleton().IsVisible());
}

// Up buttons go one unit earlier, Down buttons one unit later; months and years by calendar.
TEST_F(TimePanelTest, StepButtonsMoveByCalendarUnits) {
    const struct {
        const char* startUtc;  // the device clock (local time is 8 h later)
        const char* button;
        DateTime want;         // local
    } cases[] = {
        {"2024-02-29T02:00:00Z", "YearUp", DateTime(2023, 2, 28, 10, 0, 0)},
        {"2024-02-29T02:00:00Z", "YearDown", DateTime(2025, 2, 28, 10, 0, 0)},
        {"2026-01-31T02:00:00Z", "monthDown", DateTime(2026, 2, 28, 10, 0, 0)},
        {"2026-03-31T02:00:00Z", "monthUp", DateTime(2026, 2, 28, 10, 0, 0)},
        {"2026-03-01T02:00:00Z", "DayUp", DateTime(2026, 2, 28, 10, 0, 0)},
        {"2026-12-31T15:30:00Z", "HourDown", DateTime(2027, 1, 1, 0, 30, 0)},
        {"2026-01-15T04:00:00Z", "MinuteUp", DateTime(2026, 1, 15, 11, 59, 0)},
        {"2026-01-15T04:00:00Z", "SecondDown", DateTime(2026, 1, 15, 12, 0, 1)},
        // The ends of the calendar hold.
        {"9999-12-31T14:00:00Z", "YearDown", DateTime(DateTime::MaxTicks)},
        {"9999-12-31T14:00:00Z", "DayDown", DateTime(DateTime::MaxTicks)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.startUtc) + " " + c.button);
        Boot(c.startUtc);
        Press(c.button);
        EXPECT_TRUE(panel().StateOffsetTime);
        // The offset starts at the device's time now: start-up took 12 frames (0.4 s).
        const DateTime want = c.want.Ticks() == DateTime::MaxTicks ? c.want : c.want.AddMilliseconds(400);
        EXPECT_EQ(Offset().ToString("yyyy-MM-dd HH:mm:ss.fff"), want.ToString("yyyy-MM-dd HH:mm:ss.fff"));
        module.reset();
    }
}

// While paused the clock stands still, yet a step shows the moment it went to.
TEST_F(TimePanelTest, APausedPanelShowsItsSteps) {
    Boot("2026-03-15T04:00:00Z");  // 12:00 on 15 March at UTC + 8
    panel().ClickDefaultTime();
    Press("PauseButton");
    ASSERT_TRUE(panel().Pause);
    Frames(1);
    Press("monthDown");
    EXPECT_EQ(panel().m_RectImage_DateText_Text->text, "2026/04/15");
    Press("HourDown");
    EXPECT_EQ(panel().m_RectImage_TimeText_Text->text, "13:00:00");
    Frames(30);  // paused: neither the moment nor the texts move
    EXPECT_EQ(panel().m_RectImage_DateText_Text->text, "2026/04/15");
    EXPECT_EQ(panel().m_RectImage_TimeText_Text->text, "13:00:00");
}

TEST_F(TimePanelTest, SliderSetsTheSpeedAndTheTip) {
    Boot("2026-01-15T04:00:00Z");
    const struct {
        float value;
        int speed;
        const char* tips;
        bool paused;
    } cases[] = {
        {0.75f, 5000, "速度 x5000", false}, {0.25f, -5000, "速度 x-5000", false},
        {1.0f, 10000, "速度 x10000", false}, {0.0f, -10000, "速度 x-10000", false},
        {0.5f, 0, "暂停", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Slider().SetValue(c.value);
        EXPECT_EQ(panel().TimeSpeed, c.speed);
        EXPECT_EQ(Tips(), c.tips);
        EXPECT_EQ(panel().Pause, c.paused);
        EXPECT_EQ(panel().m_RectImage_PlayButton_Button->gameObject()->activeSelf(), c.paused);
    }
    // Play from the pause runs at real speed.
    Press("PlayButton");
    EXPECT_FALSE(panel().Pause);
    EXPECT_EQ(panel().TimeSpeed, 1);
    EXPECT_EQ(Tips(), "速度 x1");
}

TEST_F(TimePanelTest, OffsetTimeRunsAtSpeedAndTheSkyFollowsIt) {
    Boot("2026-01-15T04:00:00Z");
    panel().ClickDefaultTime();
    Slider().SetValue(0.75f);  // 5000 times real speed
    const DateTime start = Offset();
    Frames(30);
    // Each frame adds 1/30 s × 5000 = 166.667 s, taken to the millisecond.
    EXPECT_EQ((Offset() - start).Ticks(), 30 * 166'667 * TimeSpan::TicksPerMillisecond);

    // At the next tick the bodies and the star field's turn take the panel's moment.
    while (!SkyTime::IsTickFrame(Time::frameCount + 1)) Frames(1);
    Frames(1);
    EXPECT_EQ(SkyTime::curTime, Offset());
    EXPECT_EQ(_Cele::m_time, SkyTime::ToUtc(Offset()));
    const double hours = (_Cele::m_time - _Cele::m_FixTime).TotalHours();
    EXPECT_GT(hours, 1.3);
    const Quaternion turn = Quaternion::AngleAxis(float(_Cele::SiderealDegreesPerHour * hours), _Cele::EarthAxis) *
                            _Cele::m_OffsetQuaternion;
    EXPECT_LT(QuatAngleDeg(turn, _Cele::EarchQuaternion), 1e-3);
}

TEST_F(TimePanelTest, TwelveSimulatedHoursPutSiriusWhereTheFixedStarRoutineDoes) {
    Boot("2026-01-15T04:00:00Z");
    auto direction = [&](DateTime utc, float lat, float lon) {
        AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(lon, lat, 6.7525, -16.716, utc);
        return _Cele::AltAz2Position(h.altitude, h.azimuth);
    };
    const Vector3 placed = direction(_Cele::m_PlacedTime, _Cele::m_PlacedLatitude, _Cele::m_PlacedLongitude);
    for (int i = 0; i < 12; ++i) Press("HourDown");
    Frames(30);  // through the next tick
    ASSERT_TRUE(SkyTime::curTimeIsPanelTime);
    const Vector3 want = direction(SkyTime::ToUtc(SkyTime::curTime), _Cele::m_latitude, _Cele::m_longitude);
    EXPECT_LT(AngleDeg(_Cele::EarchQuaternion * placed, want), 0.02);
}

TEST_F(TimePanelTest, ReturnToNowRunsRealTimeAgain) {
    Boot("2026-01-15T04:00:00Z");
    // From a fast run, and from the pause of a slider already back in the middle (the return
    // then changes no slider value, so no change event can lift the pause).
    for (bool pausedInTheMiddle : {false, true}) {
        SCOPED_TRACE(pausedInTheMiddle);
        Slider().SetValue(0.75f);
        if (pausedInTheMiddle) {
            Slider().SetValue(0.5f);
            ASSERT_TRUE(panel().Pause);
        }
        Press("HourDown");
        Press("ReturnButton");
        EXPECT_FALSE(panel().StateOffsetTime);
        EXPECT_EQ(panel().TimeSpeed, 1);
        EXPECT_FALSE(panel().Pause);
        EXPECT_EQ(Tips(), "实时速度");
        EXPECT_FLOAT_EQ(Slider().value(), 0.5f);
        Frames(30);
        EXPECT_FALSE(SkyTime::curTimeIsPanelTime);
        EXPECT_LE((Clock::Current().LocalNow() - SkyTime::curTime).TotalSeconds(), 1.0);
    }
}

TEST_F(TimePanelTest, TenThousandTimesSpeedStopsAtTheEndOfTheCalendar) {
    Boot("9999-12-31T15:00:00Z");  // 23:00 local on the last day
    panel().ClickDefaultTime();
    Slider().SetValue(1.0f);
    Frames(60);  // 2 s × 10000
    EXPECT_EQ(Offset().Ticks(), DateTime::MaxTicks);
    EXPECT_EQ(panel().m_RectImage_DateText_Text->text, "9999/12/31");
    Slider().SetValue(0.0f);
    Frames(1);
    EXPECT_LT(Offset().Ticks(), DateTime::MaxTicks);
}

}  // namespace
}  // namespace skymap
