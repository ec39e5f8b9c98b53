// The filtered device attitude of the iOS branch: Madgwick's MARG filter over the gyroscope,
// accelerometer and magnetometer, turned into the view's convention and smoothed.
#pragma once

#include "core/Singleton.h"
#include "platform/core/math.h"
#include "view/MadgwickAHRS.h"

namespace skymap {

class GyroAttitude : public Singleton<GyroAttitude> {
public:
    static inline const Vector3 flipingVector{1.0f, 1.0f, 1.0f};
    static inline const Vector3 offsetVector{180.0f, 90.0f, 90.0f};

    // Stores the current acceleration and resets the calibration yaw (at the drive's start-up).
    void Init();
    // One filter step from the sensors at the frame time; returns the smoothed attitude.
    Quaternion Advance(const Quaternion& offsetQ);
    // The filter's quaternion (w, x, y, z) in the view's convention, before calibration.
    static Quaternion FilterToView(const float wxyz[4]);
    // The attitude before calibration and smoothing, from the filter's present state.
    Quaternion GetUnfilteredAttitude() const { return FilterToView(filter.Quaternion); }

    MadgwickAHRS filter{1.0f / 30.0f, 1.0f};
    Quaternion result = Quaternion::identity;
    Vector3 initialAcceleration{};

private:
    friend class Singleton<GyroAttitude>;
    GyroAttitude() = default;
    ~GyroAttitude() = default;
};

}  // namespace skymap
