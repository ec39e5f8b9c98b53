// The view's state as `dump view` prints it.
#pragma once

#include "platform/core/math.h"

namespace skymap::view {

struct ViewState {
    const char* mode;   // "Legacy" or "New"
    float fov;          // InputManager.GetView()
    float camera_fov;   // the camera's vertical field of view
    float yaw, pitch, roll;  // the camera root's world rotation, Euler y, x, z in [0, 360)
    Vector3 forward;    // the camera root's forward direction
};

ViewState DumpView();

}  // namespace skymap::view
