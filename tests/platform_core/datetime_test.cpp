/*
 * Checks date and time values and the clocks that supply them, mostly by running tables of inputs
 * against expected ticks. The calendar, arithmetic, parsing and formatting cases work on plain
 * values and install no clock of their own. The two clock tests change process-wide state, the
 * current clock in one and the TZ variable in the other, and put it back near their end, so later
 * tests depend on those steps being reached.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/core/clock.h"
#include "platform/core/datetime.h"

using namespace skymap;

TEST(DateTime, CalendarFields) {
    // Ticks are units of 100 ns counted from 0001-01-01, so a date is its whole days times
    // 864,000,000,000. For 1970-01-01 that is 719,162 days, which gives 621355968000000000.
    struct Case { int y, m, d; std::int64_t ticks; int dayOfYear; DayOfWeek dow; };
    // Ticks as the .NET runtime reports them for these dates.
    const Case cases[] = {
        {1, 1, 1, 0, 1, DayOfWeek::Monday},
        {1970, 1, 1, 621355968000000000, 1, DayOfWeek::Thursday},
        {2000, 1, 1, 630822816000000000, 1, DayOfWeek::Saturday},
        {2024, 12, 31, 638712000000000000, 366, DayOfWeek::Tuesday},
        {2026, 1, 15, 639040320000000000, 15, DayOfWeek::Thursday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        DateTime d(c.y, c.m, c.d);
        EXPECT_EQ(d.Ticks(), c.ticks);
        DateTime back(c.ticks);
        EXPECT_EQ(back.Year(), c.y);
        EXPECT_EQ(back.Month(), c.m);
        EXPECT_EQ(back.Day(), c.d);
        EXPECT_EQ(back.DayOfYear(), c.dayOfYear);
        EXPECT_EQ(back.DayOfWeek(), c.dow);
    }
    DateTime t(2026, 1, 15, 20, 7, 9, 123, DateTimeKind::Local);
    EXPECT_EQ(t.Hour(), 20);
    EXPECT_EQ(t.Minute(), 7);
    EXPECT_EQ(t.Second(), 9);
    EXPECT_EQ(t.Millisecond(), 123);
    EXPECT_EQ(t.Kind(), DateTimeKind::Local);
    EXPECT_EQ(t.Date(), DateTime(2026, 1, 15));
    EXPECT_DOUBLE_EQ(t.TimeOfDay().TotalHours(), 20 + 7 / 60.0 + 9.123 / 3600.0);
}

TEST(DateTime, Arithmetic) {
    struct Case { const char* what; DateTime got, want; };
    // 1900 is divisible by 100 but not by 400, so it has no 29 February. Month and year steps keep
    // the day where it exists and otherwise take the last day of the month: 31 January 2024 plus
    // one month gives 29 February. Steps past either end of the range stay at that end.
    const Case cases[] = {
        {"leap day", DateTime(2024, 2, 28).AddDays(1), DateTime(2024, 2, 29)},
        {"no leap day", DateTime(2023, 2, 28).AddDays(1), DateTime(2023, 3, 1)},
        {"century", DateTime(1900, 2, 28).AddDays(1), DateTime(1900, 3, 1)},
        {"hours over new year", DateTime(2025, 12, 31, 20, 0, 0).AddHours(8), DateTime(2026, 1, 1, 4, 0, 0)},
        {"negative minutes", DateTime(2026, 1, 1).AddMinutes(-1), DateTime(2025, 12, 31, 23, 59, 0)},
        {"fraction of a second", DateTime(2026, 1, 1).AddSeconds(1.5), DateTime(2026, 1, 1, 0, 0, 1, 500)},
        {"month end clamps", DateTime(2024, 1, 31).AddMonths(1), DateTime(2024, 2, 29)},
        {"years", DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28)},
        {"clamped at the end", DateTime::MaxValue.AddDays(1), DateTime::MaxValue},
        {"clamped at the start", DateTime::MinValue.AddDays(-1), DateTime::MinValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.Ticks(), c.want.Ticks()) << c.got.ToString();
    }
    // Thirty hours split into one whole day and six remaining hours, while TotalHours() gives the
    // undivided span.
    TimeSpan span = DateTime(2026, 1, 2, 6, 0, 0) - DateTime(2026, 1, 1);
    EXPECT_DOUBLE_EQ(span.TotalHours(), 30.0);
    EXPECT_EQ(span.Days(), 1);
    EXPECT_EQ(span.Hours(), 6);
    EXPECT_LT(DateTime(2026, 1, 1), DateTime(2026, 1, 2));
    EXPECT_EQ(TimeSpan::FromHours(1.5), TimeSpan(1, 30, 0));
    // One sign stands for the whole span: -1.25 days is 1 day and 6 hours, negated.
    EXPECT_EQ(TimeSpan::FromDays(-1.25).ToString(), "-1.06:00:00");
    EXPECT_EQ(TimeSpan::FromMilliseconds(1500).ToString(), "00:00:01.5000000");
}

TEST(DateTime, ParseIso8601) {
    // For text with an offset, utc is the converted moment; without one it is simply the reading
    // in the text, and offsetMinutes is not checked.
    struct Case { const char* text; bool ok; DateTime utc; DateTimeKind kind; int offsetMinutes; };
    // The offset is subtracted to reach UTC: 20:00 at +08:00 is 12:00, and 06:29:30.25 at -05:30
    // is 11:59:30.250. Fields out of range, one-digit months and trailing characters make the
    // whole text invalid rather than being adjusted.
    const Case cases[] = {
        {"2026-01-15T20:00:00+08:00", true, DateTime(2026, 1, 15, 12, 0, 0), DateTimeKind::Utc, 480},
        {"2026-01-15T12:00:00Z", true, DateTime(2026, 1, 15, 12, 0, 0), DateTimeKind::Utc, 0},
        {"2026-01-01T02:30:00+0800", true, DateTime(2025, 12, 31, 18, 30, 0), DateTimeKind::Utc, 480},
        {"2026-01-15T06:29:30.25-05:30", true, DateTime(2026, 1, 15, 11, 59, 30, 250), DateTimeKind::Utc, -330},
        {"2026-01-15 12:00:00", true, DateTime(2026, 1, 15, 12, 0, 0), DateTimeKind::Unspecified, 0},
        {"2026-01-15T12:00", true, DateTime(2026, 1, 15, 12, 0, 0), DateTimeKind::Unspecified, 0},
        {"2026-01-15", true, DateTime(2026, 1, 15), DateTimeKind::Unspecified, 0},
        {"2024-02-29T00:00:00Z", true, DateTime(2024, 2, 29), DateTimeKind::Utc, 0},
        {"2026-02-29T00:00:00Z", false, {}, {}, 0},
        {"2026-13-01T00:00:00Z", false, {}, {}, 0},
        {"2026-01-15T24:00:00Z", false, {}, {}, 0},
        {"2026-01-15T12:00:00+08:00x", false, {}, {}, 0},
        {"2026-01-15T12:00:00+25:00", false, {}, {}, 0},
        {"2026-1-15", false, {}, {}, 0},
        {"", false, {}, {}, 0},
        {"tomorrow", false, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a nonzero value, so the "Z" rows pass only if the parser really writes a zero
        // offset.
        TimeSpan offset(123);
        auto got = DateTime::ParseIso8601(c.text, &offset);
        // ASSERT leaves the test on a mismatch, so the lines below do not dereference an empty
        // result.
        ASSERT_EQ(got.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(got->Ticks(), c.utc.Ticks()) << got->ToString();
        EXPECT_EQ(got->Kind(), c.kind);
        if (c.kind == DateTimeKind::Utc) {
            EXPECT_EQ(offset, TimeSpan::FromMinutes(c.offsetMinutes));
        }
    }
}

TEST(DateTime, Formatting) {
    // One-digit fields and 45 ms show the padding: "MM" gives 03 but "M" gives 3, and "fff" gives
    // 045.
    DateTime t(2026, 3, 5, 7, 8, 9, 45, DateTimeKind::Utc);
    struct Case { const char* format; const char* text; };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2026-03-05 07:08:09"},
        {"yyyy/M/d H:mm", "2026/3/5 7:08"},
        {"HH:mm:ss.fff", "07:08:09.045"},
        {"yy'年'MM\"月\"dd", "26年03月05"},
        {"hh:mm tt", "07:08 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(t.ToString(c.format), c.text);
    }
    EXPECT_EQ(t.ToIso8601(), "2026-03-05T07:08:09.0450000Z");
    // A whole second is written without a fraction, and the offset printed is the one passed in.
    EXPECT_EQ(DateTime(2026, 3, 5, 20, 0, 0, DateTimeKind::Local).ToIso8601(TimeSpan(8, 0, 0)),
              "2026-03-05T20:00:00+08:00");
}

TEST(Clock, SimulatedClockZoneAndSteps) {
    SimulatedClock sim(DateTime(2026, 1, 15, 12, 0, 0, DateTimeKind::Utc), TimeSpan(8, 0, 0));
    // The clock is installed by address and lives on this stack frame, so it has to be replaced
    // before the test returns.
    Clock::Set(&sim);
    DateTime local = DateTime::Now();
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), 20);
    EXPECT_EQ(local.ToUniversalTime(), DateTime(2026, 1, 15, 12, 0, 0));
    EXPECT_EQ(local.ToUniversalTime().Kind(), DateTimeKind::Utc);
    sim.AdvanceSeconds(90);
    EXPECT_EQ(DateTime::UtcNow(), DateTime(2026, 1, 15, 12, 1, 30));
    sim.Jump(DateTime(2026, 1, 16, 8, 0, 0, DateTimeKind::Local));  // local time in the clock's zone
    // 08:00 in the +8 zone is 00:00 UTC on the same day.
    EXPECT_EQ(sim.UtcNow(), DateTime(2026, 1, 16, 0, 0, 0));
    Clock::Set(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(&Clock::Current()), nullptr);
}

TEST(Clock, SystemClockFollowsDaylightSaving) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no zone data";
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer serves only to tell whether TZ was set.
    std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    // Makes the C library read the changed TZ; it is needed again after the restore below.
    tzset();
    SystemClock clock;
    EXPECT_EQ(clock.UtcOffsetAt(DateTime(2026, 1, 15, 12, 0, 0, DateTimeKind::Utc)), TimeSpan(-5, 0, 0));
    EXPECT_EQ(clock.UtcOffsetAt(DateTime(2026, 7, 15, 12, 0, 0, DateTimeKind::Utc)), TimeSpan(-4, 0, 0));
    // 2026-03-08 02:00 local the clocks jump forward: 06:59 UTC is still EST, 07:00 is EDT.
    EXPECT_EQ(clock.UtcOffsetAt(DateTime(2026, 3, 8, 6, 59, 0, DateTimeKind::Utc)), TimeSpan(-5, 0, 0));
    EXPECT_EQ(clock.UtcOffsetAt(DateTime(2026, 3, 8, 7, 0, 0, DateTimeKind::Utc)), TimeSpan(-4, 0, 0));
    DateTime summerLocal(2026, 7, 15, 8, 0, 0, DateTimeKind::Local);
    // Daylight time is four hours behind UTC, so 08:00 local is 12:00 UTC. Converting back must
    // give the same reading.
    EXPECT_EQ(clock.ToUtc(summerLocal), DateTime(2026, 7, 15, 12, 0, 0));
    EXPECT_EQ(clock.ToLocal(clock.ToUtc(summerLocal)), summerLocal);
    // An unset TZ and an empty one are different states, so the variable is removed if it was not
    // there before.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}
