// Compass calibration by a known object: the camera picture is shown full screen, the user
// points the device at the object picked in the search and confirms; the yaw between where
// the device points and where the object lies becomes the attitude drive's offset.
// Owns the camera picture while it is shown.
#pragma once

#include <memory>
#include <string>

#include "core/DlgBase.h"
#include "platform/core/task.h"

namespace skymap {

class RawImage;
class Texture2D;
class WebCamTexture;

class DlgCalibration : public DlgBase<DlgCalibration> {
public:
    DlgCalibration();
    ~DlgCalibration() override;

    std::string fileName() const override { return "DlgCalibration"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
    void OnShow() override;
    void Init() override;
    void Init2() override;

    void StartCalibration(Transform* trans);
    Task OnCalibrationConfirm();
    bool State() const { return m_State; }
    void SetState(bool state);
    void CloseCamera();
    std::string GetValue() const;

    // The yaw turning the object's horizontal direction into the device's; false (no offset)
    // when either points so near the zenith or nadir that it has no horizontal direction.
    static bool YawOffsetFromAim(const Quaternion& deviceAttitude, const Vector3& aim, Quaternion& offset);
    // "_Alpha" of the camera picture.
    float CameraAlpha() const { return m_camAlpha; }

    Vector3 aim{};
    bool allowCalibration = false;
    bool m_State = false;
    bool mirrored = false;
    float videoRotationAngle = 0.0f;
    std::unique_ptr<WebCamTexture> webcamTexture;

    Transform* m_WebCamTex_Transform = nullptr;
    RawImage* m_WebCamTex_RawImage = nullptr;
    Transform* m_CalibrationConfirm_Transform = nullptr;
    Transform* m_Center_Transform = nullptr;
    Transform* m_Guide5_Transform = nullptr;

private:
    void SetCameraAlpha(float alpha);
    void SetMirrored();
    Task SetMirroredLoop();
    void CopyPicture();

    float m_camAlpha = 0.0f;
    std::shared_ptr<Texture2D> m_picture;
    unsigned long long m_pictureVersion = 0;
};

}  // namespace skymap
