/*
 * Turns touch, mouse and wheel input into the camera's field of view and the camera root's
 * rotation. Input moves target values, and the per-frame update eases the current values towards
 * them and hands the result to the camera and the shaders. In the legacy mode a single field of
 * view goes straight to the camera; in the new mode a virtual one may go below the camera's own
 * limit, and under 1° the camera also moves forward. Start has to run first, since a mode set
 * earlier is only remembered.
 */
#include "view/InputManager.h"

#include <cmath>
#include <string>

#include "core/Global.h"
#include "view/CompassManager.h"
#include "view/DlgBG.h"
#include "view/MainCameraManager.h"
#include "view/ViewLinks.h"
#include "view/ViewPlatform.h"

namespace skymap {

SKYMAP_SLOT(Slot::InputManager_Start, [] { InputManager::singleton().Start(); });
SKYMAP_SLOT(Slot::InputManager_Update, [] { InputManager::singleton().Update(); });
// A switch through this slot is forced, so the field of view goes to SwitchFov, whereas Start
// enters its mode with the camera's present one.
SKYMAP_SLOT(ModeSlot::InputManager_SetSolarSystemModeInternal,
            [](SolarSystemMode mode) { InputManager::singleton().SetSolarSystemModeInternal(mode, true); });

namespace {

float LerpFov(float from, float to) {
    return Mathf::Lerp(from, to, InputManager::FovLerpSpeed * view_platform::DeltaTime());
}

}  // namespace

InputManager::~InputManager() = default;

// ---- start-up and per-frame update ----

void InputManager::Start() {
    TransLookAt = view_platform::CreateObject("TransLookAt");
    // A 10 mm eyepiece on a 700 mm objective.
    view = 60.0f / (700.0f / 10.0f) * 3.0f;
    CaptureCameraLocalPos();
    m_targetVirtualFov = m_currentVirtualFov = m_targetFieldOfView = m_currentFieldOfView = scaleValue;
    // True only when legacy is both the stored and the global mode; the unforced call below then
    // just refreshes the shader values, and view keeps its 60 / 70 × 3, about 2.57.
    m_modeApplied = m_solarSystemMode == SolarSystemMode::Legacy &&
                    Global::GetSolarSystemMode() == SolarSystemMode::Legacy;
    // Has to be raised before the next call, which would otherwise only record the mode.
    m_started = true;
    SetSolarSystemModeInternal(Global::GetSolarSystemMode(), false);
    Global::RefreshTurbulenceEffect();
    if (auto fn = GetViewLinks().RescaleCameraCircle) fn();
    view_platform::LogInfo("InputManager view " + std::to_string(view));
}

void InputManager::Update() {
    const float f = ReadCameraFov();
    // Linear in the field of view: 1 at 70° and 0 at 15°.
    if (auto fn = GetViewLinks().SetMilkywayAlpha) fn((f - 70.0f) * (1.0f / 55.0f) + 1.0f);
    if (auto fn = GetViewLinks().SetNorthSouthEastWestTextSize) fn(f / 40.0f);

    // Both flags describe the current frame only; the input steps below raise them again.
    isSclae = false;
    isDrag = false;

    if (view_platform::EscapeDown()) {
        const auto subscribers = OnEscape;  // a subscriber may change the list
        for (const auto& fn : subscribers)
            if (fn) fn();
    }

    const bool touch = view_platform::IsTouchPlayer();
    if (touch) ScaleUpdate_Android();

    // While the attitude drive turns the root, drags are left out, as both would write the same
    // rotation; the editor keeps them. Only zooming goes on then.
    if (!CompassManager::singleton().CompassState || view_platform::IsEditor()) {
        if (touch)
            MoveUpdate_Android();
        else
            DesktopUpdate();
    } else if (UseNewFovMode()) {
        UpdateNewFovRuntime();
    }

    UpdateShaderFovGlobals();
}

// ---- generations ----

void InputManager::SetSolarSystemModeInternal(SolarSystemMode mode, bool forceSwitchFov) {
    // A forced call gets past this even for the same mode and so resets the field of view.
    if (mode == m_solarSystemMode && !forceSwitchFov && m_modeApplied) {
        UpdateShaderFovGlobals();
        return;
    }
    m_solarSystemMode = mode;
    if (!m_started) return;  // entered at start-up
    if (mode == SolarSystemMode::New)
        EnterNewMode(forceSwitchFov);
    else
        EnterLegacyMode(forceSwitchFov);
    m_modeApplied = true;
}

void InputManager::EnterNewMode(bool force) {
    // The rest position must be known before the first zoom offset moves the camera.
    CaptureCameraLocalPos();
    // Unforced, the new mode carries on from what the camera shows, within its limits.
    const float base = force ? SwitchFov : Mathf::Clamp(ReadCameraFov(), NewModeCameraViewMin, viewMax);
    m_targetVirtualFov = m_currentVirtualFov = Mathf::Clamp(base, NewModeVirtualViewMin, viewMax);
    m_targetFieldOfView = m_currentFieldOfView =
        Mathf::Clamp(m_currentVirtualFov, NewModeCameraViewMin, viewMax);
    ApplyCameraFov(m_currentFieldOfView);
    ApplyDigitalZoomOffset(m_currentVirtualFov);
    CopyPhysicalToLegacyFields(m_currentFieldOfView);
    view = m_currentVirtualFov;
    UpdateShaderFovGlobals();
}

void InputManager::EnterLegacyMode(bool force) {
    // The legacy mode uses no forward offset, so the camera first returns to its captured place.
    ResetDigitalZoomOffset();
    const float fov = force ? SwitchFov : Mathf::Clamp(ReadCameraFov(), viewMin, viewMax);
    SetLegacyFov(fov);
    m_targetVirtualFov = m_currentVirtualFov = m_targetFieldOfView = m_currentFieldOfView = fieldOfView;
    view = fieldOfView;
    UpdateShaderFovGlobals();
}

void InputManager::SetLegacyFov(float fov) {
    fov = Mathf::Clamp(fov, viewMin, viewMax);
    // Sets the wheel's pair (scaleValue, scaleValueLerp) and the pinch's pair (fieldOfView,
    // scaleResultLerp) together. A target left at its old value would pull the camera back over
    // the next frames.
    scaleValue = scaleValueLerp = fieldOfView = scaleResultLerp = fov;
    ApplyCameraFov(fov);
}

void InputManager::CopyPhysicalToLegacyFields(float fov) {
    scaleValue = scaleValueLerp = fieldOfView = scaleResultLerp = fov;
}

// ---- field of view ----

void InputManager::SetView(float v) {
    if (UseNewFovMode()) {
        // Target and current values are set alike, so the view jumps at once instead of easing.
        m_targetVirtualFov = v;
        ClampNewFovTarget();
        m_currentVirtualFov = m_targetVirtualFov;
        m_currentFieldOfView = m_targetFieldOfView;
        ApplyCameraFov(m_currentFieldOfView);
        ApplyDigitalZoomOffset(m_currentVirtualFov);
        CopyPhysicalToLegacyFields(m_currentFieldOfView);
        if (!ShouldHoldNewModeFovLock()) view = m_currentVirtualFov;
    } else {
        SetLegacyFov(Mathf::Clamp(v, viewMin, viewMax));
        view = fieldOfView;
    }
    UpdateShaderFovGlobals();
}

// Works from the new mode's target rather than its eased value, so a step taken during easing
// still halves fully: 40° becomes 20°, then 10°, as far as the limits allow.
void InputManager::SetViewAdd() { SetView((UseNewFovMode() ? m_targetVirtualFov : fieldOfView) * 0.5f); }

void InputManager::SetViewMinus() { SetView((UseNewFovMode() ? m_targetVirtualFov : fieldOfView) * 2.0f); }

float InputManager::GetView() const {
    const float v = UseNewFovMode() ? m_currentVirtualFov : ReadCameraFov();
    // The floor keeps the result positive, so a caller may divide by it.
    return std::fmax(v, 0.0001f);
}

void InputManager::SetFovLock(float v) {
    // The lock fixes only view; the camera goes on zooming. It takes effect in the new mode while
    // the lock is enabled, as ShouldHoldNewModeFovLock decides.
    view = Mathf::Clamp(v, viewMin, viewMax);
    m_hasNewModeFovLock = true;
}

void InputManager::SetNewModeFovLockEnabled(bool enabled) {
    m_newModeFovLockEnabled = enabled;
    // Unless a stored lock takes hold now, view goes back to the field of view in use.
    if (!(UseNewFovMode() && enabled && m_hasNewModeFovLock))
        view = UseNewFovMode() ? m_currentVirtualFov : fieldOfView;
}

bool InputManager::ShouldHoldNewModeFovLock() const {
    return UseNewFovMode() && m_hasNewModeFovLock && m_newModeFovLockEnabled;
}

void InputManager::ClampNewFovTarget() {
    m_targetVirtualFov = Mathf::Clamp(m_targetVirtualFov, NewModeVirtualViewMin, viewMax);
    // Derived from the clamped virtual target: the two agree until the virtual one drops below
    // NewModeCameraViewMin, where the camera's target stops.
    m_targetFieldOfView = Mathf::Clamp(m_targetVirtualFov, NewModeCameraViewMin, viewMax);
}

void InputManager::UpdateNewFovRuntime() {
    ClampNewFovTarget();
    m_currentVirtualFov = LerpFov(m_currentVirtualFov, m_targetVirtualFov);
    m_currentFieldOfView = LerpFov(m_currentFieldOfView, m_targetFieldOfView);
    ApplyCameraFov(m_currentFieldOfView);
    ApplyDigitalZoomOffset(m_currentVirtualFov);
    CopyPhysicalToLegacyFields(m_currentFieldOfView);
    if (!ShouldHoldNewModeFovLock()) view = m_currentVirtualFov;
}

void InputManager::UpdateShaderFovGlobals() {
    if (UseNewFovMode()) {
        view_platform::SetGlobalFloat("_CameraFOV", m_currentFieldOfView);
        view_platform::SetGlobalFloat("_VirtualFOV", m_currentVirtualFov);
    } else {
        const float f = std::fmax(ReadCameraFov(), 0.001f);
        view_platform::SetGlobalFloat("_CameraFOV", f);
        view_platform::SetGlobalFloat("_VirtualFOV", f);
    }
}

// Without a camera the stored legacy value stands in, so callers get a number at any time.
float InputManager::ReadCameraFov() const {
    Camera* camera = Global::GetCamera();
    return camera ? view_platform::CameraFov(camera) : fieldOfView;
}

void InputManager::ApplyCameraFov(float fov) {
    if (Camera* camera = Global::GetCamera()) view_platform::SetCameraFov(camera, fov);
    Global::RefreshTurbulenceEffect();
}

// ---- digital zoom ----

float InputManager::EffectiveViewDistance() { return Global::SphereRadius + Global::CameraDistance; }

float InputManager::CalculateDigitalZoomOffset(float v) {
    // No offset from 1° upwards. Below that it grows linearly: 0.5° moves the camera by half the
    // effective view distance, unless MaxZoomOffset is smaller.
    if (v >= 1.0f) return 0.0f;
    return Mathf::Clamp((1.0f - v) * EffectiveViewDistance(), 0.0f, MaxZoomOffset);
}

void InputManager::CaptureCameraLocalPos() {
    // Captured once only. Taking it again while zoomed in would make the shifted place the rest
    // position, and the offsets would add up.
    if (m_cameraLocalPosCached) return;
    Camera* camera = Global::GetCamera();
    if (!camera) return;
    m_cameraOriginalLocalPos = view_platform::CameraTransform(camera)->localPosition;
    m_cameraLocalPosCached = true;
}

void InputManager::ApplyDigitalZoomOffset(float v) {
    CaptureCameraLocalPos();
    Camera* camera = Global::GetCamera();
    if (!camera || !m_cameraLocalPosCached) return;
    // Measured from the captured position, so repeated calls with the same value leave the camera
    // where it is.
    view_platform::CameraTransform(camera)->localPosition =
        m_cameraOriginalLocalPos + Vector3(0.0f, 0.0f, 1.0f) * CalculateDigitalZoomOffset(v);
}

void InputManager::ResetDigitalZoomOffset() {
    Camera* camera = Global::GetCamera();
    if (!camera || !m_cameraLocalPosCached) return;
    view_platform::CameraTransform(camera)->localPosition = m_cameraOriginalLocalPos;
}

// The depth shrinks by as much as the camera has moved forward; the floor keeps the point in front
// of the camera.
float InputManager::GetScreenToWorldDepth() const {
    if (UseNewFovMode())
        return std::fmax(EffectiveViewDistance() - CalculateDigitalZoomOffset(m_currentVirtualFov), 0.001f);
    return EffectiveViewDistance();
}

// ---- pure steps ----

bool InputManager::PinchRatio(float startDistance, float currentDistance, float& ratio) {
    // Two fingers resting on one point give 0 ÷ 0; a NaN would pass every clamp.
    if (!(startDistance > 0.0f) || !(currentDistance > 0.0f)) return false;
    // Spreading the fingers from 200 to 400 pixels gives 0.5, which narrows a field of view of 40°
    // to 20°.
    ratio = startDistance / currentDistance;
    return true;
}

void InputManager::ClampAngle(float& rotationX, float& rotationY) {
    // One turn is enough for angles within 540° of zero, such as a wrapped angle plus a difference
    // of two Euler angles; 350° becomes −10°.
    auto wrap = [](float& a) {
        if (a < -180.0f)
            a += 360.0f;
        else if (a > 180.0f)
            a -= 360.0f;
    };
    wrap(rotationX);
    wrap(rotationY);
    // Stays short of straight up and down, where yaw loses its meaning.
    rotationX = Mathf::Clamp(rotationX, -85.0f, 85.0f);
}

float InputManager::WheelZoomFactor(float targetVirtualFov, float wheel) {
    const float k = targetVirtualFov >= 1.0f ? NewModeWheelZoomSpeed : NewModeWheelZoomSpeedLowFov;
    // Exponential, so a wheel step changes the field of view by a proportion and not by fixed
    // degrees: k × wheel of 0.2 gives about 0.82. The clamp tames a large wheel value.
    return Mathf::Clamp(std::exp(-k * wheel), 0.5f, 1.5f);
}

// ---- touch ----

void InputManager::ScaleUpdate_Android() {
    if (m_dragBlocked) return;
    if (GuidanceCompassOn() && !UseNewFovMode()) SetView(view);

    if (view_platform::TouchCount() == 2) {
        const auto t0 = view_platform::TouchAt(0);
        const auto t1 = view_platform::TouchAt(1);
        const float distance = Vector2::Distance(t0.position, t1.position);
        // The second finger's landing fixes the starting distance and field of view. Later frames
        // scale that start, not the previous frame's result, so rounding does not build up.
        if (t1.began) {
            scaleDistance = distance;
            scaleResultPre = UseNewFovMode() ? m_targetVirtualFov : fieldOfView;
        } else if (PinchRatio(scaleDistance, distance, scaleResult)) {
            (UseNewFovMode() ? m_targetVirtualFov : fieldOfView) = scaleResult * scaleResultPre;
        }
        isSclae = true;
    }

    // Runs without fingers too, so the zoom glides to its target after they are lifted.
    if (UseNewFovMode()) {
        ClampNewFovTarget();
        UpdateNewFovRuntime();
    } else {
        fieldOfView = Mathf::Clamp(fieldOfView, viewMin, viewMax);
        scaleResultLerp = LerpFov(scaleResultLerp, fieldOfView);
        ApplyCameraFov(scaleResultLerp);
    }
}

Vector3 InputManager::LookAtEuler(const Vector3& point) {
    Transform* t = view_platform::TransformOf(TransLookAt);
    // Without the helper object the point is taken as a direction from the origin; with it, the
    // angles are those seen from the helper's position.
    if (!t) return Quaternion::LookRotation(point, Vector3::up).eulerAngles();
    t->LookAt(point, Vector3::up);
    return t->rotation().eulerAngles();
}

Vector3 InputManager::SkyPointUnder(Camera* camera, Vector2 screen, float depth, const Quaternion& pose) const {
    const Vector3 onPlane = view_platform::ScreenToWorld(camera, Vector3(screen.x, screen.y, depth));
    const Transform* root = Global::GetCameraRoot();
    const Vector3 centre = root ? root->position() : Vector3::zero;
    const Quaternion rootRotation = root ? root->rotation() : Quaternion::identity;
    const Vector3 origin = view_platform::CameraTransform(camera)->position();
    // The ray in the root's own frame, then turned to the pose asked for (the aim the root is
    // still smoothing towards), so successive frames of a drag add up exactly.
    const Quaternion toPose = pose * Quaternion::Inverse(rootRotation);
    // From here on everything is relative to the sphere's centre, and so is the result: a caller
    // that needs a world position adds the centre.
    const Vector3 oc = toPose * (origin - centre);
    const Vector3 dir = (toPose * (onPlane - origin)).normalized();
    // The camera is inside the sphere: the far root of |oc + t dir| = r.
    const float b = Vector3::Dot(oc, dir);
    // Negative inside the sphere, which makes the discriminant positive and the far root lie ahead
    // of the camera.
    const float c = Vector3::Dot(oc, oc) - Global::SphereRadius * Global::SphereRadius;
    const float disc = b * b - c;
    // A ray that misses the sphere, or a NaN, falls back to the point at the given depth.
    if (!(disc >= 0.0f)) return oc + dir * depth;
    return oc + dir * (-b + std::sqrt(disc));
}

void InputManager::MoveUpdate_Android() {
    // A block also skips the easing at the end, so this method leaves the root alone meanwhile.
    if (m_dragBlocked) return;

    const int count = view_platform::TouchCount();
    Camera* camera = Global::GetCamera();
    // Only touches over the sky background turn the view; those on other interface elements do
    // not.
    if (count > 0 && DlgBG::singleton().PointerState && camera) {
        Vector2 p{}, d{};
        for (int i = 0; i < count; ++i) {
            const auto t = view_platform::TouchAt(i);
            p = p + t.position;
            d = d + t.delta;
        }
        // Averaging keeps a pinch from turning the sky: finger movements of +10 and −10 cancel
        // out.
        p = p / static_cast<float>(count);
        d = d / static_cast<float>(count);
        // The sky points under the finger now and a frame ago, on the sphere itself: the camera
        // sits behind the sphere's centre, so points on a plane at the view depth would turn the
        // sky less than the finger moved, more so the farther from the centre the finger is.
        // The view turns so that the point that was under the finger (b) comes to where the
        // finger is now, whatever the pitch: one rotation taking a to b, roll left out.
        const float depth = GetScreenToWorldDepth();
        const Transform* root = Global::GetCameraRoot();
        const Quaternion pose = AimIsSet() ? aimQuaternion : (root ? root->rotation() : Quaternion::identity);
        const Vector3 a = SkyPointUnder(camera, Vector2(p.x + d.x, p.y + d.y), depth, pose);
        const Vector3 b = SkyPointUnder(camera, p, depth, pose);
        const Vector3 centre = root ? root->position() : Vector3::zero;
        const Vector3 ea = LookAtEuler(centre + a);
        const Vector3 eb = LookAtEuler(centre + b);
        // The angles may lie on either side of the 0°/360° seam: with ea.y = 1, eb.y = 359 and
        // RotationY = 170 the sum is 528, which ClampAngle brings to 168, the 2° turn meant.
        RotationX -= ea.x - eb.x;
        RotationY -= ea.y - eb.y;
        ClampAngle(RotationX, RotationY);
        aimQuaternion = Quaternion::Euler(RotationX, RotationY, 0.0f);
        isDrag = true;
    }

    // Until a drag, look-at or re-synchronisation gives a real aim there is nothing to
    // smooth towards (the zero quaternion would collapse the root).
    Transform* root = Global::GetCameraRoot();
    if (root && AimIsSet())
        root->SetRotation(Quaternion::Slerp(root->rotation(), aimQuaternion,
                                            FovLerpSpeed * view_platform::DeltaTime()));
}

bool InputManager::AimIsSet() const {
    // The squared length is 1 for a rotation and 0 for the unset quaternion; 0.5 tells them apart
    // despite rounding.
    return Quaternion::Dot(aimQuaternion, aimQuaternion) > 0.5f;
}

// ---- mouse and wheel ----

void InputManager::DesktopUpdate() {
    const bool newMode = UseNewFovMode();
    if (!m_dragBlocked && view_platform::SecondaryButtonHeld()) {
        // m × f comes to the virtual field of view: 0.5° over a camera value of 2° gives 0.25 × 2
        // = 0.5. Dragging therefore slows as the view narrows; at 6° it is a tenth of that at 60°.
        const float m = newMode ? m_currentVirtualFov / std::fmax(m_currentFieldOfView, 0.0001f) : 1.0f;
        const float f = newMode ? m_currentFieldOfView : scaleValueLerp;
        const Vector2 axes = view_platform::MouseAxes();
        MainCameraManager::singleton().GetRotationMovement(-m * f * axes.x / 60.0f, -m * f * axes.y / 60.0f);
        isDrag = true;
    }

    const float w = view_platform::ScrollWheel();
    if (w != 0.0f && !m_dragBlocked) {
        if (view_platform::IsEditor()) {
            EditorWheelPinch(w);
        } else if (newMode) {
            m_targetVirtualFov *= WheelZoomFactor(m_targetVirtualFov, w);
            ClampNewFovTarget();
        } else {
            // Additive and scaled by frame time: a wheel value of 1 in a frame of 0.02 s takes 10°
            // off.
            scaleValue = Mathf::Clamp(scaleValue + w * view_platform::DeltaTime() * -500.0f, 1.0f, 120.0f);
        }
        isSclae = true;
    }

    // Eases each frame, so a zoom goes on after the wheel has stopped.
    if (newMode) {
        UpdateNewFovRuntime();
    } else {
        scaleValueLerp = LerpFov(scaleValueLerp, scaleValue);
        ApplyCameraFov(scaleValueLerp);
    }
}

void InputManager::EditorWheelPinch(float wheel) {
    const float factor = Mathf::Clamp(std::exp(-EditorPinchScrollSpeed * wheel), 0.5f, 1.5f);
    if (UseNewFovMode()) {
        scaleResultPre = m_targetVirtualFov;
        scaleResult = factor;
        // Left unclamped here, since UpdateNewFovRuntime clamps the target later in the same
        // frame.
        m_targetVirtualFov = factor * scaleResultPre;
        return;
    }
    const float t = Mathf::Clamp(Mathf::Clamp(ReadCameraFov(), viewMin, viewMax) * factor, viewMin, viewMax);
    if (GuidanceCompassOn()) {
        scaleValueLerp = fieldOfView = scaleResultLerp = t;
        ApplyCameraFov(t);
    } else {
        // Only the target moves; DesktopUpdate eases scaleValueLerp towards it.
        scaleValue = fieldOfView = t;
    }
}

// ---- aiming ----

void InputManager::SetLookAt(const Vector3& lookAt, bool immd) {
    const Vector3 e = LookAtEuler(lookAt);
    RotationX = e.x;
    RotationY = e.y;
    ClampAngle(RotationX, RotationY);
    aimQuaternion = Quaternion::Euler(RotationX, RotationY, 0.0f);
    // Otherwise only the aim changes, and the easing in MoveUpdate_Android brings the root there
    // over the following frames.
    if (immd || view_platform::SetsLookAtAtOnce()) {
        if (Transform* root = Global::GetCameraRoot()) root->SetRotation(aimQuaternion);
    }
}

Quaternion InputManager::GetLookAtRotation(const Vector3& lookAt) {
    Transform* t = view_platform::TransformOf(TransLookAt);
    // Without the helper the answer is the root's present rotation, which means no turn at all.
    if (!t) {
        Transform* root = Global::GetCameraRoot();
        return root ? root->rotation() : Quaternion::identity;
    }
    t->LookAt(lookAt, Vector3::up);
    const Vector3 e = t->rotation().eulerAngles();
    // Works on local copies, so asking for a rotation leaves the current aim as it was.
    float x = e.x, y = e.y;
    ClampAngle(x, y);
    return Quaternion::Euler(x, y, 0.0f);
}

void InputManager::SetDragBlocked(bool blocked) {
    m_dragBlocked = blocked;
    // Input read earlier in the same frame may already have raised the flag.
    if (blocked) isDrag = false;
}

// Takes the root's rotation as the new aim, with roll dropped and pitch held to ±85°. Needed after
// other code has turned the root, or MoveUpdate_Android would ease it back to the old aim.
void InputManager::SyncAimRotationToCurrentCamera() {
    Transform* root = Global::GetCameraRoot();
    if (!root) return;
    const Vector3 e = root->rotation().eulerAngles();
    RotationX = e.x;
    RotationY = e.y;
    ClampAngle(RotationX, RotationY);
    aimQuaternion = Quaternion::Euler(RotationX, RotationY, 0.0f);
    isDrag = false;
}

}  // namespace skymap
