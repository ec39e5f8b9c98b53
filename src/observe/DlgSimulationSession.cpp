// The observe session: choosing a target, the start transition (turn, then zoom), the cancel
// transition (zoom back out, then the device takes the view back) and the forced stop. Every
// transition carries a session number; a newer one, or a forced stop, retires it quietly.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "labels/DlgStarTips.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"
#include "view/MainCameraManager.h"

namespace skymap {

// Built on the first call and shared from then on. The callbacks in it are tested before they are
// called, so a link that was never set just skips its step.
ObserveLinks& GetObserveLinks() {
    static ObserveLinks links;
    return links;
}

namespace {

// Null stands for a manager that does not exist, so callers test the pointer and either skip the
// step or fall back to the camera itself.
InputManager* Input_() { return InputManager::Exists() ? &InputManager::singleton() : nullptr; }
MainCameraManager* CameraManager_() { return MainCameraManager::Exists() ? &MainCameraManager::singleton() : nullptr; }
CompassManager* Compass_() { return CompassManager::Exists() ? &CompassManager::singleton() : nullptr; }

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign, hence a
// correction on each side: 270 becomes -90, -270 becomes 90, and -180 becomes 180.
float WrapSigned(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

}  // namespace

// ---- building blocks ----

float DlgSimulation::GetCameraFov() const {
    // The input manager's view wins over the camera's own field. The floor keeps the result above
    // zero, and 60 is used only when neither source exists.
    if (InputManager* im = Input_()) return std::max(im->GetView(), 0.001f);
    if (Camera* cam = Global::GetCamera()) return std::max(cam->fieldOfView, 0.001f);
    return 60;
}

float DlgSimulation::GetClampedCameraFov() const {
    return Mathf::Clamp(GetCameraFov(), InputManager::viewMin, InputManager::viewMax);
}

// The lock follows the view only outside a session, so the many calls made by a running transition
// leave the stored lock value alone.
void DlgSimulation::ApplyObserveFov(float fov) {
    if (InputManager* im = Input_()) im->SetView(fov);
    SyncFovLockWithCurrentView();
}

void DlgSimulation::SyncFovLockWithCurrentView() {
    // While a session holds the view, the lock stays suspended and keeps its old value.
    if (HasActiveObserveState()) return;
    if (InputManager* im = Input_()) im->SetFovLock(GetClampedCameraFov());
}

// The camera manager gets the rotation when there is one; the root is turned directly only without
// it.
void DlgSimulation::ApplyObserveRotation(const Quaternion& q) {
    if (MainCameraManager* mcm = CameraManager_()) {
        mcm->SetRotation(q);
        return;
    }
    if (Transform* root = Global::GetCameraRoot()) root->SetRotation(q);
}

void DlgSimulation::ApplyObserveRotationAndFov(const Quaternion& q, float fov) {
    ApplyObserveRotation(q);
    ApplyObserveFov(fov);
}

Quaternion DlgSimulation::GetObserveCurrentRotation() const {
    Transform* root = Global::GetCameraRoot();
    return root ? root->rotation() : Quaternion::identity;
}

Vector3 DlgSimulation::CurrentObserveTarget() const {
    if (const Transform* carrier = m_observeTargetCarrier.get()) return carrier->TransformPoint(m_observeTargetLocal);
    return m_observeTarget;
}

Quaternion DlgSimulation::GetObserveTargetRotation(const Quaternion& fallback) const {
    const Vector3 target = CurrentObserveTarget();
    if (InputManager* im = Input_()) return im->GetLookAtRotation(target);
    Transform* root = Global::GetCameraRoot();
    if (!root) return fallback;
    const Vector3 d = target - root->position();
    if (d.sqrMagnitude() <= 0.0001f) return fallback;
    const Vector3 e = Quaternion::LookRotation(d, Vector3::up).eulerAngles();
    const float x = Mathf::Clamp(WrapSigned(e.x), -85.0f, 85.0f);
    return Quaternion::Euler(x, WrapSigned(e.y), 0);
}

// The sun and the moon share one end field; other planets, and top-rank targets that are no
// planet, share another. Everything else, including a missing target or an inactive new solar
// system, ends at the plain camera value.
float DlgSimulation::GetObserveTargetEndFov() const {
    if (!m_hasObserveTarget || !Global::IsNewSolarSystemActive()) return ObserveCameraEndFov;
    if (!m_observeTargetPlanet) return m_observeTargetIsTopRank ? ObservePlanetEndVirtualFov : ObserveCameraEndFov;
    const PlanetName p = *m_observeTargetPlanet;
    return p == PlanetName::SUN || p == PlanetName::MOON ? ObserveSunMoonEndVirtualFov : ObservePlanetEndVirtualFov;
}

float DlgSimulation::GetObserveRestoreFov() {
    return Mathf::Clamp(ObserveCancelRestoreFov, InputManager::viewMin, InputManager::viewMax);
}

// The log form changes the field by equal ratios in equal times, so a deep zoom looks even. From
// 60 to 0.6, halfway gives 6, where the linear form gives 30.3. The floors keep the logarithm
// finite.
float DlgSimulation::EvaluateObserveFov(float start, float end, float t, bool log) {
    if (!log) return Mathf::Lerp(start, end, t);
    const float a = std::log(std::max(start, 0.0001f)), b = std::log(std::max(end, 0.0001f));
    return std::exp(Mathf::Lerp(a, b, t));
}

float DlgSimulation::CalculateObserveDuration(float start, float end, bool log) {
    start = Mathf::Clamp(start, InputManager::viewMin, InputManager::viewMax);
    end = Mathf::Clamp(end, InputManager::viewMin, InputManager::viewMax);
    const float d = std::fabs(end - start);
    if (d <= 0.0001f) return 0;
    if (!log) return std::max(d / (ObserveStartFov - ObserveCameraEndFov) * ObserveDuration, 0.01f);
    // A hundredfold zoom takes ObserveDuration seconds.
    const float perSecond = std::log(ObserveStartFov / ObserveCameraEndFov) / ObserveDuration;
    // Time grows with the ratio, not the difference, and is the same in both directions: a tenfold
    // zoom takes half as long as a hundredfold one.
    return std::max(std::fabs(std::log(start / end)) / perSecond, 0.01f);
}

// Grows evenly with the angle, so 90 degrees takes the middle between the shortest and longest
// times. Up to 0.1 degrees the result is zero, which the turn stage takes as a jump.
float DlgSimulation::CalculateObserveRotateDuration(float angle) {
    if (angle <= 0.1f) return 0;
    return Mathf::Lerp(ObserveRotateMinDuration, ObserveRotateMaxDuration, Mathf::Clamp01(angle / 180.0f));
}

// Stricter than being current: the number must match, and the app, this dialog and the new solar
// system must all still be there. Stages test this before touching the view; a session that is
// current but no longer active gets a forced stop.
bool DlgSimulation::IsObserveSessionActive(int id) const {
    return IsObserveSessionCurrent(id) && AppEntry::Instance != nullptr && IsVisible() &&
           Global::IsNewSolarSystemActive();
}

// ensureFront matters only to the landscape menu; the compass dialog used in its absence takes
// just the on or off state.
void DlgSimulation::SetGyroState(bool active, bool ensureFront) {
    if (DlgMenu_landscape::Exists())
        DlgMenu_landscape::singleton().SetGyroState(active, ensureFront);
    else
        DlgCompass::singleton().SetCompassActive(active);
}

void DlgSimulation::SetLabelsHidden(bool hidden) {
    if (DlgStarTips::Exists()) DlgStarTips::singleton().SetObserveTemporaryHidden(hidden);
}

// Undoes the drag block and lock suspension of both transitions. The aim is synced before dragging
// is allowed again, so a drag goes on from where the camera now points.
void DlgSimulation::ReleaseHandInput() {
    if (InputManager* im = Input_()) {
        im->SyncAimRotationToCurrentCamera();
        im->SetDragBlocked(false);
        im->SetNewModeFovLockEnabled(true);
    }
}

// ---- targets ----

void DlgSimulation::SetObserveTargetState(const Vector3& target, std::optional<PlanetName> planet, bool isTopRank,
                                          const Transform* carrier) {
    m_observeTarget = target;
    m_observeTargetCarrier = carrier;
    m_observeTargetLocal = carrier ? carrier->InverseTransformPoint(target) : Vector3{};
    m_observeTargetPlanet = planet;
    m_observeTargetIsTopRank = isTopRank;
    m_hasSearchGuideTarget = true;
    m_hasObserveTarget = ShouldEnableObserveForTarget(planet, isTopRank);
}

void DlgSimulation::ClearPendingObserveTarget() {
    m_hasPendingObserveTarget = false;
    m_pendingObserveTargetPlanet.reset();
    m_pendingObserveTargetIsTopRank = false;
    m_pendingObserveTargetCarrier.reset();
}

void DlgSimulation::ApplyPendingObserveTarget() {
    if (!m_hasPendingObserveTarget) return;
    SetObserveTargetState(m_pendingObserveTarget, m_pendingObserveTargetPlanet, m_pendingObserveTargetIsTopRank,
                          m_pendingObserveTargetCarrier.get());
    ClearPendingObserveTarget();
}

bool DlgSimulation::IsSameObserveTarget(const Vector3& target, std::optional<PlanetName> solarPlanet,
                                        bool isTopRankObject) const {
    if (!m_hasSearchGuideTarget && !m_hasObserveTarget && !m_isObserving) return false;
    return (CurrentObserveTarget() - target).sqrMagnitude() <= 0.0001f && m_observeTargetPlanet == solarPlanet &&
           m_observeTargetIsTopRank == isTopRankObject;
}

bool DlgSimulation::SetObserveTarget(const Vector3& target, std::optional<PlanetName> solarPlanet,
                                     bool isTopRankObject, const Transform* carrier) {
    const bool eligible = ShouldEnableObserveForTarget(solarPlanet, isTopRankObject);
    if (!m_observeTransitionRunning) {
        if (m_isObserving && IsSameObserveTarget(target, solarPlanet, isTopRankObject)) return true;
        if (m_isObserving && eligible) {
            m_hasPendingObserveTarget = true;
            m_pendingObserveTarget = target;
            m_pendingObserveTargetPlanet = solarPlanet;
            m_pendingObserveTargetIsTopRank = isTopRankObject;
            m_pendingObserveTargetCarrier = carrier;
            StartCancelObserveTransition();
            return true;
        }
        if (m_isObserving) ForceStopObserve(true, true);
        SetObserveTargetState(target, solarPlanet, isTopRankObject, carrier);
        UpdateObserveButtonState();
        return false;
    }
    // During the cancel an eligible target waits for its end (a later one replaces it); during
    // the start transition, and an ineligible one during the cancel, the offer is dropped.
    if (!DropsObserveTarget(solarPlanet, isTopRankObject)) {
        m_hasPendingObserveTarget = true;
        m_pendingObserveTarget = target;
        m_pendingObserveTargetPlanet = solarPlanet;
        m_pendingObserveTargetIsTopRank = isTopRankObject;
        m_pendingObserveTargetCarrier = carrier;
    }
    return true;
}

// ---- button ----

void DlgSimulation::OnClickObserveButton() {
    if (m_observeTransitionRunning) return;
    if (m_isObserving) {
        // A cancel by the user must not bring up another target at its end, so nothing may stay
        // queued.
        ClearPendingObserveTarget();
        StartCancelObserveTransition();
    } else if (m_hasObserveTarget) {
        StartObserve();
    }
}

void DlgSimulation::UpdateObserveButtonState() {
    if (m_ObserveButton_Button) {
        m_ObserveButton_Button->gameObject()->SetActive(m_hasObserveTarget || m_isObserving);
        m_ObserveButton_Button->interactable = !m_observeTransitionRunning && (m_isObserving || m_hasObserveTarget);
    }
    if (m_ObserveButton_Text) m_ObserveButton_Text->text = m_isObserving ? CancelButtonText : ObserveButtonText;
    UpdateObserveGuideIndicator();
    UpdateSunWarning();  // "观测" on the Sun comes with the warning, in the same frame
}

void DlgSimulation::SetObserveUiInteractive(bool interactive) {
    for (Button* b : {m_SearchButton_Button, m_PlusButton_Button, m_MinusButton_Button})
        if (b) b->interactable = interactive;
}

void DlgSimulation::InitObserveUI() {
    m_hasObserveTarget = m_isObserving = m_observeTransitionRunning = false;
    m_hasSearchGuideTarget = false;
    m_observeTargetPlanet.reset();
    m_observeTargetIsTopRank = false;
    ClearPendingObserveTarget();
    if (m_ObserveButton_Button) m_ObserveButton_Button->gameObject()->SetActive(false);
    if (m_ObserveButton_Text) m_ObserveButton_Text->text = ObserveButtonText;
}

// ---- start ----

void DlgSimulation::StartObserve() {
    if (m_observeTransitionRunning || !m_hasObserveTarget) return;
    RunStartObserve().Forget();
}

Task DlgSimulation::RunStartObserve() {
    const int id = ++m_observeSessionId;
    m_isObserving = true;
    m_observeTransitionRunning = true;

    InputManager* im = Input_();
    const float s = Mathf::Clamp(im ? im->GetView() : GetCameraFov(), InputManager::viewMin, InputManager::viewMax);
    if (im) {
        im->SetNewModeFovLockEnabled(false);
        im->SetDragBlocked(true);
    }
    ClearPendingObserveTarget();
    UpdateObserveButtonState();
    SetObserveUiInteractive(false);
    SetLabelsHidden(true);
    SetGyroState(false, true);

    const Quaternion r0 = GetObserveCurrentRotation();
    const Quaternion r1 = GetObserveTargetRotation(r0);
    ApplyObserveFov(s);
    const float f = GetObserveTargetEndFov();
    const bool log = f < 0.9999f;
    const float duration = CalculateObserveDuration(s, f, log);

    std::exception_ptr failure;
    try {
        co_await RunObserveRotateStage(r0, r1, s, id);
        // The sky turns (and a location fix may move the bodies) while the view zooms: the view
        // stays on the target where it is now.
        if (IsObserveSessionActive(id)) co_await RunObserveZoomStage(s, f, duration, log, id, true);
        if (IsObserveSessionActive(id)) ApplyObserveRotationAndFov(GetObserveTargetRotation(r1), f);
    } catch (...) {
        failure = std::current_exception();
    }

    if (IsObserveSessionCurrent(id)) {
        if (IsObserveSessionActive(id)) {
            if (MainCameraManager* mcm = CameraManager_()) mcm->SyncDragStateToCurrentRotation();
            m_observeTransitionRunning = false;
            if (InputManager* in = Input_()) {
                in->SyncAimRotationToCurrentCamera();
                in->SetDragBlocked(false);
            }
            SetObserveUiInteractive(true);
            UpdateObserveButtonState();
            RunObserveTracking(id).Forget();
            if (auto play = GetObserveLinks().TryPlayCurrentObserveModeAudioTips) play();
        } else {
            ForceStopObserve(false, false);
        }
    }
    if (failure) std::rethrow_exception(failure);
}

Task DlgSimulation::RunObserveRotateStage(Quaternion r0, Quaternion r1, float fov, int id) {
    const float duration = CalculateObserveRotateDuration(Quaternion::Angle(r0, r1));
    if (duration <= 0) {
        if (IsObserveSessionActive(id)) ApplyObserveRotationAndFov(GetObserveTargetRotation(r1), fov);
        co_return;
    }
    float elapsed = 0;
    while (elapsed < duration && IsObserveSessionActive(id)) {
        const float t = Mathf::SmoothStep(0, 1, Mathf::Clamp01(elapsed / duration));
        ApplyObserveRotationAndFov(Quaternion::Slerp(r0, GetObserveTargetRotation(r1), t), fov);
        elapsed += Time::deltaTime;
        co_await NextFrame();
    }
    if (IsObserveSessionActive(id)) ApplyObserveRotationAndFov(GetObserveTargetRotation(r1), fov);
}

Task DlgSimulation::RunObserveZoomStage(float start, float end, float duration, bool log, int id, bool aim) {
    if (!Input_()) co_return;
    if (duration <= 0) {
        if (IsObserveSessionActive(id)) ApplyObserveFov(end);
        co_return;
    }
    float elapsed = 0;
    while (elapsed < duration && IsObserveSessionActive(id)) {
        if (aim) ApplyObserveRotation(GetObserveTargetRotation(GetObserveCurrentRotation()));
        ApplyObserveFov(EvaluateObserveFov(start, end, Mathf::Clamp01(elapsed / duration), log));
        elapsed += Time::deltaTime;
        co_await NextFrame();
    }
    if (IsObserveSessionActive(id)) ApplyObserveFov(end);
}

// ---- tracking ----

namespace {

// Azimuth-like and altitude-like angles of a direction in the view's Euler terms: yaw about the
// vertical from +Z, pitch positive downwards.
void YawPitch(const Vector3& v, float& yaw, float& pitch) {
    const float len = v.magnitude();
    pitch = len > 0 ? -std::asin(Mathf::Clamp(v.y / len, -1.0f, 1.0f)) * Mathf::Rad2Deg : 0;
    yaw = std::atan2(v.x, v.z) * Mathf::Rad2Deg;
}

}  // namespace

void DlgSimulation::FollowObserveTarget(const Vector3& from, const Vector3& to) {
    const Transform* rootT = Global::GetCameraRoot();
    const Vector3 centre = rootT ? rootT->position() : Vector3::zero;
    float yaw0, pitch0, yaw1, pitch1;
    YawPitch(from - centre, yaw0, pitch0);
    YawPitch(to - centre, yaw1, pitch1);
    const float dYaw = WrapSigned(yaw1 - yaw0), dPitch = pitch1 - pitch0;
    if (std::fabs(dYaw) < 1e-6f && std::fabs(dPitch) < 1e-6f) return;
    // The view itself, then every aim that would otherwise pull it back.
    const Vector3 e = GetObserveCurrentRotation().eulerAngles();
    const float pitch = Mathf::Clamp(WrapSigned(e.x) + dPitch, -85.0f, 85.0f);
    ApplyObserveRotation(Quaternion::Euler(pitch, e.y + dYaw, e.z));
    if (InputManager* im = Input_()) {
        if (Quaternion::Dot(im->aimQuaternion, im->aimQuaternion) > 0.5f) {
            im->RotationX += dPitch;
            im->RotationY += dYaw;
            InputManager::ClampAngle(im->RotationX, im->RotationY);
            im->aimQuaternion = Quaternion::Euler(im->RotationX, im->RotationY, 0);
        }
    }
    if (MainCameraManager* mcm = CameraManager_()) {
        mcm->panAngle += dYaw;
        mcm->tiltAngle = Mathf::Clamp(mcm->tiltAngle + dPitch, -mcm->tiltMin, mcm->tiltMax);
        mcm->targetRot = Quaternion::Euler(mcm->tiltAngle, mcm->panAngle, 0);
    }
}

Task DlgSimulation::RunObserveTracking(int id) {
    // A motorised mount: while the target is observed the view turns with it, so at 0.03° (a
    // field crossed by the sky in about seven seconds) it stays in view. Ends with the session.
    Vector3 last = CurrentObserveTarget();
    while (true) {
        co_await NextFrame();
        if (!IsObserveSessionActive(id) || !m_isObserving || m_observeTransitionRunning) co_return;
        const Vector3 now = CurrentObserveTarget();
        m_observeTarget = now;
        // The phone's attitude, when the user hands it the view, has the last word.
        const CompassManager* compass = Compass_();
        if (!(compass && compass->CompassState) && (now - last).sqrMagnitude() > 0) FollowObserveTarget(last, now);
        last = now;
    }
}

// ---- cancel ----

void DlgSimulation::CancelObserve() {
    // Unlike BeginCancelObserveTransition, this also drops a queued target, so none is taken up
    // when the cancel ends.
    if (!m_isObserving || m_observeTransitionRunning) return;
    ClearPendingObserveTarget();
    StartCancelObserveTransition();
}

void DlgSimulation::BeginCancelObserveTransition() {
    if (!m_isObserving || m_observeTransitionRunning) return;
    StartCancelObserveTransition();
}

void DlgSimulation::StartCancelObserveTransition() { RunCancelObserve().Forget(); }

// Zooms out if needed, lets the gyro take the view back, then finishes. The queued target is left
// untouched throughout, for the finish to apply.
Task DlgSimulation::RunCancelObserve() {
    const int id = ++m_observeSessionId;
    m_observeTransitionRunning = true;
    // Cleared at the start, not the end: while the transition runs, a false m_isObserving is what
    // lets SetObserveTarget queue a new target.
    m_hasObserveTarget = m_isObserving = m_hasSearchGuideTarget = false;
    m_observeTargetPlanet.reset();
    m_observeTargetIsTopRank = false;
    UpdateObserveButtonState();
    SetObserveUiInteractive(false);
    SetLabelsHidden(false);
    if (InputManager* im = Input_()) {
        im->SetNewModeFovLockEnabled(false);
        im->SetDragBlocked(true);
    }

    const float c = GetClampedCameraFov();
    const float restore = GetObserveRestoreFov();
    const bool log = std::min(c, restore) < 0.9999f;

    std::exception_ptr failure;
    try {
        bool go = true;
        // Only ever zooms out; a view already as wide as the restore value keeps its field.
        if (c < restore - 0.0001f) {
            co_await RunObserveZoomStage(c, restore, CalculateObserveDuration(c, restore, log), log, id);
            if (IsObserveSessionActive(id))
                ApplyObserveFov(restore);
            else
                go = false;
        }
        // Skipped when the session lapsed during the zoom, so a retired cancel does not switch the
        // gyro on.
        if (go) co_await RunObserveGyroRestoreStage(id);
    } catch (...) {
        failure = std::current_exception();
    }

    if (IsObserveSessionCurrent(id)) {
        if (IsObserveSessionActive(id))
            FinishCancelObserveTransition();
        else
            ForceStopObserve(false, false);
    }
    if (failure) std::rethrow_exception(failure);
}

Task DlgSimulation::RunObserveGyroRestoreStage(int id) {
    CompassManager* compass = Compass_();
    // Without the landscape menu, a compass or a gyro there is no device view to return to, and
    // the cancel goes straight to its finish.
    if (!DlgMenu_landscape::Exists() || !compass || !compass->SupportsGyro()) co_return;
    // Stays zero without a camera root or for a tiny angle; the wait below then has only the grace
    // time.
    float duration = 0;
    if (Transform* root = Global::GetCameraRoot()) {
        const float angle = Quaternion::Angle(root->localRotation, compass->GetTargetAttitude());
        duration = CalculateObserveRotateDuration(angle);
        // The device turns the view back as fast as the observe turn of the same angle went out.
        if (duration > 0)
            compass->SetNextSmoothEnableRotateSpeed(std::max(angle / duration, ObserveRestoreMinRotateSpeed));
    }
    // Comes after the speed is set, as that speed is meant for the next switch-on. An angle of 90
    // degrees over 2 seconds asks for 45 degrees per second, unless the minimum speed is higher.
    SetGyroState(true, false);
    // A phone that keeps moving may never let the switch-on finish: the stage ends after its time.
    float elapsed = 0;
    while (IsObserveSessionActive(id) && compass->IsSmoothEnableTransitionActive() &&
           elapsed < duration + ObserveRestoreGraceSeconds) {
        co_await NextFrame();
        elapsed += Time::deltaTime;
    }
}

void DlgSimulation::FinishCancelObserveTransition() {
    m_observeTransitionRunning = false;
    ReleaseHandInput();
    if (MainCameraManager* mcm = CameraManager_()) mcm->SyncDragStateToCurrentRotation();
    // Must come before the button update, which reads the target flags: this is how the button
    // reappears for a queued target.
    ApplyPendingObserveTarget();
    SetObserveUiInteractive(true);
    UpdateObserveButtonState();
}

// ---- forced stop ----

void DlgSimulation::ForceStopObserve(bool restoreDefaultFov, bool restoreGyro) {
    m_observeTransitionRunning = false;
    m_hasObserveTarget = m_isObserving = false;
    m_observeTargetPlanet.reset();
    m_observeTargetIsTopRank = false;
    ClearPendingObserveTarget();
    m_hasSearchGuideTarget = false;
    // A transition still waiting for its next frame finds its number outdated, leaves its loop and
    // skips its own ending.
    ++m_observeSessionId;
    SetLabelsHidden(false);
    ReleaseHandInput();
    if (restoreGyro) SetGyroState(true, false);
    if (restoreDefaultFov)
        if (auto restore = GetObserveLinks().RestoreDefaultObserveFov) restore();
    if (MainCameraManager* mcm = CameraManager_()) mcm->SyncDragStateToCurrentRotation();
    SetObserveUiInteractive(true);
    UpdateObserveButtonState();
}

// ---- visibility ----

void DlgSimulation::SetVisible(bool visible) {
    if (!visible) {
        // Runs while the dialog is still shown, and also for a mere guide target. Neither the
        // field nor the gyro is restored.
        if (HasActiveObserveState() || m_hasSearchGuideTarget) ForceStopObserve(false, false);
        m_zoomDragActive = false;
        m_hasSearchGuideTarget = false;
    }
    DlgBaseCore::SetVisible(visible);
    // The stop above refreshed the indicator before the dialog was hidden, or did not run at all,
    // so it is refreshed again here.
    if (!visible) UpdateObserveGuideIndicator();
}

void DlgSimulation::BringToFront() {
    if (UIAsset) UIAsset->transform()->SetAsLastSibling();
}

}  // namespace skymap
