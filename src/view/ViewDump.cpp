/*
 * Takes a snapshot of the view and prints it as JSON members for the "view" dump. DumpView gathers
 * the values from the input manager, the camera and its root; DumpViewFields formats them without
 * outer braces.
 */
#include "view/ViewDump.h"

#include <cstdio>
#include <string>

#include "core/Dumps.h"
#include "core/Global.h"
#include "view/InputManager.h"
#include "view/ViewPlatform.h"

namespace skymap::view {

ViewState DumpView() {
    InputManager& input = InputManager::singleton();
    ViewState s{};
    s.mode = Global::IsNewSolarSystemActive() ? "New" : "Legacy";
    s.fov = input.GetView();
    Camera* camera = Global::GetCamera();
    // Without a camera the input manager's own field stands in, and without a root the rotation is
    // identity, so neither has to exist.
    s.camera_fov = camera ? view_platform::CameraFov(camera) : input.fieldOfView;
    const Quaternion r = Global::GetCameraRoot() ? Global::GetCameraRoot()->rotation() : Quaternion::identity;
    const Vector3 e = r.eulerAngles();
    s.pitch = e.x;
    s.yaw = e.y;
    s.roll = e.z;
    s.forward = r * Vector3::forward;
    return s;
}

namespace {

// "mode":…,"fov":…,"camera_fov":…,"yaw":…,"pitch":…,"roll":…,"forward":[x,y,z]
std::string DumpViewFields() {
    const ViewState s = DumpView();
    char buf[320];
    // Nine significant digits let each float be read back exactly.
    std::snprintf(buf, sizeof buf,
                  "\"mode\":\"%s\",\"fov\":%.9g,\"camera_fov\":%.9g,\"yaw\":%.9g,\"pitch\":%.9g,"
                  "\"roll\":%.9g,\"forward\":[%.9g,%.9g,%.9g]",
                  s.mode, s.fov, s.camera_fov, s.yaw, s.pitch, s.roll, s.forward.x, s.forward.y,
                  s.forward.z);
    return buf;
}

}  // namespace

SKYMAP_DUMP("view", DumpViewFields);

}  // namespace skymap::view
