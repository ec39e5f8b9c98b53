#include "timepanel/DlgTimePanel.h"

#include "astro/TimeManager.h"
#include "core/Slots.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"

namespace skymap {

void DlgTimePanel::Upadate() {
    if (IsVisible() && !Pause && StateOffsetTime)
        TimeManager::singleton().SetOffsetTimeAdd(Time::unscaledDeltaTime * float(TimeSpeed));
    Tick(Time::frameCount);
}

void DlgTimePanel::Tick(int frameCount) {
    if (!SkyTime::IsTickFrame(frameCount)) return;
    DateTime t = StateOffsetTime ? TimeManager::singleton().GetOffsetData() : Clock::Current().LocalNow();
    SkyTime::Invoke(t);
    SkyTime::curTime = t;
}

SKYMAP_SLOT(Slot::DlgTimePanel_Update, [] { DlgTimePanel::singleton().Upadate(); });

}  // namespace skymap
