// Pan/tilt state of the camera root for mouse turning, programmatic turns, and re-reading
// pan/tilt after an outside rotation. Holds the root by reference; the scene owns it.
#pragma once

#include "core/Singleton.h"
#include "platform/core/math.h"

namespace skymap {

class Transform;

class MainCameraManager : public Singleton<MainCameraManager> {
public:
    void Start();
    void Update() {}

    void GetRotationMovement(float pan, float tilt);
    void SetRotation(const Quaternion& q);
    void SyncDragStateToCurrentRotation();

    Transform* transform = nullptr;  // the camera root
    float turnSpeed = 3.0f;
    float turnSmoothing = 4.0f;
    float panAngle = 0.0f;
    float tiltAngle = 0.0f;
    Vector3 northAngle{0.0f, 0.0f, 1.0f};
    float tiltMax = 85.0f;
    float tiltMin = 85.0f;
    Quaternion targetRot = Quaternion::identity;

private:
    friend class Singleton<MainCameraManager>;
    MainCameraManager() = default;
    ~MainCameraManager() = default;
};

}  // namespace skymap
