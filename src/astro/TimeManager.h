// The simulation clock: the device's time at the last SetTime, and the offset time the time
// panel sets and lets run at any speed. Owns only its TimeData.
#pragma once

#include <string>

#include "core/Singleton.h"
#include "platform/core/datetime.h"

namespace skymap {

struct TimeData {
    DateTime nowTime{};     // device local time at the last SetTime
    DateTime offsetTime{};  // offset time (local)
    int hour = 0, minute = 0, second = 0;
    int year = 0, month = 0, day = 0;
    bool isPause = false;  // not used by the clock
    int timeSpeed = 0;     // not used by the clock
};

class TimeManager : public Singleton<TimeManager> {
public:
    TimeData data;

    void SetTime();
    void SetOffsetTimeStart();
    // Seconds, taken to the nearest whole millisecond (halves away from zero).
    void SetOffsetTimeAdd(float deltaTime);
    DateTime GetOffsetData() const { return data.offsetTime; }
    void SetOffsetData(const DateTime& _data) { data.offsetTime = _data; }

    std::string GetNowTime() const;   // "HH:mm:ss" of the last SetTime
    std::string GetNowDate() const;   // "yyyy/MM/dd" of the last SetTime
    std::string GetOffsetTime() const;
    std::string GetOffsetDate() const;
};

}  // namespace skymap
