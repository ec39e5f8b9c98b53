// The simulated phone: permissions as set, a gyroscope and compass that report a chosen
// pointing, a location service with a short start-up, and a test picture for the cameras.
#include <algorithm>
#include <array>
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

bool SimulatedDevice::IsPermissionRefused(std::string_view name) const {
    auto it = answers_.find(name);
    return it != answers_.end() && it->second == PermissionAnswer::Refused;
}

// ---- attitude ---------------------------------------------------------------------------------

// The attitude is made the way a landscape app on an Android phone makes it: the phone's own axes
// (x right, y up, z out of the screen held upright in portrait) in the world's east-north-up axes
// give the rotation vector; the app remaps it for the display rotation (the simulated phone is
// turned a quarter turn anticlockwise, Surface.ROTATION_90: remapCoordinateSystem(AXIS_Y,
// AXIS_MINUS_X)), so the reading is the rotation from the landscape screen's axes to the world.
namespace {
using Axes = std::array<std::array<double, 3>, 3>;  // columns: the frame's x, y, z in east-north-up

Quaternion QuaternionOf(const Axes& c) {
    // Rotation matrix R[row][col] = c[col][row]; the largest of w, x, y, z is found first for precision.
    const double m00 = c[0][0], m11 = c[1][1], m22 = c[2][2];
    const double m01 = c[1][0], m10 = c[0][1], m02 = c[2][0], m20 = c[0][2], m12 = c[2][1], m21 = c[1][2];
    double x, y, z, w;
    const double trace = m00 + m11 + m22;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        w = s / 4, x = (m21 - m12) / s, y = (m02 - m20) / s, z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1 + m00 - m11 - m22) * 2;
        w = (m21 - m12) / s, x = s / 4, y = (m01 + m10) / s, z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(1 + m11 - m00 - m22) * 2;
        w = (m02 - m20) / s, x = (m01 + m10) / s, y = s / 4, z = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1 + m22 - m00 - m11) * 2;
        w = (m10 - m01) / s, x = (m02 + m20) / s, y = (m12 + m21) / s, z = s / 4;
    }
    if (w < 0) x = -x, y = -y, z = -z, w = -w;  // the sensor reports the half with w >= 0
    return Quaternion(float(x), float(y), float(z), float(w)).normalized();
}

std::array<double, 3> Scaled(const std::array<double, 3>& v, double k) { return {v[0] * k, v[1] * k, v[2] * k}; }
std::array<double, 3> Sum(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
}  // namespace

Quaternion SimulatedDevice::AndroidAttitudeFor(float azimuthDeg, float altitudeDeg, float rollDeg) {
    const double k = 3.14159265358979323846 / 180, a = altitudeDeg * k, z = azimuthDeg * k, r = rollDeg * k;
    // The back camera looks along c; the landscape screen's up and right with the long edge level.
    const std::array<double, 3> c{std::cos(a) * std::sin(z), std::cos(a) * std::cos(z), std::sin(a)};
    const std::array<double, 3> up{-std::sin(a) * std::sin(z), -std::sin(a) * std::cos(z), std::cos(a)};
    const std::array<double, 3> right{std::cos(z), -std::sin(z), 0};  // c × up
    // Rolled: the picture turns by r, the screen's right towards its up.
    const auto rightR = Sum(Scaled(right, std::cos(r)), Scaled(up, std::sin(r)));
    const auto upR = Sum(Scaled(right, -std::sin(r)), Scaled(up, std::cos(r)));
    // The phone turned anticlockwise: its top edge (portrait y) points to the screen's left and
    // its right edge (portrait x) up.
    const Axes device{upR, Scaled(rightR, -1), Scaled(c, -1)};
    // remapCoordinateSystem(AXIS_Y, AXIS_MINUS_X): the new y is the old x, the new x the old -y.
    const Axes screen{Scaled(device[1], -1), device[0], device[2]};
    return QuaternionOf(screen);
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
