// The attitude drive: while CompassState is on, turns the device attitude into the camera
// root's rotation, less the calibration yaw, smoothed; in the new generation it first turns
// the view over at a fixed speed. Holds the root by reference only.
#pragma once

#include <optional>

#include "core/Singleton.h"
#include "platform/core/math.h"

namespace skymap {

class CompassManager : public Singleton<CompassManager> {
public:
    static constexpr float GyroEnableRotateSpeed = 75.0f;  // degrees per second
    static constexpr float GyroEnableFinishAngle = 0.5f;   // degrees
    static inline const Quaternion EditorNorthAttitude = Quaternion::identity;

    void Start();
    void Update();

    Quaternion GetAttitudeInternal(bool applyCameraSmoothing);
    Quaternion GetAttitude() { return GetAttitudeInternal(true); }
    Quaternion GetTargetAttitude() { return GetAttitudeInternal(false); }
    Quaternion GetAttitudeAndroid() const;  // uncalibrated, unsmoothed
    static Quaternion GetGyroRotation() { return Quaternion::Euler(90.0f, 0.0f, 0.0f); }
    bool SupportsGyro() const;
    bool IsEditorGyroSimulationActive() const;

    void Enable();
    void Disable();
    void SetNextSmoothEnableRotateSpeed(float speed);
    bool IsSmoothEnableTransitionActive() const { return m_smoothEnableTransitionActive; }
    void BeginSmoothEnableTransition();

    // The platform's gyroscope attitude (x, y, z, w) turned into the view's rotation.
    static Quaternion AndroidToView(const Quaternion& gyroAttitude);
    // The rotation a with its yaw reduced by the yaw of offset (pitch and roll kept).
    static Quaternion RemoveCalibrationYaw(const Quaternion& a, const Quaternion& offset);

    bool CompassState = false;
    Quaternion offsetQ = Quaternion::identity;
    bool m_smoothEnableTransitionActive = false;
    float m_smoothEnableRotateSpeed = GyroEnableRotateSpeed;
    std::optional<float> m_nextSmoothEnableRotateSpeed;

private:
    friend class Singleton<CompassManager>;
    CompassManager() = default;
    ~CompassManager() = default;

    bool TryUpdateSmoothEnableTransition();
    void StopSmoothEnableTransition();
};

}  // namespace skymap
