/*
 * Turns held keys into a new attitude for the simulated phone, scaled by deltaTime so that speed
 * does not depend on frame rate.
 */
#include "view/SimulatedPhoneKeys.h"

#include "platform/services/device.h"
#include "platform/ui/input.h"
#include "platform/core/math.h"

namespace skymap {

bool SimulatedPhoneKeys::Update(SimulatedDevice& phone, float deltaTime) {
    const float turn = Input::GetAxis("Horizontal");
    const float tilt = Input::GetAxis("Vertical");
    const float roll = float(Input::GetKey(KeyCode::E)) - float(Input::GetKey(KeyCode::Q));
    if (turn == 0 && tilt == 0 && roll == 0) return false;
    const float azimuth = Mathf::Repeat(phone.azimuth() + turn * TurnSpeed * deltaTime, 360.0f);
    const float altitude = Mathf::Clamp(phone.altitude() + tilt * TiltSpeed * deltaTime, -90.0f, 90.0f);
    // The shift by 180 wraps roll into [−180, 180): 179 + 3 gives 362, then 2, then −178.
    const float rolled = Mathf::Repeat(phone.roll() + roll * TurnSpeed * deltaTime + 180.0f, 360.0f) - 180.0f;
    phone.SetAttitude(azimuth, altitude, rolled);
    return true;
}

}  // namespace skymap
