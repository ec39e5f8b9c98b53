// The simulated phone: permissions as set, a gyroscope and compass that report a chosen
// pointing, a location service with a short start-up, and a test picture for the cameras.
#include <algorithm>
#include <cmath>

#include "platform/core/clock.h"
#include "platform/services/device.h"

namespace skymap {

namespace {
// The local field where the module starts (Beijing, about 59° inclination), microtesla, in the
// phone's world axes (x east, y north, z up).
constexpr Vector3 kMagneticField{0.0f, 28.0f, -47.0f};
constexpr Vector3 kGravity{0.0f, 0.0f, -1.0f};

double UnixSecondsNow() {
    return static_cast<double>(Clock::Current().UtcNow().Ticks() - DateTime::UnixEpochTicks) / 1e7;
}

float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    return r < 0 ? r + 360.0f : r;
}
}  // namespace

SimulatedDevice::SimulatedDevice() {
    webCamDevices = {{"Back Camera", false}, {"Front Camera", true}};
    SetAttitude(0, 0, 0);
    previousAttitude_ = attitude_;
}

// ---- permissions ------------------------------------------------------------------------------

void SimulatedDevice::SetPermissionAnswer(std::string_view name, PermissionAnswer answer) {
    answers_.insert_or_assign(std::string(name), answer);
    granted_.insert_or_assign(std::string(name), answer == PermissionAnswer::Granted);
}

bool SimulatedDevice::HasUserAuthorizedPermission(std::string_view name) const {
    auto it = granted_.find(name);
    return it == granted_.end() ? true : it->second;  // not set: granted
}

void SimulatedDevice::RequestUserPermission(std::string_view name) {
    auto it = answers_.find(name);
    if (it != answers_.end() && it->second == PermissionAnswer::Ask) granted_.insert_or_assign(std::string(name), true);
}

// ---- attitude ---------------------------------------------------------------------------------

// The attitude code turns the reported quaternion g = (x, y, z, w) into the view rotation
//   V = Euler(90, 0, 0) * (-x, -y, z, w).
// The view we want looks at altitude a and azimuth z (Euler pitch is positive downwards, yaw
// from north through east) rolled by r:  V = Euler(-a, z, r).  Solving for g:
//   (-x, -y, z, w) = Inverse(Euler(90, 0, 0)) * V,  then negate x and y back.
// Check: lying flat, screen up, top edge north, the phone reports the identity; the formula
// gives Euler(90, 0, 0), the back camera looking straight down with the view's up to the north.
Quaternion SimulatedDevice::AndroidAttitudeFor(float azimuthDeg, float altitudeDeg, float rollDeg) {
    Quaternion view = Quaternion::Euler(-altitudeDeg, azimuthDeg, rollDeg);
    Quaternion g = Quaternion::Inverse(Quaternion::Euler(90, 0, 0)) * view;
    return Quaternion(-g.x, -g.y, g.z, g.w).normalized();
}

void SimulatedDevice::SetAttitude(float azimuthDeg, float altitudeDeg, float rollDeg) {
    azimuth_ = azimuthDeg;
    altitude_ = altitudeDeg;
    roll_ = rollDeg;
    attitude_ = AndroidAttitudeFor(azimuthDeg, altitudeDeg, rollDeg);
    RefreshSensors(0);
}

void SimulatedDevice::SetLocationFix(float latitude, float longitude, float altitude) {
    hasFix_ = true;
    fix_.latitude = latitude;
    fix_.longitude = longitude;
    fix_.altitude = altitude;
    fix_.horizontalAccuracy = 5;
    if (location.status() == LocationServiceStatus::Running) {
        fix_.timestamp = UnixSecondsNow();
        location.SetLastData(fix_);
    }
}

void SimulatedDevice::RefreshSensors(float deltaTime) {
    Quaternion toDevice = Quaternion::Inverse(attitude_);
    Vector3 down = toDevice * kGravity;

    if (supportsGyroscope) {
        gyro.attitude = gyro.enabled ? attitude_ : Quaternion::identity;
        gyro.gravity = down;
        gyro.userAcceleration = Vector3::zero;
        if (deltaTime > 0) {
            // The turn since the last frame, about the device axes.
            float degrees = 0;
            Vector3 axis;
            (Quaternion::Inverse(previousAttitude_) * attitude_).ToAngleAxis(degrees, axis);
            if (degrees > 180) degrees -= 360;
            gyro.rotationRate = std::isfinite(degrees) && degrees != 0
                                    ? axis.normalized() * (degrees * Mathf::Deg2Rad / deltaTime)
                                    : Vector3::zero;
        }
        gyro.rotationRateUnbiased = gyro.rotationRate;
        gyro.updateInterval = deltaTime > 0 ? deltaTime : gyro.updateInterval;
    } else {
        bool enabled = gyro.enabled;  // the module's switch stays as it set it
        gyro = Gyro{};
        gyro.enabled = enabled;
    }
    accelerometer.acceleration = down;

    compass.magneticHeading = Wrap360(azimuth_);
    compass.trueHeading = compass.magneticHeading;  // no declination in the simulation
    compass.headingAccuracy = 5;
    compass.rawVector = toDevice * kMagneticField;
}

// ---- per frame --------------------------------------------------------------------------------

void SimulatedDevice::Update(float deltaTime) {
    RefreshSensors(deltaTime);
    previousAttitude_ = attitude_;
    if (compass.enabled) compass.timestamp = UnixSecondsNow();

    if (location.status() != LocationServiceStatus::Initializing) return;
    if (location.startCount() != locationStart_) {  // a new start waits the whole start-up
        locationStart_ = location.startCount();
        locationWait_ = 0;
    }
    locationWait_ += deltaTime;
    if (locationWait_ + 1e-4f < locationDelay_) return;  // frame steps summed in float
    auto coarse = answers_.find(Permission::CoarseLocation);
    bool allowed = HasUserAuthorizedPermission(Permission::FineLocation) ||
                   (coarse != answers_.end() && coarse->second == PermissionAnswer::Granted);
    if (!location.isEnabledByUser || !allowed) {
        location.SetStatus(LocationServiceStatus::Failed);
    } else if (hasFix_) {
        fix_.timestamp = UnixSecondsNow();
        location.SetLastData(fix_);
        location.SetStatus(LocationServiceStatus::Running);
    }
    // Without a fix yet the service keeps initialising, as a phone waiting for satellites does.
}

// ---- camera -----------------------------------------------------------------------------------

void SimulatedDevice::StartCapture(WebCamTexture& texture) {
    int w = texture.requestedWidth > 0 ? texture.requestedWidth : 640;
    int h = texture.requestedHeight > 0 ? texture.requestedHeight : 480;
    w = std::clamp(w, 16, 4096);
    h = std::clamp(h, 16, 4096);
    std::vector<std::uint8_t> rgba;
    FillTestPicture(w, h, rgba);
    texture.SetOrientation(0, false);
    texture.SetPicture(w, h, std::move(rgba));
}

void SimulatedDevice::FillTestPicture(int width, int height, std::vector<std::uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const int cell = std::max(8, std::min(width, height) / 8);
    std::uint8_t* p = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            bool line = x % cell == 0 || y % cell == 0 || x == width / 2 || y == height / 2;
            if (line) {
                p[0] = p[1] = p[2] = 230;
            } else {
                p[0] = static_cast<std::uint8_t>(40 + 160 * x / std::max(1, width - 1));
                p[1] = static_cast<std::uint8_t>(40 + 160 * y / std::max(1, height - 1));
                p[2] = 110;
            }
            p[3] = 255;
        }
    }
}

}  // namespace skymap
