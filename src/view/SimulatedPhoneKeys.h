// The window's keyboard turns the simulated phone: arrows (or W A S D) point its back camera,
// Q and E roll it. The desktop command calls Update once per frame; the phone then reports
// the new attitude through its sensors, as a real one would.
#pragma once

namespace skymap {

class SimulatedDevice;

struct SimulatedPhoneKeys {
    static constexpr float TurnSpeed = 60.0f;  // degrees per second, azimuth and roll
    static constexpr float TiltSpeed = 45.0f;  // degrees per second, altitude

    // Reads this frame's held keys; true when the phone moved.
    static bool Update(SimulatedDevice& phone, float deltaTime);
};

}  // namespace skymap
