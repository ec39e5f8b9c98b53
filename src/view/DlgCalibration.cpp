/*
 * Runs a calibration from opening the camera to fading its picture out. StartCalibration opens a
 * camera and notes the object's position; the confirm button then compares that position with the
 * device's attitude, stores the yaw between them in CompassManager's offsetQ and closes the camera
 * after a fade of about a second. A loop started in Init2 keeps the picture's orientation and
 * contents current while its element is active.
 */
#include "view/DlgCalibration.h"

#include <charconv>
#include <cstring>

#include "core/AppEntry.h"
#include "core/UIEventListener.h"
#include "platform/services/device.h"
#include "platform/services/kvstore.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "view/CompassManager.h"
#include "view/GyroAttitude.h"
#include "view/ViewLinks.h"
#include "view/ViewPlatform.h"

namespace skymap {

namespace {
// Holds 1 once the guide has been shown, so the guide opens by itself only at the first
// calibration.
constexpr const char* kGuideKey = "guideState_v5";
// Shortest horizontal part of a unit direction that still gives a yaw; 1e-4 is about 0.006° away
// from the vertical.
constexpr float kMinHorizontal = 1e-4f;
}  // namespace

// Defined here because the header only forward-declares WebCamTexture, and a unique_ptr needs the
// complete type to destroy it.
DlgCalibration::DlgCalibration() = default;
DlgCalibration::~DlgCalibration() = default;

void DlgCalibration::OnShow() {
    if (UIAsset) UIAsset->transform()->SetAsLastSibling();
}

void DlgCalibration::Init() {
    m_WebCamTex_Transform = Child("WebCamTex");
    m_WebCamTex_RawImage = ChildComponent<RawImage>("WebCamTex");
    m_CalibrationConfirm_Transform = Child("CalibrationConfirm");
    m_Center_Transform = Child("Center");
    m_Guide5_Transform = Child("Guide5");
}

void DlgCalibration::Init2() {
    if (m_CalibrationConfirm_Transform) {
        if (auto* button = m_CalibrationConfirm_Transform->gameObject()->GetComponent<Button>())
            button->onClick.AddListener([this] { OnCalibrationConfirm().Forget(); });
    }
    if (m_Guide5_Transform) {
        if (Transform* image = m_Guide5_Transform->Find("Image"))
            UIEventListener::Get(image->gameObject())->_OnPointerClick +=
                [this](PointerEventData&) { m_Guide5_Transform->gameObject()->SetActive(false); };
    }
    SetMirroredLoop().Forget();
}

// ---- starting ----

void DlgCalibration::StartCalibration(Transform* trans) {
    if (auto fn = GetViewLinks().SetCameraState) fn(true);

    SetVisible(true);
    OnShow();
    std::string deviceName;  // empty: the platform's default camera
    for (const WebCamDevice& d : WebCamTexture::devices()) {
        if (!d.isFrontFacing) {
            deviceName = d.name;
            break;
        }
    }
    // Assigning also destroys the camera texture left from an earlier calibration, which
    // CloseCamera only pauses.
    webcamTexture = std::make_unique<WebCamTexture>(deviceName, Screen::width, Screen::height);
    webcamTexture->Play();
    // A version number kept from an earlier camera says nothing about the frames of this one.
    m_pictureVersion = 0;
    CopyPicture();
    if (m_WebCamTex_Transform) m_WebCamTex_Transform->gameObject()->SetActive(true);

    // The position is copied once, so later movement of the object is not followed; with a null
    // trans the earlier aim stays.
    if (trans) aim = trans->position();
    allowCalibration = true;
    SetCameraAlpha(1.0f);

    if (PlayerPrefs::GetInt(kGuideKey, 0) == 0) {
        if (m_Guide5_Transform) m_Guide5_Transform->gameObject()->SetActive(true);
        PlayerPrefs::SetInt(kGuideKey, 1);
    }
}

// ---- confirming ----

bool DlgCalibration::YawOffsetFromAim(const Quaternion& deviceAttitude, const Vector3& aimPos, Quaternion& offset) {
    // Flattening both directions leaves only their yaws to compare. With the object at yaw 40° and
    // the device pointing to 100° the offset is 60°, and RemoveCalibrationYaw later turns a
    // reading of 100° into 40°.
    const Vector3 d = Vector3::ProjectOnPlane((deviceAttitude * Vector3::forward).normalized(), Vector3::up);
    const Vector3 o = Vector3::ProjectOnPlane(aimPos.normalized(), Vector3::up);
    if (d.magnitude() < kMinHorizontal || o.magnitude() < kMinHorizontal) return false;
    // A turn about the vertical only, also when the two directions are opposite.
    offset = Quaternion::AngleAxis(Vector3::SignedAngle(o, d, Vector3::up), Vector3::up);
    return true;
}

Task DlgCalibration::OnCalibrationConfirm() {
    allowCalibration = false;
    CompassManager& compass = CompassManager::singleton();
    // Both branches give the attitude before calibration. One with the old offset already removed
    // would yield only the remaining error, not the full offset to store.
    const Quaternion attitude =
        view_platform::IsIOS() ? GyroAttitude::singleton().GetUnfilteredAttitude() : compass.GetAttitudeAndroid();
    Quaternion offset;
    if (YawOffsetFromAim(attitude, aim, offset))
        compass.offsetQ = offset;
    else
        view_platform::LogInfo("calibration: no horizontal direction near the zenith; offset kept");
    SetState(true);

    // The picture stays open until the fade is over; closing it earlier would cut the fade short.
    float t = 0.0f;
    while (t < 1.0f) {
        t += view_platform::DeltaTime();
        SetCameraAlpha(1.0f - t);
        co_await NextFrame();
    }
    if (auto fn = GetViewLinks().SetCameraState) fn(false);
    CloseCamera();
}

void DlgCalibration::SetState(bool state) {
    m_State = state;
    // Clearing the state also drops the calibration yaw, while setting it leaves offsetQ as the
    // caller wrote it.
    if (!state) CompassManager::singleton().offsetQ = Quaternion::identity;
    if (auto fn = GetViewLinks().SetAccuracyTips2) fn();
}

void DlgCalibration::CloseCamera() {
    SetVisible(false);
    if (webcamTexture) webcamTexture->Pause();
    if (m_WebCamTex_Transform) m_WebCamTex_Transform->gameObject()->SetActive(false);
}

std::string DlgCalibration::GetValue() const {
    // The text "null" stands for no picture on show, so a caller has to check for it before
    // parsing.
    if (!IsVisible() || !m_WebCamTex_Transform || !m_WebCamTex_Transform->gameObject()->activeInHierarchy())
        return "null";
    char angle[32];
    // Writes the shortest form regardless of locale, so 90 gives "angle:90"; 32 characters are
    // ample for a float.
    const auto r = std::to_chars(angle, angle + sizeof angle, videoRotationAngle);
    return std::string("mirrord:") + (mirrored ? "True" : "False") + ",angle:" + std::string(angle, r.ptr);
}

// ---- the picture ----

void DlgCalibration::SetCameraAlpha(float alpha) {
    m_camAlpha = alpha;
    if (m_WebCamTex_RawImage) m_WebCamTex_RawImage->color.a = alpha;
}

void DlgCalibration::SetMirrored() {
    if (!m_WebCamTex_Transform || !m_WebCamTex_Transform->gameObject()->activeInHierarchy()) return;
    if (webcamTexture) {
        mirrored = webcamTexture->videoVerticallyMirrored();
        videoRotationAngle = webcamTexture->videoRotationAngle();
    }
    m_WebCamTex_Transform->localScale = Vector3(view_platform::IsIOS() ? -1.0f : 1.0f, mirrored ? -1.0f : 1.0f, 1.0f);
    m_WebCamTex_Transform->SetLocalEulerAngles(Vector3(0.0f, 0.0f, -videoRotationAngle));
    CopyPicture();
}

Task DlgCalibration::SetMirroredLoop() {
    for (;;) {
        SetMirrored();
        // The loop lasts until the application object is gone, not just until the dialog closes,
        // so a later calibration finds it still running.
        if (!AppEntry::Instance) co_return;
        co_await NextFrame();
    }
}

// Uploads a new camera frame into the raw image's texture ("_CamTex").
void DlgCalibration::CopyPicture() {
    if (!webcamTexture || !m_WebCamTex_RawImage) return;
    const auto& src = webcamTexture->pixels();
    const int w = webcamTexture->width(), h = webcamTexture->height();
    // Skips a frame already uploaded. Testing m_picture as well lets the first call through when
    // both versions are still 0.
    if (webcamTexture->frameVersion() == m_pictureVersion && m_picture) return;
    if (const unsigned gl = webcamTexture->externalTexture()) {
        // The app's own texture: drawn from where it is, nothing copied.
        if (!m_picture || m_picture->width() != w || m_picture->height() != h || !m_picture->externalTexture)
            m_picture = std::make_shared<Texture2D>(w, h);
        m_picture->name = "_CamTex";
        m_picture->externalTexture = gl;
        m_pictureVersion = webcamTexture->frameVersion();
        m_WebCamTex_RawImage->texture = m_picture;
        return;
    }
    // Expects four bytes per pixel; a buffer not yet filled to that size would make the copy read
    // past its end.
    if (w <= 0 || h <= 0 || src.size() < size_t(w) * size_t(h) * 4) return;
    if (!m_picture || m_picture->width() != w || m_picture->height() != h || m_picture->externalTexture) {
        m_picture = std::make_shared<Texture2D>(w, h);
        m_picture->name = "_CamTex";
    }
    // The camera's rows run bottom to top, the texture's top to bottom.
    auto& dst = m_picture->pixels();
    // With 480 rows, row 0 of the texture takes row 479 of the camera.
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(dst.data() + size_t(y) * row, src.data() + size_t(h - 1 - y) * row, row);
    m_picture->Apply();
    m_pictureVersion = webcamTexture->frameVersion();
    m_WebCamTex_RawImage->texture = m_picture;
}

}  // namespace skymap
