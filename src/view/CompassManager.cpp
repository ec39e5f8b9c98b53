/*
 * Turns the device's attitude into the camera root's local rotation once a frame while
 * CompassState is on. Start and Update are reached through the two slots. The attitude comes from
 * the platform's gyroscope reading on Android and from the GyroAttitude filter on iOS, and on both
 * the yaw of offsetQ is taken off. Switching the drive on may first start a turn at constant speed
 * towards the target, which replaces the ordinary smoothed path until it arrives.
 */
#include "view/CompassManager.h"

#include "core/Global.h"
#include "core/Slots.h"
#include "view/GyroAttitude.h"
#include "view/MainCameraManager.h"
#include "view/ViewPlatform.h"

namespace skymap {

SKYMAP_SLOT(Slot::CompassManager_Start, [] { CompassManager::singleton().Start(); });
SKYMAP_SLOT(Slot::CompassManager_Update, [] { CompassManager::singleton().Update(); });

void CompassManager::Start() {
    offsetQ = Quaternion::identity;
    view_platform::EnableCompassAndGyro();
    GyroAttitude::singleton().Init();
}

void CompassManager::Update() {
    if (!CompassState) return;
    if (!view_platform::HasGyro() && !view_platform::IsEditor()) return;
    // The turn writes the root itself, so the frame ends here; the smoothed path would move the
    // root a second time.
    if (TryUpdateSmoothEnableTransition()) return;
    const Quaternion a = GetAttitudeInternal(true);
    if (Transform* root = Global::GetCameraRoot()) root->localRotation = a;
}

// ---- attitude ----

Quaternion CompassManager::AndroidToView(const Quaternion& g) {
    return GetGyroRotation() * Quaternion(-g.x, -g.y, g.z, g.w);
}

// Goes through Euler angles so that only yaw changes: a yaw of 30° with an offset yaw of 50° gives
// −20°.
Quaternion CompassManager::RemoveCalibrationYaw(const Quaternion& a, const Quaternion& offset) {
    const Vector3 e = a.eulerAngles();
    const float oy = offset.eulerAngles().y;
    return Quaternion::Euler(e.x, e.y - oy, e.z);
}

Quaternion CompassManager::GetAttitudeAndroid() const {
    return AndroidToView(view_platform::GyroAttitudeReading());
}

Quaternion CompassManager::GetAttitudeInternal(bool smooth) {
    if (view_platform::IsEditor()) return EditorNorthAttitude;
    if (view_platform::IsAndroid()) {
        const Quaternion a = RemoveCalibrationYaw(GetAttitudeAndroid(), offsetQ);
        if (!smooth) return a;
        Transform* root = Global::GetCameraRoot();
        if (!root) return a;
        // The root's present rotation serves as the smoothing memory: a frame of 1/60 s closes
        // 1/30 of the remaining turn. With smooth false the root is left untouched.
        const Quaternion r =
            Quaternion::Slerp(root->localRotation, a, 2.0f * view_platform::DeltaTime());
        root->localRotation = r;
        return r;
    }
    if (view_platform::IsIOS()) return GyroAttitude::singleton().Advance(offsetQ);
    return Quaternion::identity;
}

bool CompassManager::SupportsGyro() const { return view_platform::HasGyro() || view_platform::IsEditor(); }

bool CompassManager::IsEditorGyroSimulationActive() const { return view_platform::IsEditor(); }

// ---- switching ----

void CompassManager::Enable() {
    CompassState = true;
    BeginSmoothEnableTransition();
}

void CompassManager::Disable() {
    CompassState = false;
    StopSmoothEnableTransition();
    m_nextSmoothEnableRotateSpeed.reset();
}

void CompassManager::SetNextSmoothEnableRotateSpeed(float speed) {
    // The floor keeps the turn moving, since at speed zero it would never arrive; a NaN fails the
    // comparison and also becomes 0.01.
    m_nextSmoothEnableRotateSpeed = speed > 0.01f ? speed : 0.01f;
}

void CompassManager::StopSmoothEnableTransition() {
    m_smoothEnableTransitionActive = false;
    m_smoothEnableRotateSpeed = GyroEnableRotateSpeed;
}

void CompassManager::BeginSmoothEnableTransition() {
    m_smoothEnableTransitionActive = false;
    m_smoothEnableRotateSpeed = m_nextSmoothEnableRotateSpeed.value_or(GyroEnableRotateSpeed);
    // A requested speed serves one enabling only and is used up even when no turn starts.
    m_nextSmoothEnableRotateSpeed.reset();
    Transform* root = Global::GetCameraRoot();
    if (Global::IsNewSolarSystemActive() && root) {
        const float angle = Quaternion::Angle(root->localRotation, GetAttitudeInternal(false));
        if (angle > GyroEnableFinishAngle) {
            m_smoothEnableTransitionActive = true;
            return;
        }
    }
    m_smoothEnableRotateSpeed = GyroEnableRotateSpeed;
}

bool CompassManager::TryUpdateSmoothEnableTransition() {
    if (!m_smoothEnableTransitionActive) return false;
    Transform* root = Global::GetCameraRoot();
    if (!root) {
        StopSmoothEnableTransition();
        return false;
    }
    // Read anew each frame, so the turn follows a device that moves meanwhile. At 75° per second a
    // 90° turn to a still target takes about 1.2 s.
    const Quaternion target = GetAttitudeInternal(false);
    if (Quaternion::Angle(root->localRotation, target) <= GyroEnableFinishAngle) {
        root->localRotation = target;
        StopSmoothEnableTransition();
        MainCameraManager::singleton().SyncDragStateToCurrentRotation();
    } else {
        root->localRotation = Quaternion::RotateTowards(
            root->localRotation, target, m_smoothEnableRotateSpeed * view_platform::DeltaTime());
    }
    return true;
}

}  // namespace skymap
