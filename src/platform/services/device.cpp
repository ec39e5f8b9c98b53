/*
 * Connects the app's logic to the phone it runs on: location, permissions and camera pictures.
 * Logic changes state on the current device or on a texture, and a host device passes starts,
 * stops and permission requests on to the embedding app. Camera pictures flow the other way: a
 * feed call stores the newest one, and Update hands it to the playing textures at the next frame.
 * Version and start counters show Update what has changed since the last frame.
 */
#include "platform/services/device.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/services/host.h"

namespace skymap {

// ---- location service -------------------------------------------------------------------------

void LocationService::Start(float, float) {
    // Does nothing while already initializing or running. The counter lets a device that looks
    // once a frame notice a stop followed by a start, which the status alone can hide.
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
    if ((playing_ || paused_) && device_ == &Device::Current()) device_->StopCapture(*this);
}

const std::vector<WebCamDevice>& WebCamTexture::devices() { return Device::Current().webCamDevices; }

// Resuming from a pause on the same device only flips the flags, because Pause never told the
// device to stop. If the current device has changed meanwhile, capture starts afresh on the new
// one.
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

// The flags are cleared even when the device is no longer current and cannot be told.
void WebCamTexture::Stop() {
    if (device_ && (playing_ || paused_) && device_ == &Device::Current()) device_->StopCapture(*this);
    playing_ = false;
    paused_ = false;
}

void WebCamTexture::SetPicture(int w, int h, std::vector<std::uint8_t> rgba) {
    width_ = w;
    height_ = h;
    pixels_ = std::move(rgba);
    // Only one source holds the picture at a time; SetExternalPicture likewise empties the pixels.
    externalTexture_ = 0;
    ++frameVersion_;
}

void WebCamTexture::SetExternalPicture(int w, int h, unsigned glTexture) {
    width_ = w;
    height_ = h;
    pixels_.clear();
    externalTexture_ = glTexture;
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
    // Falls back to the built-in simulation instead of leaving a dangling pointer.
    if (g_device == this) g_device = nullptr;
}

Device& Device::Current() {
    static SimulatedDevice builtIn;
    return g_device ? *g_device : builtIn;
}

void Device::SetCurrent(Device* device) { g_device = device; }

bool Device::HasUserAuthorizedPermission(std::string_view name) const {
    // An unanswered permission has no entry, so both this and IsPermissionRefused return false for
    // it.
    auto it = granted_.find(name);
    return it != granted_.end() && it->second;
}

void Device::RequestUserPermission(std::string_view name) {
    // A real platform shows its own prompt and reports the answer through SetPermissionGranted.
    Log::Info("permission requested: " + std::string(name));
}

bool Device::IsPermissionRefused(std::string_view name) const {
    auto it = granted_.find(name);
    return it != granted_.end() && !it->second;  // answered, and not granted
}

void Device::SetPermissionGranted(std::string_view name, bool granted) {
    granted_.insert_or_assign(std::string(name), granted);
}

// ---- the embedding app's device ----------------------------------------------------------------

void HostDevice::RequestUserPermission(std::string_view name) {
    if (HasUserAuthorizedPermission(name)) return;
    // The host is asked once per open question; repeats are dropped until SetPermissionGranted
    // removes the name.
    if (std::find(pending_.begin(), pending_.end(), name) != pending_.end()) return;
    pending_.emplace_back(name);
    // An earlier refusal is not this request's answer: the question is open again.
    auto old = granted_.find(name);
    if (old != granted_.end()) granted_.erase(old);
    // Called last, so an answer given from inside the call finds the request pending and is not
    // erased afterwards.
    HostBridge::Current().Call("requestPermission", name);
}

void HostDevice::SetPermissionGranted(std::string_view name, bool granted) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), name), pending_.end());
    Device::SetPermissionGranted(name, granted);
}

// A texture is listed once however often it starts. If a picture has already been fed, it gets
// that one at once instead of waiting for the next.
void HostDevice::StartCapture(WebCamTexture& texture) {
    if (std::find(playing_.begin(), playing_.end(), &texture) == playing_.end()) playing_.push_back(&texture);
    if (pictureVersion_ > 0) Deliver(texture);
}

void HostDevice::Deliver(WebCamTexture& texture) const {
    texture.SetOrientation(rotation_, mirrored_);
    if (texture_) texture.SetExternalPicture(width_, height_, texture_);
    else texture.SetPicture(width_, height_, picture_);
}

void HostDevice::StopCapture(WebCamTexture& texture) {
    playing_.erase(std::remove(playing_.begin(), playing_.end(), &texture), playing_.end());
}

// Only stores the picture. Of two pictures fed between updates, the playing textures get just the
// second.
void HostDevice::FeedCameraPicture(int width, int height, std::vector<std::uint8_t> rgba, float rotationAngle,
                                   bool mirrored) {
    width_ = width;
    height_ = height;
    picture_ = std::move(rgba);
    texture_ = 0;
    rotation_ = rotationAngle;
    mirrored_ = mirrored;
    ++pictureVersion_;
}

void HostDevice::FeedCameraTexture(int width, int height, unsigned glTexture, float rotationAngle, bool mirrored) {
    width_ = width;
    height_ = height;
    picture_.clear();
    texture_ = glTexture;
    rotation_ = rotationAngle;
    mirrored_ = mirrored;
    ++pictureVersion_;
}

// Pictures reach the textures at the frame's start, like every other sensor value.
void HostDevice::Update(float) {
    const LocationServiceStatus status = location.status();
    // A start and stop within one frame sends nothing: the count differs, but the status is
    // Stopped now as it was before. A stop and restart sends only "startLocation".
    if (location.startCount() != seenStarts_ && status == LocationServiceStatus::Initializing)
        HostBridge::Current().Call("startLocation");
    else if (status == LocationServiceStatus::Stopped && seenStatus_ != LocationServiceStatus::Stopped)
        HostBridge::Current().Call("stopLocation");
    seenStarts_ = location.startCount();
    seenStatus_ = status;

    if (delivered_ == pictureVersion_) return;
    delivered_ = pictureVersion_;
    for (WebCamTexture* t : playing_) {
        // The picture counts as delivered all the same, so a resumed texture changes only when the
        // next one is fed.
        if (t->isPlaying()) Deliver(*t);  // paused: keeps its last picture
    }
}

}  // namespace skymap
