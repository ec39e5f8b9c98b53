// The time panel: moves the sky to another moment and lets time run at up to 10000 times real
// speed, forwards or backwards. Its per-frame update also carries the sky-time tick, whether or
// not the panel is shown (nothing in the module's own interface opens it; the command can).
#pragma once

#include <string>

#include "astro/SkyTime.h"
#include "core/DlgBase.h"
#include "platform/core/datetime.h"

namespace skymap {

class Button;
class Scrollbar;
class Text;
struct PointerEventData;

class DlgTimePanel : public DlgBase<DlgTimePanel> {
public:
    static constexpr int MaxTimeSpeed = 10000;

    std::string fileName() const override { return "DlgTimePanel"; }
    // Bottom right corner of the canvas; the layout hangs the clock near the top right from there.
    Anchor anchor() const override { return {{1, 0}, {1, 0}, {0.5f, 0.5f, 0}, {-540, 960, 0}, {0, 0}}; }
    void Init() override;
    void Init2() override;
    void OnShow() override;

    bool StateDefault = true;     // compact view (false: expanded)
    bool StateOffsetTime = false; // the sky follows the offset time
    bool Pause = false;           // the offset time stands still (a step still shows its moment)
    int TimeSpeed = 1;
    int ReturnFrameCount = 0;

    // The tick's listeners: TimeUpdate(listener) subscribes; the bodies first, then the stars.
    static int TimeUpdate(SkyTime::Listener listener) { return SkyTime::AddListener(std::move(listener)); }
    // The moment of the last tick (local); the zero date before the first.
    static DateTime curTime() { return SkyTime::curTime; }

    // Per-frame update: advance the offset time and refresh the texts while shown, then the tick.
    void Upadate();
    // The sky-time tick for one frame number.
    void Tick(int frameCount);

    void SetStateVisible();
    void ClickDefaultTime();
    void ClickCloseButton();
    void OnClickReturn(PointerEventData& eventData);
    void CheckStartOffsetTime();
    void OnValueChange(float v);
    void ClickPause();
    void PlayContinue();
    void ClickPlay();
    void ClickReturnButton();
    void SetTips();

    // Calendar steps: "Up" one unit earlier, "Down" one unit later.
    void ClickYearUp() { StepMonths(-12); }
    void ClickYearDown() { StepMonths(12); }
    void ClickmonthUp() { StepMonths(-1); }
    void ClickmonthDown() { StepMonths(1); }
    void ClickDayUp() { StepTicks(-TimeSpan::TicksPerDay); }
    void ClickDayDown() { StepTicks(TimeSpan::TicksPerDay); }
    void ClickHourUp() { StepTicks(-TimeSpan::TicksPerHour); }
    void ClickHourDown() { StepTicks(TimeSpan::TicksPerHour); }
    void ClickMinuteUp() { StepTicks(-TimeSpan::TicksPerMinute); }
    void ClickMinuteDown() { StepTicks(TimeSpan::TicksPerMinute); }
    void ClickSecondUp() { StepTicks(-TimeSpan::TicksPerSecond); }
    void ClickSecondDown() { StepTicks(TimeSpan::TicksPerSecond); }

    // The speed a slider value gives: the middle is 0, the ends ∓/± MaxTimeSpeed.
    static int SpeedFromSlider(float v);
    // The tip for a speed and offset state.
    static std::string TipsFor(int speed, bool offsetTime);

    // Bound elements.
    Transform* m_DefaultTime_Transform = nullptr;
    Text* m_DefaultTime_TimeText_Text = nullptr;
    Button* m_DefaultTime_TimeText_Button = nullptr;
    Transform* m_RectImage_Transform = nullptr;
    Button* m_RectImage_CloseButton_Button = nullptr;
    Text* m_RectImage_DateText_Text = nullptr;
    Text* m_RectImage_TimeText_Text = nullptr;
    Scrollbar* m_RectImage_Scrollbar_Scrollbar = nullptr;
    Text* m_RectImage_TipsText_Text = nullptr;
    Button* m_RectImage_PlayButton_Button = nullptr;
    Button* m_RectImage_PauseButton_Button = nullptr;
    Button* m_RectImage_ReturnButton_Button = nullptr;

private:
    void StepMonths(int months);
    void StepTicks(std::int64_t ticks);
    void RefreshTexts();
};

}  // namespace skymap
