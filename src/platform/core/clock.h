// Where "now" comes from: the device clock with its real zone, or a simulated clock that the frame
// loop advances (reproducible runs, scripts, tests). Everything asks Clock::Current().
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"

namespace skymap {

class IClock {
public:
    virtual ~IClock() = default;
    virtual DateTime UtcNow() const = 0;
    // The zone's offset from UTC at the instant `utc` (daylight saving included).
    virtual TimeSpan UtcOffsetAt(DateTime utc) const = 0;
    DateTime LocalNow() const { return ToLocal(UtcNow()); }
    DateTime ToLocal(DateTime utc) const;
    DateTime ToUtc(DateTime local) const;
};

// The device: real UTC and the system zone (localtime_r / tm_gmtoff).
class SystemClock final : public IClock {
public:
    DateTime UtcNow() const override;
    TimeSpan UtcOffsetAt(DateTime utc) const override;
};

// A set UTC instant with a fixed zone offset. The engine advances it by each frame's unscaled step.
class SimulatedClock final : public IClock {
public:
    SimulatedClock() = default;
    SimulatedClock(DateTime utc, TimeSpan offset) { Set(utc, offset); }
    DateTime UtcNow() const override { return utc_; }
    TimeSpan UtcOffsetAt(DateTime) const override { return offset_; }
    void Set(DateTime utc, TimeSpan offset);
    void Jump(DateTime utc);  // a non-Utc value is read as local time in this clock's zone
    void Advance(TimeSpan step) { utc_ = utc_ + step; }
    void AdvanceSeconds(double seconds) { Advance(TimeSpan::FromSeconds(seconds)); }
    TimeSpan Offset() const { return offset_; }

private:
    DateTime utc_{DateTime::UnixEpochTicks, DateTimeKind::Utc};
    TimeSpan offset_{};
};

// The device clock moved to another moment (an app showing tonight at 21:00, a test fixing its
// moment): it reads the set moment when set and runs on from there at the device's pace, or stands
// still when held. The zone is the device's.
class MomentClock final : public IClock {
public:
    void Set(DateTime momentUtc, bool held);
    DateTime UtcNow() const override;
    TimeSpan UtcOffsetAt(DateTime utc) const override { return system_.UtcOffsetAt(utc); }

private:
    SystemClock system_;
    DateTime moment_{DateTime::UnixEpochTicks, DateTimeKind::Utc};
    std::int64_t setAtNanoseconds_ = 0;  // the steady clock when set
    bool held_ = true;
};

struct Clock {
    // The clock in use; a SystemClock until Set is called. Never null.
    static IClock& Current();
    // Not owned; nullptr restores the system clock.
    static void Set(IClock* clock);
};

}  // namespace skymap
