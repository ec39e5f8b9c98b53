#include "platform/services/device.h"

#include <algorithm>

#include "platform/core/log.h"

namespace skymap {

// ---- location service -------------------------------------------------------------------------

void LocationService::Start(float, float) {
    if (status_ == LocationServiceStatus::Stopped || status_ == LocationServiceStatus::Failed) {
        status_ = LocationServiceStatus::Initializing;
        ++startCount_;
    }
}

void LocationService::Stop() { status_ = LocationServiceStatus::Stopped; }

// ---- camera capture ---------------------------------------------------------------------------

WebCamTexture::WebCamTexture(std::string name, int w, int h, int fps)
    : deviceName(std::move(name)), requestedWidth(w), requestedHeight(h), requestedFPS(fps) {}

WebCamTexture::~WebCamTexture() {
    // Only the device that is still current can be told; another one may be gone already.
    if (playing_ && device_ == &Device::Current()) device_->StopCapture(*this);
}

const std::vector<WebCamDevice>& WebCamTexture::devices() { return Device::Current().webCamDevices; }

void WebCamTexture::Play() {
    if (playing_) return;
    if (paused_ && device_ == &Device::Current()) {
        paused_ = false;
        playing_ = true;
        return;
    }
    device_ = &Device::Current();
    playing_ = true;
    paused_ = false;
    device_->StartCapture(*this);
}

void WebCamTexture::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void WebCamTexture::Stop() {
    if (device_ && (playing_ || paused_) && device_ == &Device::Current()) device_->StopCapture(*this);
    playing_ = false;
    paused_ = false;
}

void WebCamTexture::SetPicture(int w, int h, std::vector<std::uint8_t> rgba) {
    width_ = w;
    height_ = h;
    pixels_ = std::move(rgba);
    ++frameVersion_;
}

void WebCamTexture::SetOrientation(float rotationAngle, bool verticallyMirrored) {
    videoRotationAngle_ = rotationAngle;
    videoVerticallyMirrored_ = verticallyMirrored;
}

// ---- device -----------------------------------------------------------------------------------

namespace {
Device* g_device = nullptr;
}

Device::~Device() {
    if (g_device == this) g_device = nullptr;
}

Device& Device::Current() {
    static SimulatedDevice builtIn;
    return g_device ? *g_device : builtIn;
}

void Device::SetCurrent(Device* device) { g_device = device; }

bool Device::HasUserAuthorizedPermission(std::string_view name) const {
    auto it = granted_.find(name);
    return it != granted_.end() && it->second;
}

void Device::RequestUserPermission(std::string_view name) {
    // A real platform shows its own prompt and reports the answer through SetPermissionGranted.
    Log::Info("permission requested: " + std::string(name));
}

void Device::SetPermissionGranted(std::string_view name, bool granted) {
    granted_.insert_or_assign(std::string(name), granted);
}

}  // namespace skymap
