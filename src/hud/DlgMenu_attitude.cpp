// The display's attitude and calibration controls: the gyroscope toggle and state panel, the
// compass calibration panel with its accuracy score, the hint lines and the entry to the camera
// calibration.
#include <cmath>
#include <cstdio>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "hud/AccuracyScore.h"
#include "hud/AutoPositionManager.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/services/device.h"
#include "platform/services/kvstore.h"
#include "platform/ui/ui.h"
#include "sky/SunSystemManager.h"
#include "view/CompassManager.h"
#include "view/DlgCalibration.h"
#include "view/InputManager.h"
#include "view/MainCameraManager.h"
#include "view/ViewLinks.h"
#include "hud/HudShow.h"

namespace skymap {
namespace {

using hud::Show;
using hud::Shown;
// Searches inactive objects as well, so a hidden hint line can still be tinted. The result is null
// when the transform or its text is missing, and callers must test it.
Text* TextOf(Transform* t) {
    return t ? t->gameObject()->GetComponentInChildren<Text>(true) : nullptr;
}

// The calibration dialog tells the display when a camera calibration starts and ends and when
// its confirmed state changes; view/ reaches the display through these links.
[[maybe_unused]] const bool kLinked = [] {
    // Set during static initialisation, before the display exists, so each link tests Exists when
    // it is called and does nothing without a display.
    ViewLinks& links = GetViewLinks();
    links.SetCameraState = [](bool calibrating) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetCameraState(calibrating);
    };
    links.SetAccuracyTips2 = [] {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetAccuracyTips2();
    };
    return true;
}();

// Existence is tested first, so without a calibration dialog the answer is simply no.
bool CalibrationConfirmed() { return DlgCalibration::Exists() && DlgCalibration::singleton().State(); }

}  // namespace

// Run this once per display: a second call would add every listener again and start a second hint
// loop through LoadAccuracy. Widgets missing from the layout are skipped.
void DlgMenu_landscape::InitAttitudeControls() {
    if (m_Buttons_Gyro_Button) m_Buttons_Gyro_Button->onClick.AddListener([this] { OnGyroClick(); });
    if (m_GyroState_Button) m_GyroState_Button->onClick.AddListener([this] { OnGyroStateClick(); });
    if (m_CalibrationPanel_Return_Button)
        m_CalibrationPanel_Return_Button->onClick.AddListener([this] { OnCalibrationReturnClick(); });
    if (m_Calibration_Button) m_Calibration_Button->onClick.AddListener([this] { OnCalibrationClick(); });
    if (m_Return_Button) m_Return_Button->onClick.AddListener([this] { OnReturnClick(); });
    Show(m_CalibrationPanel_Transform, false);
    Show(m_Return_Button, false);
    Show(Child("CameraPermissionTips"), false);
    LoadAccuracy();
}

// ---- attitude mode ----

void DlgMenu_landscape::OnGyroClick() {
    // Only a compass manager that exists and reports no gyroscope blocks the toggle; the editor
    // skips the check. The flag is left unchanged on this path.
    if (CompassManager::Exists() && !CompassManager::singleton().SupportsGyro() && !Application::isEditor()) {
        Show(m_GyroErrorTips_Transform, true);  // the next tap on the sky hides it
        return;
    }
    IsGyroActive = !IsGyroActive;
    SetGyroState(IsGyroActive, true);
}

void DlgMenu_landscape::SetGyroState(bool active, bool ensureFront) {
    SetCameraCircleActive(active);  // the eyepiece circle belongs to the attitude mode
    DlgCompass::singleton().SetCompassActive(active);
    // The hands take over where the device left the view, in both the touch and drag states.
    if (!active && InputManager::Exists()) InputManager::singleton().SyncAimRotationToCurrentCamera();
    if (!active && MainCameraManager::Exists()) MainCameraManager::singleton().SyncDragStateToCurrentRotation();
    Show(m_Buttons_Gyro_Image_Transform, active);
    IsGyroActive = active;
    // The star calibration corrects the attitude drive, so its entry stands beside it.
    ShowCalibrationEntry();
    if (active && ensureFront && m_GyroState_Transform && m_GyroState_Transform->gameObject()->activeInHierarchy())
        EnsureGyroUiFront();
}

// Later siblings are drawn on top, so the order of the calls matters: the whole dialog rises among
// the dialogs, then the state panel within its parent, and an open calibration panel last so that
// it is not covered.
void DlgMenu_landscape::EnsureGyroUiFront() {
    if (UIAsset) UIAsset->transform()->SetAsLastSibling();
    if (m_GyroState_Transform) m_GyroState_Transform->SetAsLastSibling();
    if (Shown(m_CalibrationPanel_Transform)) m_CalibrationPanel_Transform->SetAsLastSibling();
}

void DlgMenu_landscape::SetGyroStatePanelVisible(bool visible) {
    if (!m_GyroState_Transform) return;
    Show(m_GyroState_Transform, visible);
    if (visible) {
        EnsureGyroUiFront();
        // EnsureGyroUiFront has just raised this dialog over its siblings, so a visible simulation
        // dialog has to be brought forward again.
        RestoreSimulationFrontIfVisible();
    }
}

void DlgMenu_landscape::RestoreSimulationFrontIfVisible() {
    if (DlgSimulation::Exists() && DlgSimulation::singleton().IsVisible()) DlgSimulation::singleton().BringToFront();
}

// ---- compass calibration panel ----

void DlgMenu_landscape::OnGyroStateClick() { OnGyroStateClickAsync().Forget(); }

// A press has three outcomes: nothing while a guide page or a camera calibration is up, the
// cancelling of a confirmed calibration, or the opening of the panel, whose loop then runs here
// frame by frame.
Task DlgMenu_landscape::OnGyroStateClickAsync() {
    const bool guideOnScreen = Shown(m_Guide1_Transform) || Shown(m_Guide2_Transform) || Shown(m_Guide3_Transform) ||
                               Shown(m_Guide4_Transform);
    if (guideOnScreen || m_Calibrating) co_return;
    if (CalibrationConfirmed()) {
        DlgCalibration::singleton().SetState(false);  // cancels it; the accuracy line comes back
        co_return;
    }
    Show(m_CalibrationPanel_Transform, true);
    if (m_CalibrationPanel_Transform) m_CalibrationPanel_Transform->SetAsLastSibling();
    EnsureGyroUiFront();
    Device& device = Device::Current();
    device.gyro.enabled = true;
    device.compass.enabled = true;
    device.location.Start();
    // One loop per open panel: a second press while it is open must not score each frame twice.
    if (calibrationPanelLoop_) co_return;
    calibrationPanelLoop_ = true;
    // Hiding the panel is what ends the loop, at its next check; no cancel is needed. A panel
    // closed and reopened between two checks keeps the running loop. AppEntry::Instance is tested
    // first, so no member is read once the application is gone.
    while (AppEntry::Instance && Shown(m_CalibrationPanel_Transform)) {
        const bool simulated = CompassManager::Exists() && CompassManager::singleton().IsEditorGyroSimulationActive();
        // In simulation the heading is a constant 0, so the shown heading settles there and the
        // score stops growing.
        const float heading = simulated ? 0.f : Device::Current().compass.magneticHeading;
        m_gyroRotation = GetLerpRotation(heading);
        if (m_CalibrationPanel_Cirque_Transform)
            m_CalibrationPanel_Cirque_Transform->localRotation = Quaternion::Euler(0, 0, m_gyroRotation);
        if (m_CalibrationPanel_TipsAngle_Text) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f°", double(m_gyroRotation));
            m_CalibrationPanel_TipsAngle_Text->text = buf;
        }
        if (m_CalibrationPanel_Tips3_Text) m_CalibrationPanel_Tips3_Text->text = GetAccuracyTips();
        co_await NextFrame();
    }
    calibrationPanelLoop_ = false;
}

// Raises m_Accuracy as a side effect, so it must run once per frame and before the level text is
// read. A gap of 12 degrees at a frame time of 0.02 adds 12 * 0.3 = 3.6 and moves the shown
// heading 10 percent of the way, 1.2 degrees.
float DlgMenu_landscape::GetLerpRotation(float rotation) {
    return AccuracyScore::Step(m_gyroRotation, rotation, Time::deltaTime, m_Accuracy);
}

const char* DlgMenu_landscape::GetAccuracyTips() const { return AccuracyScore::Level(m_Accuracy); }

void DlgMenu_landscape::OnCalibrationReturnClick() {
    Show(m_CalibrationPanel_Transform, false);
    // The panel's loop updates only the panel itself, so closing it is the point where a gained
    // score reaches the state line and the store.
    SetAccuracyTips2();
    SetAccuracy();
    RestoreSimulationFrontIfVisible();
}

// ---- accuracy persistence and the state panel's line ----

void DlgMenu_landscape::SetAccuracy() {
    // Read once, so that minute, day and year describe the same instant even around midnight. The
    // four entries belong together: Decayed needs them all to judge the score.
    const DateTime now = Global::GetNow();
    PlayerPrefs::SetFloat(KeyAccuracy, m_Accuracy);
    PlayerPrefs::SetInt(KeyAccuracyMinutes, AccuracyScore::MinuteOfDay(now));
    PlayerPrefs::SetInt(KeyAccuracyDay, now.DayOfYear());
    // The day number alone would take a score from a year ago as today's.
    PlayerPrefs::SetInt(KeyAccuracyYear, now.Year());
}

void DlgMenu_landscape::LoadAccuracy() { LoadAccuracyAsync().Forget(); }

// Restores the score once and then stays alive as the per-frame driver of the hint lines until the
// application goes away.
Task DlgMenu_landscape::LoadAccuracyAsync() {
    const float stored = PlayerPrefs::GetFloat(KeyAccuracy, 0);
    // The default -1 matches no real day or year, so a first run without stored entries ends at a
    // score of 0.
    const int minute = PlayerPrefs::GetInt(KeyAccuracyMinutes, -1);
    const int day = PlayerPrefs::GetInt(KeyAccuracyDay, -1);
    const int year = PlayerPrefs::GetInt(KeyAccuracyYear, -1);
    const DateTime now = Global::GetNow();
    // Marks an expired entry in the store, since Decayed returns 0 for a minute that is not
    // positive. The call below still gets the values read above and reaches 0 through the day or
    // year test.
    if (day != now.DayOfYear() || year != now.Year()) PlayerPrefs::SetInt(KeyAccuracyMinutes, -1);
    m_Accuracy = AccuracyScore::Decayed(stored, minute, day, year, now);
    SetAccuracyTips2();
    // Makes the first pass of the loop look up the Sun and nothing else; the lines are updated
    // from the second pass on.
    hintSunKnown_ = false;
    while (AppEntry::Instance) {
        UpdateHintLines();
        co_await NextFrame();
    }
}

void DlgMenu_landscape::SetAccuracyTips2() {
    // Both branches set the same three widgets to opposite states, so either can follow the other
    // without a reset.
    if (CalibrationConfirmed()) {
        Show(m_GyroState_Tips_Transform, true);
        Show(m_GyroState_Text_Text, false);
        Show(m_GyroState_Image_Transform, false);
        if (m_GyroState_Text_Text) m_GyroState_Text_Text->text.clear();
        return;
    }
    Show(m_GyroState_Tips_Transform, false);
    Show(m_GyroState_Text_Text, true);
    Show(m_GyroState_Image_Transform, true);
    if (m_GyroState_Text_Text) m_GyroState_Text_Text->text = "传感器精度：" + AccuracyScore::LevelColored(m_Accuracy);
}

// ---- hint lines ----

void DlgMenu_landscape::UpdateHintLines() {
    // The lookup is made once. If the Sun is not there, the angle below stays at 180 and no Sun
    // warning appears.
    if (!hintSunKnown_) {
        hintSunKnown_ = true;
        if (SunSystemManager::Exists()) hintSun_ = SunSystemManager::singleton().Sun;
        return;
    }
    Camera* camera = Global::GetCamera();
    if (!camera) return;
    const Vector3 forward = camera->transform()->forward();
    float sunAngle = 180;
    if (Transform* sun = hintSun_.get()) sunAngle = Vector3::Angle(forward, sun->position() - camera->transform()->position());

    if (Global::GetSolarSystemMode() == SolarSystemMode::New) {
        SetObserveModeGyroTipsTextsVisible(false);
        return;
    }
    // A zero vector means no earlier frame is known, so the first frame only records its
    // direction.
    if (m_preCamForward != Vector3::zero) {
        m_gyroRotationList.push_back(Vector3::Angle(m_preCamForward, forward));
        // The window holds the last 20 frame-to-frame angles, and a total above 1 degree counts as
        // turning: 0.1 degrees a frame sums to 2 in a full window. m_turnText then moves by 1 per
        // second within -1..1, so going from fully still to fully turning takes two seconds.
        if (m_gyroRotationList.size() > 20) m_gyroRotationList.erase(m_gyroRotationList.begin());
        const float step = MathExtension::Sum(m_gyroRotationList) > 1 ? Time::deltaTime : -Time::deltaTime;
        m_turnText = Mathf::Clamp(m_turnText + step, -1.f, 1.f);
    }
    m_preCamForward = forward;

    const AccuracyScore::Hints h = AccuracyScore::HintLines(sunAngle, m_turnText, Time::realtimeSinceStartup);
    Show(m_GyroState_TipsText_Transform, !h.sunWarning);
    Show(m_GyroState_TipsText3_Transform, !h.sunWarning);
    Show(m_GyroState_TipsText2_Transform, h.sunWarning);
    // The other two lines are hidden now, so their alphas can wait. m_turnText has already been
    // advanced above, so the cross-fade is up to date when the warning ends.
    if (h.sunWarning) {
        if (Text* t = TextOf(m_GyroState_TipsText2_Transform)) t->color = h.sunColor;
        return;
    }
    if (Text* t = TextOf(m_GyroState_TipsText_Transform)) t->color.a = h.turningAlpha;
    if (Text* t = TextOf(m_GyroState_TipsText3_Transform)) {
        t->color.a = h.stillAlpha;
        // With either length at 0 the line keeps the text it already has.
        if (m_defaultFov.eyepiece != 0 && m_defaultFov.focalLength != 0)
            t->text = "目镜：" + AutoPositionManager::FormatNumber(m_defaultFov.eyepiece) + " mm   焦距：" +
                      AutoPositionManager::FormatNumber(m_defaultFov.focalLength) + " mm";
    }
}

// ---- camera calibration entry ----

void DlgMenu_landscape::OnCalibrationClick() { OpenPermissionCamera(); }

void DlgMenu_landscape::OpenPermissionCamera() {
    // Cancel must come before emplace, which destroys the old source. The earlier coroutine holds
    // its own token and sees the cancel through that.
    if (cts) cts->Cancel();  // a further press replaces the pending wait
    if (!Permission::HasUserAuthorizedPermission(Permission::Camera)) Permission::RequestUserPermission(Permission::Camera);
    cts.emplace();
    OpenPermissionCameraAsync(cts->Token()).Forget();
}

Task DlgMenu_landscape::OpenPermissionCameraAsync(CancellationToken token) {
    co_await WaitUntil([] {
        return Permission::HasUserAuthorizedPermission(Permission::Camera) || Permission::IsRefused(Permission::Camera);
    });
    // The wait itself does not watch the token, so a replaced coroutine lives until the user
    // answers and leaves here. It must not go on to the reset below, because cts by then belongs
    // to the newer press.
    if (token.IsCancellationRequested()) co_return;
    cts.reset();
    if (!Permission::HasUserAuthorizedPermission(Permission::Camera)) {
        // A refusal ends the flow with a notice instead of a wait that never ends.
        CustomDebug::LogWarning("calibration: the camera permission was refused");
        Transform* notice = Child("CameraPermissionTips");
        Show(notice, true);
        co_await Delay(3.0f);
        Show(notice, false);
        co_return;
    }
    OpenCalibrationSerch();
}

void DlgMenu_landscape::SetCameraState(bool active) {
    m_Calibrating = active;
    Show(m_Home_Button, !active);
    Show(m_Menu_Button, !active);
    Show(m_EE_Button, !active);
    Show(m_Serch_Button, !active);
    Show(m_Return_Button, active);
    ShowCalibrationEntry();
    if (active) HideMenu();
}

void DlgMenu_landscape::ShowCalibrationEntry() {
    const bool driveOn = DlgCompass::Exists() && DlgCompass::singleton().GetCompassState();
    Show(m_Calibration_Button, driveOn && !m_Calibrating);
}

void DlgMenu_landscape::OnReturnClick() {
    // The display leaves calibration mode first, and does so even when no calibration dialog
    // exists.
    SetCameraState(false);
    if (DlgCalibration::Exists()) {
        DlgCalibration::singleton().CloseCamera();
        DlgCalibration::singleton().SetState(false);
    }
}

}  // namespace skymap
