// The sky-time tick's event and its last moment. The time panel fires it; the solar-system
// bodies and the star field listen. Kept here so the sky never needs the panel itself.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/datetime.h"

namespace skymap {

class SkyTime {
public:
    // Listeners take the simulated moment in the device's local time.
    using Listener = std::function<void(const DateTime&)>;

    // Returns an id for RemoveListener. Listeners run in registration order.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
    static void Invoke(const DateTime& moment);

    // The tick runs on frames 1..10 and then on every multiple of 30.
    static bool IsTickFrame(int frameCount) { return frameCount <= 10 || frameCount % 30 == 0; }
    // Asks for a tick on the next frame whatever its number (the moment was moved from outside).
    static void RequestTick() { tickRequested_ = true; }
    // True once after RequestTick.
    static bool TakeTickRequest() {
        const bool requested = tickRequested_;
        tickRequested_ = false;
        return requested;
    }

    // The moment of the last tick (local time); the zero date before the first.
    static inline DateTime curTime{};
    // True when the last tick handed out the time panel's own moment rather than the device's.
    static inline bool curTimeIsPanelTime = false;
    // Records the moment a tick hands out; the tick calls it before the listeners run.
    static void SetMoment(const DateTime& local, bool panelTime) {
        curTime = local;
        curTimeIsPanelTime = panelTime;
    }
    // The sky's moment (UTC): the panel's moment of the last tick while the panel runs its own
    // time, else the device clock now. The star field turns by it, so stars and bodies agree.
    static DateTime MomentUtc();

    // Local and UTC through the device's real zone at that moment (daylight saving included).
    static DateTime ToUtc(const DateTime& local);
    static DateTime ToLocal(const DateTime& utc);

    static void ResetForTests();

private:
    struct Entry {
        int id;
        Listener fn;
    };
    static inline std::vector<Entry> listeners_;
    static inline int nextId_ = 1;
    static inline bool tickRequested_ = false;
};

}  // namespace skymap
