#include "platform/services/device.h"

#include <gtest/gtest.h>

#include <cmath>

namespace skymap {
namespace {

// The attitude code's conversion of the reported gyroscope attitude into the view rotation.
Quaternion ViewFromGyro(Quaternion g) { return Quaternion::Euler(90, 0, 0) * Quaternion(-g.x, -g.y, g.z, g.w); }

float Wrap(float deg) {
    float r = std::fmod(deg, 360.0f);
    return r < 0 ? r + 360.0f : r;
}

float AngleDiff(float a, float b) {
    float d = std::fabs(Wrap(a) - Wrap(b));
    return std::min(d, 360.0f - d);
}

TEST(SimulatedDevice, AttitudeRoundTripsThroughTheViewConversion) {
    struct Case {
        float az, alt, roll;
    };
    const Case cases[] = {
        {0, 0, 0}, {90, 0, 0}, {180, 30, 0}, {270, -20, 0}, {45, 60, 15}, {-30, 10, -40}, {359, 89, 0}, {123, -89, 7},
    };
    SimulatedDevice device;
    device.gyro.enabled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "az " << c.az << " alt " << c.alt << " roll " << c.roll);
        device.SetAttitude(c.az, c.alt, c.roll);
        device.Update(1.0f / 30);
        Quaternion view = ViewFromGyro(device.gyro.attitude);

        // The back camera looks at (cos a sin z, sin a, cos a cos z).
        float a = c.alt * Mathf::Deg2Rad, z = c.az * Mathf::Deg2Rad;
        Vector3 expected(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
        EXPECT_LT(Vector3::Angle(view * Vector3::forward, expected), 0.01f);

        // Away from the poles the Euler angles the attitude code reads are the pointing itself.
        if (std::fabs(c.alt) < 85) {
            Vector3 e = view.eulerAngles();
            EXPECT_LT(AngleDiff(e.x, -c.alt), 0.01f);
            EXPECT_LT(AngleDiff(e.y, c.az), 0.01f);
            EXPECT_LT(AngleDiff(e.z, c.roll), 0.01f);
        }
        EXPECT_NEAR(device.compass.trueHeading, Wrap(c.az), 1e-3);
        EXPECT_NEAR(device.compass.magneticHeading, Wrap(c.az), 1e-3);
    }
}

// The reported attitude means what the phone's own sensors mean: flat on a table, screen up,
// top edge to the north is the identity, and gravity lies along the device's -z.
TEST(SimulatedDevice, ReportsThePhonesOwnConventionAndSensorVectors) {
    EXPECT_LT(Quaternion::Angle(SimulatedDevice::AndroidAttitudeFor(0, -90, 0), Quaternion::identity), 0.01f);

    SimulatedDevice device;
    device.gyro.enabled = true;
    device.SetAttitude(0, -90, 0);
    device.Update(1.0f / 30);
    EXPECT_LT(Vector3::Distance(device.accelerometer.acceleration, Vector3(0, 0, -1)), 1e-4f);
    EXPECT_LT(Vector3::Distance(device.gyro.gravity, Vector3(0, 0, -1)), 1e-4f);
    EXPECT_GT(device.compass.rawVector.y, 0);  // the field's horizontal part points north, up the screen
    EXPECT_LT(device.compass.rawVector.z, 0);  // and dips into the ground

    // Turning 3° in one 1/30 s frame reads as 90°/s about one axis.
    device.SetAttitude(0, 0, 0);
    device.Update(1.0f / 30);
    device.SetAttitude(3, 0, 0);
    device.Update(1.0f / 30);
    EXPECT_NEAR(device.gyro.rotationRate.magnitude(), 90 * Mathf::Deg2Rad, 0.01f);

    // Until the module enables it, and on a phone without one, the gyroscope reports nothing.
    SimulatedDevice off;
    off.SetAttitude(120, 30, 0);
    off.Update(1.0f / 30);
    EXPECT_EQ(off.gyro.attitude, Quaternion::identity);
    off.gyro.enabled = true;
    off.SetHasGyro(false);
    off.Update(1.0f / 30);
    EXPECT_FALSE(off.supportsGyroscope);
    EXPECT_EQ(off.gyro.attitude, Quaternion::identity);
    EXPECT_TRUE(off.gyro.enabled);
}

TEST(SimulatedDevice, LocationServiceStates) {
    using S = LocationServiceStatus;
    struct Case {
        const char* name;
        PermissionAnswer permission;
        bool enabledByUser;
        bool hasFix;
        S after;  // status 0.5 s after Start
    };
    const Case cases[] = {
        {"granted", PermissionAnswer::Granted, true, true, S::Running},
        {"refused", PermissionAnswer::Refused, true, true, S::Failed},
        {"asked and not yet requested", PermissionAnswer::Ask, true, true, S::Failed},
        {"service off", PermissionAnswer::Granted, false, true, S::Failed},
        {"no fix yet", PermissionAnswer::Granted, true, false, S::Initializing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice d;
        d.SetPermissionAnswer(Permission::FineLocation, c.permission);
        d.location.isEnabledByUser = c.enabledByUser;
        if (c.hasFix) d.SetLocationFix(31.2f, 121.5f, 4);
        EXPECT_EQ(d.location.status(), S::Stopped);
        d.Update(1.0f);  // time before Start does not count
        d.location.Start();
        EXPECT_EQ(d.location.status(), S::Initializing);
        for (int i = 0; i < 14; ++i) d.Update(1.0f / 30);
        EXPECT_EQ(d.location.status(), S::Initializing);
        d.Update(1.0f / 30);
        EXPECT_EQ(d.location.status(), c.after);
        if (c.after == S::Running) {
            EXPECT_EQ(d.location.lastData().latitude, 31.2f);
            EXPECT_EQ(d.location.lastData().longitude, 121.5f);
            EXPECT_EQ(d.location.lastData().altitude, 4.0f);
        }
        d.location.Stop();
        EXPECT_EQ(d.location.status(), S::Stopped);
    }

    // A fix that arrives late ends the wait; a restart waits the start-up again.
    SimulatedDevice d;
    d.location.Start();
    for (int i = 0; i < 30; ++i) d.Update(1.0f / 30);
    EXPECT_EQ(d.location.status(), S::Initializing);
    d.SetLocationFix(39.9f, 116.3f);
    d.Update(1.0f / 30);
    EXPECT_EQ(d.location.status(), S::Running);
    d.location.Stop();
    d.location.Start();
    d.Update(1.0f / 30);
    EXPECT_EQ(d.location.status(), S::Initializing);
}

TEST(SimulatedDevice, PermissionAnswers) {
    SimulatedDevice d;
    d.SetPermissionAnswer("ask", PermissionAnswer::Ask);
    d.SetPermissionAnswer("no", PermissionAnswer::Refused);
    EXPECT_TRUE(d.HasUserAuthorizedPermission(Permission::FineLocation));  // not set: granted
    EXPECT_FALSE(d.HasUserAuthorizedPermission("ask"));
    d.RequestUserPermission("ask");
    EXPECT_TRUE(d.HasUserAuthorizedPermission("ask"));
    d.RequestUserPermission("no");
    EXPECT_FALSE(d.HasUserAuthorizedPermission("no"));
    EXPECT_TRUE(d.IsPermissionRefused("no"));
    EXPECT_FALSE(d.IsPermissionRefused("ask"));
    EXPECT_FALSE(d.IsPermissionRefused(Permission::Camera));

    // The static facade asks the current device.
    Device::SetCurrent(&d);
    EXPECT_FALSE(Permission::HasUserAuthorizedPermission("no"));
    Device::SetCurrent(nullptr);
    EXPECT_TRUE(Permission::HasUserAuthorizedPermission("no"));
}

// The embedding app's device: a refusal is the app's answer to the open request; asking again
// opens the question anew.
TEST(HostDevice, RefusalIsTheAnswerToTheOpenRequest) {
    HostDevice d;
    EXPECT_FALSE(d.IsPermissionRefused(Permission::Camera));  // never asked
    d.RequestUserPermission(Permission::Camera);
    EXPECT_FALSE(d.IsPermissionRefused(Permission::Camera));  // asked, no answer yet
    d.SetPermissionGranted(Permission::Camera, false);
    EXPECT_TRUE(d.IsPermissionRefused(Permission::Camera));
    d.RequestUserPermission(Permission::Camera);
    EXPECT_FALSE(d.IsPermissionRefused(Permission::Camera));
    d.SetPermissionGranted(Permission::Camera, true);
    EXPECT_FALSE(d.IsPermissionRefused(Permission::Camera));
    EXPECT_TRUE(d.HasUserAuthorizedPermission(Permission::Camera));
}

TEST(SimulatedDevice, CameraGivesATestPicture) {
    SimulatedDevice d;
    Device::SetCurrent(&d);
    const auto& devices = WebCamTexture::devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_FALSE(devices[0].isFrontFacing);
    EXPECT_TRUE(devices[1].isFrontFacing);

    WebCamTexture cam(devices[0].name, 320, 180);
    EXPECT_FALSE(cam.isPlaying());
    cam.Play();
    EXPECT_TRUE(cam.isPlaying());
    EXPECT_EQ(cam.width(), 320);
    EXPECT_EQ(cam.height(), 180);
    ASSERT_EQ(cam.pixels().size(), 320u * 180u * 4u);
    EXPECT_GT(cam.frameVersion(), 0u);
    EXPECT_EQ(cam.videoRotationAngle(), 0.0f);
    EXPECT_FALSE(cam.videoVerticallyMirrored());
    // A gradient under a grid: the corners differ and every pixel is opaque.
    const auto& p = cam.pixels();
    auto at = [&](int x, int y) { return &p[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4]; };
    EXPECT_NE(at(5, 5)[0], at(314, 5)[0]);
    EXPECT_NE(at(5, 5)[1], at(5, 174)[1]);
    for (size_t i = 3; i < p.size(); i += 4) ASSERT_EQ(p[i], 255);
    cam.Pause();
    EXPECT_FALSE(cam.isPlaying());
    cam.Play();
    EXPECT_TRUE(cam.isPlaying());
    cam.Stop();
    EXPECT_FALSE(cam.isPlaying());
    Device::SetCurrent(nullptr);
}

}  // namespace
}  // namespace skymap
