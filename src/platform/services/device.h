// The device: runtime permissions, gyroscope, accelerometer, compass, location service and
// camera capture. The logic reads Device::Current(); a SimulatedDevice (scripts, the window,
// tests) or the C interface (a real phone) keeps it up to date once per frame.
// Sensor vectors are in the device's axes as the phone reports them: x to the right of the
// portrait screen, y up the screen, z out of the screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace skymap {

struct Gyro {
    bool enabled = false;
    // Rotation from the device's axes to the world (x east, y north, z up), in the phone
    // platform's own right-handed form; the attitude code converts it to the view's convention.
    Quaternion attitude = Quaternion::identity;
    Vector3 rotationRate;          // rad/s about the device axes
    Vector3 rotationRateUnbiased;  // rad/s, drift removed
    Vector3 userAcceleration;      // in g, gravity removed
    Vector3 gravity;               // in g
    float updateInterval = 1.0f / 60.0f;
};

struct Accelerometer {
    Vector3 acceleration;  // in g, gravity included (flat on a table, screen up: (0, 0, -1))
};

struct Compass {
    bool enabled = false;
    float magneticHeading = 0;  // degrees from magnetic north, through east
    float trueHeading = 0;      // degrees from true north
    float headingAccuracy = 0;  // degrees; negative when unreliable
    Vector3 rawVector;          // microtesla, device axes
    double timestamp = 0;       // seconds since 1970
};

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

struct LocationInfo {
    float latitude = 0;   // degrees, north positive
    float longitude = 0;  // degrees, east positive
    float altitude = 0;   // metres
    float horizontalAccuracy = 0;
    double timestamp = 0;  // seconds since 1970
};

// Start() asks for fixes; the device moves the status on (Initializing, then Running or Failed).
class LocationService {
public:
    bool isEnabledByUser = true;
    void Start(float desiredAccuracyInMeters = 10, float updateDistanceInMeters = 10);
    void Stop();
    LocationServiceStatus status() const { return status_; }
    const LocationInfo& lastData() const { return lastData_; }
    // Counts the starts from Stopped or Failed; a device uses it to see a restart.
    unsigned startCount() const { return startCount_; }

    // Device side.
    void SetStatus(LocationServiceStatus status) { status_ = status; }
    void SetLastData(const LocationInfo& fix) { lastData_ = fix; }

private:
    LocationServiceStatus status_ = LocationServiceStatus::Stopped;
    LocationInfo lastData_;
    unsigned startCount_ = 0;
};

struct WebCamDevice {
    std::string name;
    bool isFrontFacing = false;
};

class Device;

// A camera picture: Play starts capture from the named device (empty: the first one), the
// device fills `pixels` (RGBA, rows bottom to top, width × height) and bumps frameVersion
// whenever a new picture is ready, so the renderer uploads only then.
class WebCamTexture {
public:
    WebCamTexture() = default;
    WebCamTexture(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFPS = 30);
    ~WebCamTexture();
    WebCamTexture(const WebCamTexture&) = delete;
    WebCamTexture& operator=(const WebCamTexture&) = delete;

    static const std::vector<WebCamDevice>& devices();

    void Play();
    void Pause();
    void Stop();
    bool isPlaying() const { return playing_; }

    std::string deviceName;
    int requestedWidth = 640;
    int requestedHeight = 480;
    int requestedFPS = 30;

    int width() const { return width_; }
    int height() const { return height_; }
    float videoRotationAngle() const { return videoRotationAngle_; }
    bool videoVerticallyMirrored() const { return videoVerticallyMirrored_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint64_t frameVersion() const { return frameVersion_; }
    // A GL texture of the embedding app holding the picture instead of `pixels` (0: none).
    unsigned externalTexture() const { return externalTexture_; }

    // Device side.
    void SetPicture(int width, int height, std::vector<std::uint8_t> rgba);
    void SetExternalPicture(int width, int height, unsigned glTexture);
    void SetOrientation(float rotationAngle, bool verticallyMirrored);
    std::vector<std::uint8_t>& MutablePixels() { return pixels_; }
    void MarkUpdated() { ++frameVersion_; }

private:
    bool playing_ = false;
    bool paused_ = false;
    int width_ = 16;
    int height_ = 16;
    float videoRotationAngle_ = 0;
    bool videoVerticallyMirrored_ = false;
    std::vector<std::uint8_t> pixels_;
    unsigned externalTexture_ = 0;
    std::uint64_t frameVersion_ = 0;
    Device* device_ = nullptr;
};

enum class PermissionAnswer { Granted, Refused, Ask };

// The device the module runs on. Device::Current() is a SimulatedDevice until an app sets
// another one.
class Device {
public:
    virtual ~Device();

    static Device& Current();
    static void SetCurrent(Device* device);  // not owned; null restores the built-in simulation

    bool supportsGyroscope = true;
    Gyro gyro;
    Accelerometer accelerometer;
    Compass compass;
    LocationService location;
    std::vector<WebCamDevice> webCamDevices;

    virtual bool HasUserAuthorizedPermission(std::string_view name) const;
    virtual void RequestUserPermission(std::string_view name);
    // What the platform (the host, on a real phone) says about a permission.
    virtual void SetPermissionGranted(std::string_view name, bool granted);
    // True once the platform has answered a request for the permission with a refusal.
    virtual bool IsPermissionRefused(std::string_view name) const;

    // Once per frame, before the module's update.
    virtual void Update(float deltaTime) {}

    // Camera capture hooks, called by WebCamTexture.
    virtual void StartCapture(WebCamTexture& texture) {}
    virtual void StopCapture(WebCamTexture& texture) {}

protected:
    std::map<std::string, bool, std::less<>> granted_;
};

// Static access as the logic writes it.
struct Permission {
    static constexpr const char* FineLocation = "android.permission.ACCESS_FINE_LOCATION";
    static constexpr const char* CoarseLocation = "android.permission.ACCESS_COARSE_LOCATION";
    static constexpr const char* Camera = "android.permission.CAMERA";
    static bool HasUserAuthorizedPermission(std::string_view name) {
        return Device::Current().HasUserAuthorizedPermission(name);
    }
    static void RequestUserPermission(std::string_view name) { Device::Current().RequestUserPermission(name); }
    static bool IsRefused(std::string_view name) { return Device::Current().IsPermissionRefused(name); }
};

// A phone for headless runs, the window and tests. Permissions answer as set (Granted unless
// told otherwise; Ask: not granted until requested, and a request grants it); the location
// service needs the fine location permission (or a coarse one answered Granted). The gyroscope
// reports SetAttitude's pointing, the compass follows its azimuth, the location service
// reports SetLocationFix after a short start-up, and the cameras show a test picture.
class SimulatedDevice final : public Device {
public:
    SimulatedDevice();

    void SetPermissionAnswer(std::string_view name, PermissionAnswer answer);
    bool HasUserAuthorizedPermission(std::string_view name) const override;
    void RequestUserPermission(std::string_view name) override;
    bool IsPermissionRefused(std::string_view name) const override;

    // The back camera points at azimuth (degrees from north through east) and altitude, and the
    // view is rolled by roll degrees (the view's Euler z).
    void SetAttitude(float azimuthDeg, float altitudeDeg, float rollDeg);
    void SetHasGyro(bool hasGyro) { supportsGyroscope = hasGyro; }
    void SetLocationFix(float latitude, float longitude, float altitude = 0);
    void SetLocationStartDelay(float seconds) { locationDelay_ = seconds; }
    float azimuth() const { return azimuth_; }
    float altitude() const { return altitude_; }
    float roll() const { return roll_; }

    void Update(float deltaTime) override;
    void StartCapture(WebCamTexture& texture) override;

    // The gyroscope attitude, in the phone's convention, whose view points as given.
    static Quaternion AndroidAttitudeFor(float azimuthDeg, float altitudeDeg, float rollDeg);
    // The generated camera picture: a gradient with a grid.
    static void FillTestPicture(int width, int height, std::vector<std::uint8_t>& rgba);

private:
    void RefreshSensors(float deltaTime);

    std::map<std::string, PermissionAnswer, std::less<>> answers_;
    float azimuth_ = 0, altitude_ = 0, roll_ = 0;
    Quaternion attitude_ = Quaternion::identity;
    Quaternion previousAttitude_ = Quaternion::identity;
    bool hasFix_ = false;
    LocationInfo fix_;
    float locationDelay_ = 0.5f;
    float locationWait_ = 0;
    unsigned locationStart_ = 0;
};

// ---- the embedding app's device ----------------------------------------------------------------
// Everything comes from the app through the C interface: sensors and the location service as fed,
// permission requests passed on to the host ("requestPermission" with the name; the app answers
// with SetPermissionGranted), and camera pictures handed to every camera texture that plays.
// When the module starts or stops the location service the host hears "startLocation" or
// "stopLocation" at the next frame's start.
class HostDevice final : public Device {
public:
    // Asks the host once until it answers; a granted permission is not asked for again.
    void RequestUserPermission(std::string_view name) override;
    void SetPermissionGranted(std::string_view name, bool granted) override;
    void StartCapture(WebCamTexture& texture) override;
    void StopCapture(WebCamTexture& texture) override;
    void Update(float deltaTime) override;

    // A camera picture, rows bottom to top, with the camera's rotation and mirroring.
    void FeedCameraPicture(int width, int height, std::vector<std::uint8_t> rgba, float rotationAngle, bool mirrored);
    // The picture as the app's own GL texture (drawn from it, never copied).
    void FeedCameraTexture(int width, int height, unsigned glTexture, float rotationAngle, bool mirrored);
    int cameraPictures() const { return int(pictureVersion_); }
    // The app set the location status itself (no "stopLocation" back for its own stop).
    void NoteAppLocationStatus() { seenStatus_ = location.status(); }

private:
    void Deliver(WebCamTexture& texture) const;
    std::vector<std::string> pending_;
    unsigned seenStarts_ = 0;
    LocationServiceStatus seenStatus_ = LocationServiceStatus::Stopped;
    std::vector<WebCamTexture*> playing_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> picture_;
    unsigned texture_ = 0;
    float rotation_ = 0;
    bool mirrored_ = false;
    std::uint64_t pictureVersion_ = 0;
    std::uint64_t delivered_ = 0;
};

}  // namespace skymap
