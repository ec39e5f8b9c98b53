// The time panel dialog. Its per-frame update carries the sky-time tick, whether or not the
// panel is shown; the panel's own view and controls come with the time panel itself.
#pragma once

#include <string>

#include "astro/SkyTime.h"
#include "core/DlgBase.h"
#include "platform/core/datetime.h"

namespace skymap {

class DlgTimePanel : public DlgBase<DlgTimePanel> {
public:
    std::string fileName() const override { return "DlgTimePanel"; }

    bool StateDefault = true;
    bool StateOffsetTime = false;
    bool Pause = false;
    int TimeSpeed = 1;
    int ReturnFrameCount = 0;

    // The tick's listeners: TimeUpdate(listener) subscribes; the bodies first, then the stars.
    static int TimeUpdate(SkyTime::Listener listener) { return SkyTime::AddListener(std::move(listener)); }
    // The moment of the last tick (local); the zero date before the first.
    static DateTime curTime() { return SkyTime::curTime; }

    // Per-frame update: advance the offset time while shown, then the tick.
    void Upadate();
    // The sky-time tick for one frame number.
    void Tick(int frameCount);
};

}  // namespace skymap
