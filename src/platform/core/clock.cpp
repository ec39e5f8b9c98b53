#include "platform/core/clock.h"

#include <chrono>
#include <ctime>

namespace skymap {

DateTime IClock::ToLocal(DateTime utc) const {
    if (utc.Kind() == DateTimeKind::Local) return utc;
    return DateTime(utc.WithKind(DateTimeKind::Utc).Add(UtcOffsetAt(utc)).Ticks(), DateTimeKind::Local);
}

DateTime IClock::ToUtc(DateTime local) const {
    if (local.Kind() == DateTimeKind::Utc) return local;
    // The offset belongs to the UTC instant we are looking for: guess, then correct once
    // (enough across a daylight-saving change).
    const DateTime asUtc(local.Ticks(), DateTimeKind::Utc);
    const DateTime guess = asUtc - UtcOffsetAt(asUtc);
    return asUtc - UtcOffsetAt(guess);
}

DateTime SystemClock::UtcNow() const {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return DateTime(DateTime::UnixEpochTicks + ticks, DateTimeKind::Utc);
}

TimeSpan SystemClock::UtcOffsetAt(DateTime utc) const {
    std::time_t t = static_cast<std::time_t>((utc.Ticks() - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return TimeSpan();
    return TimeSpan(static_cast<std::int64_t>(tm.tm_gmtoff) * TimeSpan::TicksPerSecond);
}

void SimulatedClock::Set(DateTime utc, TimeSpan offset) {
    offset_ = offset;
    Jump(utc);
}

void SimulatedClock::Jump(DateTime utc) {
    if (utc.Kind() == DateTimeKind::Utc) {
        utc_ = utc;
    } else {
        utc_ = DateTime(utc.Ticks(), DateTimeKind::Utc) - offset_;
    }
}

namespace {
std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void MomentClock::Set(DateTime momentUtc, bool held) {
    moment_ = momentUtc.WithKind(DateTimeKind::Utc);
    held_ = held;
    setAtNanoseconds_ = SteadyNanoseconds();
}

DateTime MomentClock::UtcNow() const {
    if (held_) return moment_;
    // The steady clock: a change of the device's wall clock does not move the set moment.
    return moment_.AddTicks((SteadyNanoseconds() - setAtNanoseconds_) / 100);
}

namespace {
SystemClock& DeviceClock() {
    static SystemClock clock;
    return clock;
}
IClock* g_current = nullptr;
}  // namespace

IClock& Clock::Current() { return g_current ? *g_current : DeviceClock(); }
void Clock::Set(IClock* clock) { g_current = clock; }

}  // namespace skymap
