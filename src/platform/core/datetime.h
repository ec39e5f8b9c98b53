// Calendar values as the engine's runtime keeps them: 100 ns ticks since 0001-01-01 00:00 in the
// proleptic Gregorian calendar, tagged Local, Utc or Unspecified. Arithmetic ignores the kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skymap {

struct TimeSpan {
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 600'000'000;
    static constexpr std::int64_t TicksPerHour = 36'000'000'000;
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;

    std::int64_t ticks = 0;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t t) : ticks(t) {}
    constexpr TimeSpan(int hours, int minutes, int seconds)
        : ticks(hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond) {}
    constexpr TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0)
        : ticks(days * TicksPerDay + hours * TicksPerHour + minutes * TicksPerMinute +
                seconds * TicksPerSecond + milliseconds * TicksPerMillisecond) {}

    constexpr std::int64_t Ticks() const { return ticks; }
    constexpr int Days() const { return static_cast<int>(ticks / TicksPerDay); }
    constexpr int Hours() const { return static_cast<int>((ticks / TicksPerHour) % 24); }
    constexpr int Minutes() const { return static_cast<int>((ticks / TicksPerMinute) % 60); }
    constexpr int Seconds() const { return static_cast<int>((ticks / TicksPerSecond) % 60); }
    constexpr int Milliseconds() const { return static_cast<int>((ticks / TicksPerMillisecond) % 1000); }
    constexpr double TotalDays() const { return double(ticks) / TicksPerDay; }
    constexpr double TotalHours() const { return double(ticks) / TicksPerHour; }
    constexpr double TotalMinutes() const { return double(ticks) / TicksPerMinute; }
    constexpr double TotalSeconds() const { return double(ticks) / TicksPerSecond; }
    constexpr double TotalMilliseconds() const { return double(ticks) / TicksPerMillisecond; }

    // Rounded to the nearest tick.
    static TimeSpan FromDays(double v);
    static TimeSpan FromHours(double v);
    static TimeSpan FromMinutes(double v);
    static TimeSpan FromSeconds(double v);
    static TimeSpan FromMilliseconds(double v);
    static constexpr TimeSpan FromTicks(std::int64_t t) { return TimeSpan(t); }

    // "[-][d.]hh:mm:ss[.fffffff]"
    std::string ToString() const;

    constexpr TimeSpan operator-() const { return TimeSpan(-ticks); }
    constexpr auto operator<=>(const TimeSpan&) const = default;
    static const TimeSpan Zero;
};

constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks + b.ticks); }
constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks - b.ticks); }

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };
enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
public:
    static constexpr std::int64_t MinTicks = 0;
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

    constexpr DateTime() = default;
    constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : ticks_(ticks), kind_(kind) {}
    // Out-of-range fields are clamped into the calendar rather than rejected.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
        : DateTime(year, month, day, hour, minute, second, 0, kind) {}

    constexpr std::int64_t Ticks() const { return ticks_; }
    constexpr DateTimeKind Kind() const { return kind_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerHour) % 24); }
    int Minute() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMinute) % 60); }
    int Second() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerSecond) % 60); }
    int Millisecond() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMillisecond) % 1000); }
    int DayOfYear() const;
    skymap::DayOfWeek DayOfWeek() const;
    TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }
    DateTime Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_); }

    // Results outside 0001..9999 are clamped to the calendar's ends.
    DateTime AddTicks(std::int64_t t) const;
    DateTime Add(TimeSpan s) const { return AddTicks(s.ticks); }
    DateTime AddDays(double v) const;
    DateTime AddHours(double v) const;
    DateTime AddMinutes(double v) const;
    DateTime AddSeconds(double v) const;
    DateTime AddMilliseconds(double v) const;
    DateTime AddMonths(int months) const;  // day clamped to the month's length
    DateTime AddYears(int years) const { return AddMonths(years * 12); }

    DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }
    static DateTime SpecifyKind(DateTime d, DateTimeKind kind) { return d.WithKind(kind); }
    // Conversions through Clock::Current(); a value already of the target kind is returned as is.
    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    static DateTime UtcNow();
    static DateTime Now();

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    // Custom formats: yyyy yy MM M dd d HH H hh h mm m ss s fff ff f tt, "…" or '…' literals, \x escapes;
    // other characters are copied. Default "yyyy-MM-dd HH:mm:ss".
    std::string ToString(std::string_view format = "yyyy-MM-dd HH:mm:ss") const;
    // "2026-01-15T12:00:00Z", "…+08:00" for Local (with `offset`), or no suffix for Unspecified.
    std::string ToIso8601(TimeSpan offset = TimeSpan()) const;

    // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fffffff]]" with an optional "Z" or "±HH[:]MM" zone; a space may
    // stand for "T". With a zone the result is the UTC instant (Kind Utc) and `offset` receives the zone;
    // without one it is Unspecified. Nothing on malformed or out-of-range input.
    static std::optional<DateTime> ParseIso8601(std::string_view text, TimeSpan* offset = nullptr);

    friend constexpr TimeSpan operator-(DateTime a, DateTime b) { return TimeSpan(a.ticks_ - b.ticks_); }
    friend DateTime operator+(DateTime a, TimeSpan s) { return a.AddTicks(s.ticks); }
    friend DateTime operator-(DateTime a, TimeSpan s) { return a.AddTicks(-s.ticks); }
    friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks_ == b.ticks_; }
    friend constexpr auto operator<=>(DateTime a, DateTime b) { return a.ticks_ <=> b.ticks_; }

    static const DateTime MinValue, MaxValue;
    // 1970-01-01T00:00:00Z
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

private:
    std::int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace skymap
