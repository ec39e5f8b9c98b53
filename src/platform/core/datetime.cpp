#include "platform/core/datetime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/clock.h"

namespace skymap {

namespace {

constexpr std::int64_t kDaysTo1970 = 719162;  // 0001-01-01 → 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int y;
    unsigned m, d;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), m, d};
}

std::int64_t ClampTicks(std::int64_t t) { return std::clamp(t, DateTime::MinTicks, DateTime::MaxTicks); }

std::int64_t DoubleToTicks(double value, std::int64_t scale) {
    double t = value * static_cast<double>(scale);
    if (!(t == t)) return 0;
    if (t > 9.2e18) return INT64_MAX / 2;
    if (t < -9.2e18) return INT64_MIN / 2;
    return static_cast<std::int64_t>(std::llround(t));
}

}  // namespace

// ---- TimeSpan ----

const TimeSpan TimeSpan::Zero{};

TimeSpan TimeSpan::FromDays(double v) { return TimeSpan(DoubleToTicks(v, TicksPerDay)); }
TimeSpan TimeSpan::FromHours(double v) { return TimeSpan(DoubleToTicks(v, TicksPerHour)); }
TimeSpan TimeSpan::FromMinutes(double v) { return TimeSpan(DoubleToTicks(v, TicksPerMinute)); }
TimeSpan TimeSpan::FromSeconds(double v) { return TimeSpan(DoubleToTicks(v, TicksPerSecond)); }
TimeSpan TimeSpan::FromMilliseconds(double v) { return TimeSpan(DoubleToTicks(v, TicksPerMillisecond)); }

std::string TimeSpan::ToString() const {
    std::int64_t t = ticks;
    bool neg = t < 0;
    std::uint64_t u = neg ? 0ull - static_cast<std::uint64_t>(t) : static_cast<std::uint64_t>(t);
    std::uint64_t days = u / TicksPerDay;
    std::uint64_t rest = u % TicksPerDay;
    unsigned h = unsigned(rest / TicksPerHour), m = unsigned(rest / TicksPerMinute % 60),
             s = unsigned(rest / TicksPerSecond % 60), f = unsigned(rest % TicksPerSecond);
    char buf[64];
    int n = 0;
    if (neg) buf[n++] = '-';
    if (days) n += std::snprintf(buf + n, sizeof buf - n, "%llu.", static_cast<unsigned long long>(days));
    n += std::snprintf(buf + n, sizeof buf - n, "%02u:%02u:%02u", h, m, s);
    if (f) std::snprintf(buf + n, sizeof buf - n, ".%07u", f);
    return buf;
}

// ---- DateTime ----

const DateTime DateTime::MinValue{DateTime::MinTicks};
const DateTime DateTime::MaxValue{DateTime::MaxTicks};

bool DateTime::IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DateTime::DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = std::clamp(month, 1, 12);
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : kind_(kind) {
    year = std::clamp(year, 1, 9999);
    month = std::clamp(month, 1, 12);
    day = std::clamp(day, 1, DaysInMonth(year, month));
    std::int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day)) + kDaysTo1970;
    std::int64_t t = days * TimeSpan::TicksPerDay + std::clamp(hour, 0, 23) * TimeSpan::TicksPerHour +
                     std::clamp(minute, 0, 59) * TimeSpan::TicksPerMinute +
                     std::clamp(second, 0, 59) * TimeSpan::TicksPerSecond +
                     std::clamp(millisecond, 0, 999) * TimeSpan::TicksPerMillisecond;
    ticks_ = ClampTicks(t);
}

int DateTime::Year() const { return CivilFromDays(ticks_ / TimeSpan::TicksPerDay - kDaysTo1970).y; }
int DateTime::Month() const { return int(CivilFromDays(ticks_ / TimeSpan::TicksPerDay - kDaysTo1970).m); }
int DateTime::Day() const { return int(CivilFromDays(ticks_ / TimeSpan::TicksPerDay - kDaysTo1970).d); }

int DateTime::DayOfYear() const {
    std::int64_t days = ticks_ / TimeSpan::TicksPerDay;
    int y = Year();
    return static_cast<int>(days - (DaysFromCivil(y, 1, 1) + kDaysTo1970)) + 1;
}

DayOfWeek DateTime::DayOfWeek() const {
    // 0001-01-01 was a Monday.
    return static_cast<skymap::DayOfWeek>((ticks_ / TimeSpan::TicksPerDay + 1) % 7);
}

DateTime DateTime::AddTicks(std::int64_t t) const {
    if (t > 0 && ticks_ > MaxTicks - t) return DateTime(MaxTicks, kind_);
    if (t < 0 && ticks_ < MinTicks - t) return DateTime(MinTicks, kind_);
    return DateTime(ticks_ + t, kind_);
}

DateTime DateTime::AddDays(double v) const { return AddTicks(DoubleToTicks(v, TimeSpan::TicksPerDay)); }
DateTime DateTime::AddHours(double v) const { return AddTicks(DoubleToTicks(v, TimeSpan::TicksPerHour)); }
DateTime DateTime::AddMinutes(double v) const { return AddTicks(DoubleToTicks(v, TimeSpan::TicksPerMinute)); }
DateTime DateTime::AddSeconds(double v) const { return AddTicks(DoubleToTicks(v, TimeSpan::TicksPerSecond)); }
DateTime DateTime::AddMilliseconds(double v) const {
    return AddTicks(DoubleToTicks(v, TimeSpan::TicksPerMillisecond));
}

DateTime DateTime::AddMonths(int months) const {
    Civil c = CivilFromDays(ticks_ / TimeSpan::TicksPerDay - kDaysTo1970);
    std::int64_t total = std::int64_t(c.y) * 12 + (c.m - 1) + months;
    int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
    if (y < 1) return DateTime(MinTicks, kind_);
    if (y > 9999) return DateTime(MaxTicks, kind_);
    int d = std::min<int>(int(c.d), DaysInMonth(y, m));
    std::int64_t days = DaysFromCivil(y, unsigned(m), unsigned(d)) + kDaysTo1970;
    return DateTime(days * TimeSpan::TicksPerDay + ticks_ % TimeSpan::TicksPerDay, kind_);
}

DateTime DateTime::ToUniversalTime() const {
    if (kind_ == DateTimeKind::Utc) return *this;
    return Clock::Current().ToUtc(*this);
}

DateTime DateTime::ToLocalTime() const {
    if (kind_ == DateTimeKind::Local) return *this;
    return Clock::Current().ToLocal(*this);
}

DateTime DateTime::UtcNow() { return Clock::Current().UtcNow(); }
DateTime DateTime::Now() { return Clock::Current().LocalNow(); }

std::string DateTime::ToString(std::string_view f) const {
    std::string out;
    out.reserve(f.size() + 8);
    Civil c = CivilFromDays(ticks_ / TimeSpan::TicksPerDay - kDaysTo1970);
    const int hour = Hour(), minute = Minute(), second = Second();
    const int fraction = static_cast<int>(ticks_ % TimeSpan::TicksPerSecond);  // 7 digits
    char buf[32];
    auto num = [&](long long v, int width) {
        std::snprintf(buf, sizeof buf, "%0*lld", width, v);
        out += buf;
    };
    for (size_t i = 0; i < f.size();) {
        char ch = f[i];
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == ch) ++n;
        switch (ch) {
            case 'y':
                if (n == 2) num(c.y % 100, 2);
                else if (n == 1) num(c.y % 100, 1);
                else num(c.y, int(n));
                break;
            case 'M': num(c.m, n >= 2 ? 2 : 1); break;
            case 'd': num(c.d, n >= 2 ? 2 : 1); break;
            case 'H': num(hour, n >= 2 ? 2 : 1); break;
            case 'h': num(hour % 12 == 0 ? 12 : hour % 12, n >= 2 ? 2 : 1); break;
            case 'm': num(minute, n >= 2 ? 2 : 1); break;
            case 's': num(second, n >= 2 ? 2 : 1); break;
            case 'f':
            case 'F': {
                size_t digits = std::min<size_t>(n, 7);
                long long v = fraction;
                for (size_t k = digits; k < 7; ++k) v /= 10;
                std::snprintf(buf, sizeof buf, "%0*lld", int(digits), v);
                std::string s = buf;
                if (ch == 'F') {
                    while (!s.empty() && s.back() == '0') s.pop_back();
                    if (s.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += s;
                break;
            }
            case 't':
                if (n == 1) out += hour < 12 ? 'A' : 'P';
                else out += hour < 12 ? "AM" : "PM";
                break;
            case '"':
            case '\'': {
                size_t end = f.find(ch, i + 1);
                if (end == std::string_view::npos) end = f.size();
                out.append(f.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            case '\\':
                if (i + 1 < f.size()) out += f[i + 1];
                i += 2;
                continue;
            default: out.append(n, ch); break;
        }
        i += n;
    }
    return out;
}

std::string DateTime::ToIso8601(TimeSpan offset) const {
    std::string s = ToString("yyyy-MM-ddTHH:mm:ss");
    if (ticks_ % TimeSpan::TicksPerSecond) s += ToString(".fffffff");
    if (kind_ == DateTimeKind::Utc) {
        s += 'Z';
    } else if (kind_ == DateTimeKind::Local) {
        std::int64_t mins = offset.ticks / TimeSpan::TicksPerMinute;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", mins < 0 ? '-' : '+', int(std::llabs(mins) / 60),
                      int(std::llabs(mins) % 60));
        s += buf;
    }
    return s;
}

std::optional<DateTime> DateTime::ParseIso8601(std::string_view text, TimeSpan* offsetOut) {
    size_t i = 0;
    auto digits = [&](int count, int& value) {
        if (i + size_t(count) > text.size()) return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            char ch = text[i + size_t(k)];
            if (ch < '0' || ch > '9') return false;
            value = value * 10 + (ch - '0');
        }
        i += size_t(count);
        return true;
    };
    auto peek = [&](char ch) { return i < text.size() && text[i] == ch; };
    while (i < text.size() && text[i] == ' ') ++i;
    int y, mo, d, h = 0, mi = 0, s = 0;
    std::int64_t frac = 0;
    if (!digits(4, y) || !peek('-')) return std::nullopt;
    ++i;
    if (!digits(2, mo) || !peek('-')) return std::nullopt;
    ++i;
    if (!digits(2, d)) return std::nullopt;
    if (peek('T') || peek('t') || (peek(' ') && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')) {
        ++i;
        if (!digits(2, h) || !peek(':')) return std::nullopt;
        ++i;
        if (!digits(2, mi)) return std::nullopt;
        if (peek(':')) {
            ++i;
            if (!digits(2, s)) return std::nullopt;
            if (peek('.') || peek(',')) {
                ++i;
                std::int64_t scale = TimeSpan::TicksPerSecond;
                size_t start = i;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    if (scale > 1) {
                        scale /= 10;
                        frac += (text[i] - '0') * scale;
                    }
                    ++i;
                }
                if (i == start) return std::nullopt;
            }
        }
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    bool zoned = false;
    std::int64_t offsetTicks = 0;
    if (peek('Z') || peek('z')) {
        ++i;
        zoned = true;
    } else if (peek('+') || peek('-')) {
        int sign = text[i] == '-' ? -1 : 1;
        ++i;
        int oh, om = 0;
        if (!digits(2, oh)) return std::nullopt;
        if (peek(':')) ++i;
        if (i < text.size() && !digits(2, om)) return std::nullopt;
        if (oh > 14 || om > 59) return std::nullopt;
        offsetTicks = sign * (oh * TimeSpan::TicksPerHour + om * TimeSpan::TicksPerMinute);
        zoned = true;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return std::nullopt;
    std::int64_t ticks = DateTime(y, mo, d, h, mi, s).Ticks() + frac;
    if (!zoned) return DateTime(ticks, DateTimeKind::Unspecified);
    std::int64_t utc = ticks - offsetTicks;
    if (utc < MinTicks || utc > MaxTicks) return std::nullopt;
    if (offsetOut) *offsetOut = TimeSpan(offsetTicks);
    return DateTime(utc, DateTimeKind::Utc);
}

}  // namespace skymap
