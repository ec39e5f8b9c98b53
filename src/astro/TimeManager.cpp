/*
 * Keeps two local times in data: a snapshot of the device clock, and an offset time that moves
 * only when a caller sets or advances it. The text getters format whichever was stored last and
 * never read the clock themselves.
 */
#include "astro/TimeManager.h"

#include <cmath>
#include <cstdio>

#include "platform/core/clock.h"

namespace skymap {

namespace {
std::string ClockText(int h, int m, int s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}
std::string DateText(int y, int mo, int d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, mo, d);
    return buf;
}
}  // namespace

void TimeManager::SetTime() {
    // One reading fills every field, so date and time cannot straddle midnight.
    DateTime now = Clock::Current().LocalNow();
    data.nowTime = now;
    data.hour = now.Hour();
    data.minute = now.Minute();
    data.second = now.Second();
    data.year = now.Year();
    data.month = now.Month();
    data.day = now.Day();
}

void TimeManager::SetOffsetTimeStart() { data.offsetTime = Clock::Current().LocalNow(); }

void TimeManager::SetOffsetTimeAdd(float deltaTime) {
    // A step of 0.0166 s becomes 17 ms. Steps under half a millisecond round to 0 and leave the
    // time unchanged; negative ones move it back.
    long long ms = std::llround(double(deltaTime) * 1000.0);
    data.offsetTime = data.offsetTime.AddTicks(ms * TimeSpan::TicksPerMillisecond);
}

std::string TimeManager::GetNowTime() const { return ClockText(data.hour, data.minute, data.second); }
std::string TimeManager::GetNowDate() const { return DateText(data.year, data.month, data.day); }
std::string TimeManager::GetOffsetTime() const {
    const DateTime& t = data.offsetTime;
    return ClockText(t.Hour(), t.Minute(), t.Second());
}
std::string TimeManager::GetOffsetDate() const {
    const DateTime& t = data.offsetTime;
    return DateText(t.Year(), t.Month(), t.Day());
}

}  // namespace skymap
