// Field of view of the sky camera and the hand-driven orientation of the view: pinch, drag,
// mouse and wheel, programmatic aims, the lock and the shader globals "_CameraFOV"/"_VirtualFOV".
// Owns the look-at helper object only; the camera root and the camera belong to the scene.
#pragma once

#include <functional>
#include <vector>

#include "core/Singleton.h"
#include "core/Slots.h"
#include "platform/core/math.h"

namespace skymap {

class SceneObject;
class Transform;
class Camera;

class InputManager : public Singleton<InputManager> {
public:
    static constexpr float viewMin = 0.003f;
    static constexpr float viewMax = 120.0f;
    static constexpr float NewModeCameraViewMin = 1.0f;
    static constexpr float NewModeVirtualViewMin = 0.02f;
    static constexpr float MaxZoomOffset = 1470.0f;
    static constexpr float FovLerpSpeed = 10.0f;
    static constexpr float SwitchFov = 60.0f;
    static constexpr float NewModeWheelZoomSpeed = 0.4f;
    static constexpr float NewModeWheelZoomSpeedLowFov = 0.12f;
    static constexpr float EditorPinchScrollSpeed = 4.0f;

    void Start();
    void Update();

    void SetSolarSystemMode(SolarSystemMode mode) { SetSolarSystemModeInternal(mode, true); }
    void SetSolarSystemModeInternal(SolarSystemMode mode, bool forceSwitchFov);

    void SetView(float v);
    void SetViewAdd();    // zoom in: half the current target
    void SetViewMinus();  // zoom out: double the current target
    float GetView() const;
    float GetVirtualFov() const { return GetView(); }
    void SetFovLock(float v);
    void SetNewModeFovLockEnabled(bool enabled);

    void SetLookAt(const Vector3& lookAt, bool immd);
    Quaternion GetLookAtRotation(const Vector3& lookAt);
    void SetDragBlocked(bool blocked);
    void SyncAimRotationToCurrentCamera();

    bool RotationChange() const { return isDrag; }
    bool ScaleChange() const { return isSclae; }
    static float EffectiveViewDistance();
    static float MinVirtualFov() { return NewModeVirtualViewMin; }
    bool UseNewFovMode() const { return m_solarSystemMode == SolarSystemMode::New; }

    // 0 when v ≥ 1; otherwise how far the camera moves towards the sphere so that the
    // remaining distance is v × EffectiveViewDistance.
    static float CalculateDigitalZoomOffset(float v);
    // Depth from the camera to the sphere along the view axis, digital zoom included.
    float GetScreenToWorldDepth() const;
    // Pinch ratio start ÷ current distance; false while either distance is 0 (no ratio).
    static bool PinchRatio(float startDistance, float currentDistance, float& ratio);
    // Wraps both angles once into (−180, 180] and clamps the pitch to ±85.
    static void ClampAngle(float& rotationX, float& rotationY);
    // e^(−k w) limited to [0.5, 1.5], k by the target virtual field of view.
    static float WheelZoomFactor(float targetVirtualFov, float wheel);

    bool isSclae = false;
    bool isDrag = false;
    float scaleValue = 20.0f;
    float scaleValueLerp = 20.0f;
    float scaleDistance = 0.0f;
    float scaleResultPre = 1.0f;
    float scaleResult = 1.0f;
    float fieldOfView = 60.0f;
    float scaleResultLerp = 1.0f;
    SceneObject* TransLookAt = nullptr;
    float RotationX = 0.0f;
    float RotationY = 0.0f;
    Quaternion aimQuaternion{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_dragBlocked = false;
    bool m_started = false;
    SolarSystemMode m_solarSystemMode = SolarSystemMode::Legacy;
    bool m_modeApplied = false;
    float m_targetVirtualFov = 60.0f;
    float m_currentVirtualFov = 60.0f;
    float m_targetFieldOfView = 60.0f;
    float m_currentFieldOfView = 60.0f;
    Vector3 m_cameraOriginalLocalPos{};
    bool m_cameraLocalPosCached = false;
    bool m_hasNewModeFovLock = false;
    bool m_newModeFovLockEnabled = true;
    std::vector<std::function<void()>> OnEscape;
    float view = 60.0f;  // the locked field of view

private:
    friend class Singleton<InputManager>;
    InputManager() = default;
    ~InputManager();

    void ClampNewFovTarget();
    void ApplyCameraFov(float fov);
    void ApplyDigitalZoomOffset(float v);
    void ResetDigitalZoomOffset();
    void CaptureCameraLocalPos();
    void UpdateNewFovRuntime();
    void UpdateShaderFovGlobals();
    void EnterNewMode(bool force);
    void EnterLegacyMode(bool force);
    void SetLegacyFov(float fov);
    void CopyPhysicalToLegacyFields(float fov);
    bool ShouldHoldNewModeFovLock() const;
    float ReadCameraFov() const;
    bool AimIsSet() const;
    Vector3 LookAtEuler(const Vector3& point);
    // The point of the celestial sphere seen at a screen position.
    // The point of the celestial sphere (relative to its centre) seen at a screen position when
    // the camera root has rotation `pose`.
    Vector3 SkyPointUnder(Camera* camera, Vector2 screen, float depth, const Quaternion& pose) const;

    void ScaleUpdate_Android();
    void MoveUpdate_Android();
    void DesktopUpdate();
    void EditorWheelPinch(float wheel);
};

}  // namespace skymap
