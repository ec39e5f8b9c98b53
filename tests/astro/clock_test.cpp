// The simulation clock and the sky-time tick carried by the time panel.
#include <gtest/gtest.h>

#include <vector>

#include "astro/SkyTime.h"
#include "astro/TimeManager.h"
#include "core/DlgBase.h"
#include "core/Singleton.h"
#include "platform/core/clock.h"
#include "timepanel/DlgTimePanel.h"

namespace skymap {
namespace {

// Checks the time texts and offset steps of TimeManager and the ticks of DlgTimePanel against a
// clock that the test controls. SetUp installs that clock at 04:00 UTC with an eight-hour zone, so
// local time is 12:00. A panel tick passes either this local time or TimeManager's offset time to
// the listeners added through TimeUpdate. The singletons are shared by the whole process, so
// TearDown resets them between tests.
class ClockTest : public ::testing::Test {
protected:
    SimulatedClock clock{DateTime(2026, 1, 15, 4, 0, 0, DateTimeKind::Utc), TimeSpan(8, 0, 0)};
    void SetUp() override { Clock::Set(&clock); }
    void TearDown() override {
        SkyTime::ResetForTests();
        ResetAllDialogs();
        ResetAllSingletons();
        // The clock is a member of the fixture, so its pointer must be withdrawn before the
        // fixture is destroyed.
        Clock::Set(nullptr);
    }
};

TEST_F(ClockTest, OffsetTimeStepsByWholeMilliseconds) {
    // Steps round to the nearest millisecond, away from zero on both sides: 1/30 s is 33.3 ms and
    // gives 33, while 0.6 ms gives 1 and -0.6 ms gives -1, where truncation would give 0.
    const struct {
        float seconds;
        long long ms;
    } cases[] = {
        {1 / 30.0f, 33}, {-1 / 30.0f, -33}, {0.0f, 0}, {0.0006f, 1}, {-0.0006f, -1}, {1 / 30.0f * 5000, 166667},
    };
    TimeManager& tm = TimeManager::singleton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        tm.SetOffsetTimeStart();
        DateTime before = tm.GetOffsetData();
        tm.SetOffsetTimeAdd(c.seconds);
        EXPECT_EQ((tm.GetOffsetData() - before).Ticks(), c.ms * TimeSpan::TicksPerMillisecond);
    }
}

TEST_F(ClockTest, Texts) {
    TimeManager& tm = TimeManager::singleton();
    tm.SetOffsetData(DateTime(2024, 3, 5, 7, 5, 9));
    EXPECT_EQ(tm.GetOffsetDate(), "2024/03/05");
    EXPECT_EQ(tm.GetOffsetTime(), "07:05:09");
    tm.SetTime();  // the device's local time: 12:00 in UTC+8
    EXPECT_EQ(tm.GetNowDate(), "2026/01/15");
    EXPECT_EQ(tm.GetNowTime(), "12:00:00");
    EXPECT_EQ(tm.data.hour, 12);
}

TEST_F(ClockTest, TickFramesAndListenerOrder) {
    std::vector<std::pair<char, int>> calls;
    int frame = 0;
    DlgTimePanel::TimeUpdate([&](const DateTime&) { calls.push_back({'b', frame}); });  // the bodies
    DlgTimePanel::TimeUpdate([&](const DateTime&) { calls.push_back({'s', frame}); });  // the stars
    DlgTimePanel& panel = DlgTimePanel::singleton();
    // The listeners capture frame by reference, so each call records the frame being ticked.
    for (frame = 1; frame <= 95; ++frame) panel.Tick(frame);

    std::vector<int> ticked;
    // Calls are read in pairs, as every tick must reach both listeners, in the order they were
    // added and within the same frame.
    for (size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].first, 'b');
        EXPECT_EQ(calls[i + 1].first, 's');
        EXPECT_EQ(calls[i].second, calls[i + 1].second);
        ticked.push_back(calls[i].second);
    }
    // Frames 1 to 10 all tick, then only multiples of 30, which makes 13 ticks in 95 frames.
    EXPECT_EQ(ticked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 60, 90}));
}

TEST_F(ClockTest, TickHandsOverTheSimulatedMoment) {
    DlgTimePanel& panel = DlgTimePanel::singleton();
    EXPECT_EQ(DlgTimePanel::curTime(), DateTime());  // the zero date before the first tick
    DateTime seen;
    DlgTimePanel::TimeUpdate([&](const DateTime& t) { seen = t; });

    panel.Tick(30);
    EXPECT_EQ(seen, clock.LocalNow());  // the device's local time
    EXPECT_EQ(DlgTimePanel::curTime(), seen);

    // From here the tick takes its moment from TimeManager's offset time and no longer from the
    // device clock.
    panel.StateOffsetTime = true;
    TimeManager::singleton().SetOffsetData(DateTime(2030, 6, 1, 22, 0, 0));
    panel.Tick(60);
    EXPECT_EQ(seen, DateTime(2030, 6, 1, 22, 0, 0));
    panel.Tick(61);  // not a tick frame
    EXPECT_EQ(DlgTimePanel::curTime(), DateTime(2030, 6, 1, 22, 0, 0));
}

}  // namespace
}  // namespace skymap
