// The few engine reads and writes view/ makes, in one place (internal to view/).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "platform/services/device.h"

namespace skymap::view_platform {

// Inline forwarders through which view code reads frame time, platform, input and sensors, and
// sets the camera field of view, shader globals and sensor switches. They keep no state of their
// own: a call goes straight to the engine, and input and sensor readings come back by value. The
// platform checks build on one another, so a change to IsAndroid() or IsIOS() also reaches
// IsTouchPlayer() and SetsLookAtAtOnce().
inline float DeltaTime() { return Time::deltaTime; }

inline bool IsAndroid() { return Application::platform == RuntimePlatform::Android; }
inline bool IsIOS() { return Application::platform == RuntimePlatform::IPhonePlayer; }
// Matches the Windows editor alone; any other platform value that is not Android or iPhone makes
// SetsLookAtAtOnce() false.
inline bool IsEditor() { return Application::platform == RuntimePlatform::WindowsEditor; }
inline bool IsTouchPlayer() { return IsAndroid() || IsIOS(); }
// Platforms whose SetLookAt turns the root at once.
inline bool SetsLookAtAtOnce() { return IsAndroid() || IsIOS() || IsEditor(); }

inline void LogInfo(const std::string& line) { CustomDebug::Log(line); }

// ---- scene and camera ----
inline SceneObject* CreateObject(const std::string& name) { return Scene::Current().CreateObject(name, nullptr); }
// A null object gives a null transform, so callers must check the result. The camera helpers below
// have no such guard and need a non-null camera.
inline Transform* TransformOf(SceneObject* o) { return o ? o->transform() : nullptr; }
inline Transform* CameraTransform(Camera* c) { return c->transform(); }
inline float CameraFov(Camera* c) { return c->fieldOfView; }
inline void SetCameraFov(Camera* c, float fov) { c->fieldOfView = fov; }
inline Vector3 ScreenToWorld(Camera* c, Vector3 p) { return c->ScreenToWorldPoint(p); }
inline void SetGlobalFloat(const char* name, float v) { Shader::SetGlobalFloat(name, v); }

// ---- input ----
struct TouchReading {
    Vector2 position;
    Vector2 delta;
    bool began;
};
inline int TouchCount() { return Input::touchCount(); }
// Takes one copy of the touch, so the three fields belong to the same reading. The phase shrinks
// to one flag: every phase other than Began reads as false.
inline TouchReading TouchAt(int i) {
    const Touch t = Input::GetTouch(i);
    return {t.position, t.deltaPosition, t.phase == TouchPhase::Began};
}
inline bool EscapeDown() { return Input::GetKeyDown(KeyCode::Escape); }
inline bool SecondaryButtonHeld() { return Input::GetButton("Fire2"); }
inline Vector2 MouseAxes() { return {Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")}; }
inline float ScrollWheel() { return Input::GetAxis("Mouse ScrollWheel"); }

// ---- sensors ----
inline bool HasGyro() { return Device::Current().supportsGyroscope; }
// MagnetometerRaw() reads the compass, while attitude and rotation rate come from the gyro, so
// both are switched on together.
inline void EnableCompassAndGyro() {
    Device::Current().compass.enabled = true;
    Device::Current().gyro.enabled = true;
}
inline Quaternion GyroAttitudeReading() { return Device::Current().gyro.attitude; }
inline void SetGyroUpdateInterval(float dt) { Device::Current().gyro.updateInterval = dt; }
inline Vector3 RotationRateUnbiased() { return Device::Current().gyro.rotationRateUnbiased; }
inline Vector3 Acceleration() { return Device::Current().accelerometer.acceleration; }
inline Vector3 MagnetometerRaw() { return Device::Current().compass.rawVector; }

}  // namespace skymap::view_platform
