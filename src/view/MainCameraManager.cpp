/*
 * Keeps pan and tilt angles as the source of the camera root's rotation while turning.
 * GetRotationMovement adds to them and eases the root towards the result; SetRotation bypasses
 * them, so SyncDragStateToCurrentRotation has to follow it or the next turn swings back.
 */
#include "view/MainCameraManager.h"

#include "core/Global.h"
#include "core/Slots.h"
#include "view/ViewPlatform.h"

namespace skymap {

SKYMAP_SLOT(Slot::MainCameraManager_Start, [] { MainCameraManager::singleton().Start(); });
SKYMAP_SLOT(Slot::MainCameraManager_Update, [] { MainCameraManager::singleton().Update(); });

void MainCameraManager::Start() {
    transform = Global::GetCameraRoot();
    if (transform) targetRot = transform->rotation();
    northAngle = Vector3(0.0f, 0.0f, 1.0f);
}

void MainCameraManager::GetRotationMovement(float pan, float tilt) {
    panAngle += turnSpeed * pan;
    tiltAngle = Mathf::Clamp(tiltAngle - turnSpeed * tilt, -tiltMin, tiltMax);
    targetRot = Quaternion::Euler(tiltAngle, panAngle, 0.0f);
    if (!transform) return;
    // Each call covers only a fraction of the remaining turn: 4 × 1/60 s is about 7%.
    if (turnSmoothing > 0.0f)
        transform->localRotation = Quaternion::Slerp(transform->localRotation, targetRot,
                                                      turnSmoothing * view_platform::DeltaTime());
    else
        transform->localRotation = targetRot;
}

void MainCameraManager::SetRotation(const Quaternion& q) {
    if (transform) transform->SetRotation(q);
}

void MainCameraManager::SyncDragStateToCurrentRotation() {
    if (!transform) {
        transform = Global::GetCameraRoot();
        if (!transform) return;
    }
    const Vector3 e = transform->rotation().eulerAngles();
    panAngle = e.y;
    // Euler angles run from 0 to 360, so 350 becomes −10; unconverted, the clamp would make it 85.
    tiltAngle = e.x > 180.0f ? e.x - 360.0f : e.x;
    tiltAngle = Mathf::Clamp(tiltAngle, -tiltMin, tiltMax);
    targetRot = Quaternion::Euler(tiltAngle, panAngle, 0.0f);
}

}  // namespace skymap
