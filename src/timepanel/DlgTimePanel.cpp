#include "timepanel/DlgTimePanel.h"

#include <cmath>
#include <utility>

#include "astro/Cele.h"
#include "astro/TimeManager.h"
#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/ui/eventsystem.h"
#include "platform/ui/ui.h"
#include "view/DlgBG.h"

namespace skymap {

namespace {

void SetActive(Button* b, bool on) {
    if (b) b->gameObject()->SetActive(on);
}

}  // namespace

void DlgTimePanel::Init() {
    m_DefaultTime_Transform = Child("DefaultTime");
    m_DefaultTime_TimeText_Text = ChildComponent<Text>("DefaultTime/TimeText");
    m_DefaultTime_TimeText_Button = ChildComponent<Button>("DefaultTime/TimeText");
    m_RectImage_Transform = Child("RectImage");
    m_RectImage_CloseButton_Button = ChildComponent<Button>("RectImage/CloseButton");
    m_RectImage_DateText_Text = ChildComponent<Text>("RectImage/DateText");
    m_RectImage_TimeText_Text = ChildComponent<Text>("RectImage/TimeText");
    m_RectImage_Scrollbar_Scrollbar = ChildComponent<Scrollbar>("RectImage/Scrollbar");
    m_RectImage_TipsText_Text = ChildComponent<Text>("RectImage/TipsText");
    m_RectImage_PlayButton_Button = ChildComponent<Button>("RectImage/PlayButton");
    m_RectImage_PauseButton_Button = ChildComponent<Button>("RectImage/PauseButton");
    m_RectImage_ReturnButton_Button = ChildComponent<Button>("RectImage/ReturnButton");
}

// Must run after Init, whose pointers it connects; a null one gets no listener.
void DlgTimePanel::Init2() {
    DlgBG::singleton().AddClickEventListener([this](PointerEventData& e) { OnClickReturn(e); });
    if (m_DefaultTime_TimeText_Button) m_DefaultTime_TimeText_Button->onClick.AddListener([this] { ClickDefaultTime(); });
    if (m_RectImage_CloseButton_Button) m_RectImage_CloseButton_Button->onClick.AddListener([this] { ClickCloseButton(); });
    if (m_RectImage_Scrollbar_Scrollbar)
        m_RectImage_Scrollbar_Scrollbar->onValueChanged.AddListener([this](float v) { OnValueChange(v); });
    if (m_RectImage_ReturnButton_Button) m_RectImage_ReturnButton_Button->onClick.AddListener([this] { ClickReturnButton(); });
    if (m_RectImage_PauseButton_Button) m_RectImage_PauseButton_Button->onClick.AddListener([this] { ClickPause(); });
    if (m_RectImage_PlayButton_Button) m_RectImage_PlayButton_Button->onClick.AddListener([this] { ClickPlay(); });

    // The child names must match the layout letter for letter, including the lower-case month.
    const std::pair<const char*, void (DlgTimePanel::*)()> steps[] = {
        {"YearUp", &DlgTimePanel::ClickYearUp},     {"YearDown", &DlgTimePanel::ClickYearDown},
        {"monthUp", &DlgTimePanel::ClickmonthUp},   {"monthDown", &DlgTimePanel::ClickmonthDown},
        {"DayUp", &DlgTimePanel::ClickDayUp},       {"DayDown", &DlgTimePanel::ClickDayDown},
        {"HourUp", &DlgTimePanel::ClickHourUp},     {"HourDown", &DlgTimePanel::ClickHourDown},
        {"MinuteUp", &DlgTimePanel::ClickMinuteUp}, {"MinuteDown", &DlgTimePanel::ClickMinuteDown},
        {"SecondUp", &DlgTimePanel::ClickSecondUp}, {"SecondDown", &DlgTimePanel::ClickSecondDown},
    };
    // fn is copied into the lambda because steps ends with this method, while the listeners stay.
    for (const auto& [name, fn] : steps)
        if (Button* b = ChildComponent<Button>(std::string("RectImage/") + name))
            b->onClick.AddListener([this, fn = fn] { (this->*fn)(); });
}

// Opens collapsed and on real time. TimeSpeed and Pause keep their values from before.
void DlgTimePanel::OnShow() {
    StateDefault = true;
    StateOffsetTime = false;
    SetStateVisible();
}

void DlgTimePanel::SetStateVisible() {
    if (m_DefaultTime_Transform) m_DefaultTime_Transform->gameObject()->SetActive(StateDefault);
    if (m_RectImage_Transform) m_RectImage_Transform->gameObject()->SetActive(!StateDefault);
}

void DlgTimePanel::ClickDefaultTime() {
    StateDefault = false;
    SetStateVisible();
    DlgCompass::singleton().SetVisible(false);
}

void DlgTimePanel::ClickCloseButton() {
    StateDefault = true;
    SetStateVisible();
    DlgCompass::singleton().SetVisible(true);
}

void DlgTimePanel::OnClickReturn(PointerEventData& eventData) {
    // A drag over the sky turns the view; only a plain tap closes the expanded view. A hidden
    // panel has nothing to close (and must not bring the guidance dialog back).
    if (IsVisible() && !eventData.dragging) ClickCloseButton();
}

// Starts the offset once per change from real time; later steps and slider moves continue from the
// offset reached instead of starting again.
void DlgTimePanel::CheckStartOffsetTime() {
    if (StateOffsetTime) return;
    StateOffsetTime = true;
    TimeManager::singleton().SetOffsetTimeStart();
}

// The middle of the slider stands still and the ends are full speed each way: 0.5 gives 0, 1 gives
// MaxTimeSpeed and 0 gives -MaxTimeSpeed. Negative speeds run time backwards.
int DlgTimePanel::SpeedFromSlider(float v) {
    // To the nearest integer, halves to even, like the rest of the module's rounding.
    double s = std::nearbyint((double(v) - 0.5) * 2.0 * MaxTimeSpeed);
    if (s > MaxTimeSpeed) s = MaxTimeSpeed;
    if (s < -MaxTimeSpeed) s = -MaxTimeSpeed;
    return int(s);
}

// Speed 0 reads as paused in either mode; a speed of -3 on offset time reads "速度 x-3".
std::string DlgTimePanel::TipsFor(int speed, bool offsetTime) {
    if (speed == 0) return "暂停";
    return offsetTime ? "速度 x" + std::to_string(speed) : "实时速度";
}

void DlgTimePanel::OnValueChange(float v) {
    CheckStartOffsetTime();
    TimeSpeed = SpeedFromSlider(v);
    // The slider coming back to the middle on a return to now must not pause the clock.
    if (TimeSpeed != 0 || Time::frameCount == ReturnFrameCount)
        PlayContinue();
    else
        ClickPause();
    SetTips();
}

// TimeSpeed is left alone, so ClickPlay resumes at the earlier speed.
void DlgTimePanel::ClickPause() {
    SetActive(m_RectImage_PlayButton_Button, true);
    SetActive(m_RectImage_PauseButton_Button, false);
    Pause = true;
}

void DlgTimePanel::PlayContinue() {
    SetActive(m_RectImage_PlayButton_Button, false);
    SetActive(m_RectImage_PauseButton_Button, true);
    Pause = false;
}

void DlgTimePanel::ClickPlay() {
    PlayContinue();
    // After a pause at the slider's middle the speed is 0 and playing would stand still, so it
    // becomes 1. The slider itself is not moved.
    if (TimeSpeed == 0) {
        TimeSpeed = 1;
        SetTips();
    }
}

void DlgTimePanel::ClickReturnButton() {
    // The order matters. The frame is noted first so that OnValueChange, if SetValue triggers it,
    // does not pause. That handler also turns offset time on and sets the speed to 0, so the
    // resets come after it.
    ReturnFrameCount = Time::frameCount;
    if (m_RectImage_Scrollbar_Scrollbar) m_RectImage_Scrollbar_Scrollbar->SetValue(0.5f);
    StateOffsetTime = false;
    TimeSpeed = 1;
    // With the slider already in the middle no change event runs; real time must run anyway.
    PlayContinue();
    SetTips();
}

void DlgTimePanel::SetTips() {
    if (m_RectImage_TipsText_Text) m_RectImage_TipsText_Text->text = TipsFor(TimeSpeed, StateOffsetTime);
}

void DlgTimePanel::StepMonths(int months) {
    CheckStartOffsetTime();
    TimeManager& tm = TimeManager::singleton();
    // The calendar keeps the result inside the years DateTime can hold.
    tm.SetOffsetData(tm.GetOffsetData().AddMonths(months));
    // Paused or not, the panel shows the moment the step went to.
    if (IsVisible()) RefreshTexts();
}

void DlgTimePanel::StepTicks(std::int64_t ticks) {
    CheckStartOffsetTime();
    TimeManager& tm = TimeManager::singleton();
    tm.SetOffsetData(tm.GetOffsetData().AddTicks(ticks));
    if (IsVisible()) RefreshTexts();
}

void DlgTimePanel::RefreshTexts() {
    TimeManager& tm = TimeManager::singleton();
    if (!StateOffsetTime) tm.SetTime();  // the device's time now, not that of an old reading
    const std::string clock = StateOffsetTime ? tm.GetOffsetTime() : tm.GetNowTime();
    if (StateDefault) {
        if (m_DefaultTime_TimeText_Text) m_DefaultTime_TimeText_Text->text = clock;
        return;
    }
    if (m_RectImage_TimeText_Text) m_RectImage_TimeText_Text->text = clock;
    if (m_RectImage_DateText_Text)
        m_RectImage_DateText_Text->text = StateOffsetTime ? tm.GetOffsetDate() : tm.GetNowDate();
}

// A paused or hidden panel neither advances the offset nor rewrites its texts, but Tick still
// runs, so the sky keeps getting its moment.
void DlgTimePanel::Upadate() {
    if (IsVisible() && !Pause) {
        // Unscaled time keeps the speed independent of the engine's time scale: a frame of 0.02 s
        // at speed 50 adds 1 second.
        if (StateOffsetTime) TimeManager::singleton().SetOffsetTimeAdd(Time::unscaledDeltaTime * float(TimeSpeed));
        RefreshTexts();
    }
    Tick(Time::frameCount);
}

void DlgTimePanel::Tick(int frameCount) {
    if (!SkyTime::TakeTickRequest() && !SkyTime::IsTickFrame(frameCount)) return;
    DateTime t = StateOffsetTime ? TimeManager::singleton().GetOffsetData() : Clock::Current().LocalNow();
    // The moment first, so the star field's turn and the bodies follow the same moment.
    SkyTime::SetMoment(t, StateOffsetTime);
    _Cele::OnSkyTimeTick();
    SkyTime::Invoke(t);
}

SKYMAP_SLOT(Slot::DlgTimePanel_Update, [] { DlgTimePanel::singleton().Upadate(); });

}  // namespace skymap
