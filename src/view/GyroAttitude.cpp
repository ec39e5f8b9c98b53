/*
 * Produces the iOS attitude: each Advance feeds one set of sensor readings to the filter, converts
 * its quaternion to the view's convention, takes off the calibration yaw and eases the kept result
 * towards that.
 */
#include "view/GyroAttitude.h"

#include "view/CompassManager.h"
#include "view/ViewPlatform.h"

namespace skymap {

void GyroAttitude::Init() {
    initialAcceleration = view_platform::Acceleration();
    CompassManager::singleton().offsetQ = Quaternion::identity;
}

Quaternion GyroAttitude::FilterToView(const float q[4]) {
    // (w, x, y, z) → (x: y, y: −x, z: w, w: z)
    Quaternion Q(q[2], -q[1], q[0], q[3]);
    Q = Quaternion::Euler(Vector3::Scale(Q.eulerAngles(), flipingVector));
    Q = Q * Quaternion::Euler(offsetVector);
    return Quaternion::Inverse(Q);
}

Quaternion GyroAttitude::Advance(const Quaternion& offsetQ) {
    const float dt = view_platform::DeltaTime();
    view_platform::SetGyroUpdateInterval(dt);
    // Must be set before Update, which integrates the rotation rate over this period.
    filter.SamplePeriod = dt;
    const Vector3 g = view_platform::RotationRateUnbiased();
    const Vector3 a = view_platform::Acceleration();
    const Vector3 m = view_platform::MagnetometerRaw();
    filter.Update(g.x, g.y, g.z, a.x, a.y, a.z, m.x, m.y, m.z);
    const Quaternion attitude = CompassManager::RemoveCalibrationYaw(GetUnfilteredAttitude(), offsetQ);
    // At 30 frames a second this closes 1/15 of the remaining turn.
    result = Quaternion::Slerp(result, attitude, 2.0f * dt);
    return result;
}

}  // namespace skymap
