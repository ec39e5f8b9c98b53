// The attitude drive: conversion, calibration yaw, smoothing and the smooth switch-on.
#include <cmath>

#include "ViewFixture.h"
#include "view/SimulatedPhoneKeys.h"

namespace skymap::testing_view {
namespace {

// Fixture for the attitude drive, started in the legacy mode; tests of the new switch-on change
// the mode afterwards, before Enable(). Point() only changes what the simulated phone reports.
// GetTargetAttitude() can be read at once, while the camera root turns only when Frame() runs the
// managers, so RootAngleTo() measures how far the drive still has to go.
class Attitude : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartView();
    }
    void Point(float az, float alt, float roll = 0) { device.SetAttitude(az, alt, roll); }
    // Takes an angle in [0, 360) to (−180, 180], so an Euler pitch of 330 reads as −30. It
    // subtracts a single turn and does not wrap values below −180.
    static float Wrap180(float a) { return a > 180 ? a - 360 : a; }
    float RootAngleTo(const Quaternion& q) const { return Quaternion::Angle(root->localRotation, q); }
};

struct PointCase {
    float az, alt, roll;
};

// The simulated phone reports its pointing in the phone platform's convention; the drive must
// read back the same pointing.
TEST_F(Attitude, AndroidReadingTurnsBackIntoThePointing) {
    const PointCase cases[] = {{0, 0, 0}, {90, 0, 0}, {200, 35, 0}, {315, -20, 10}, {45, 80, -30}};
    CompassManager& cm = CompassManager::singleton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.az);
        Point(c.az, c.alt, c.roll);
        const Quaternion a = cm.GetTargetAttitude();
        const Vector3 f = a * Vector3::forward;
        EXPECT_NEAR(std::asin(f.y) * Mathf::Rad2Deg, c.alt, 1e-2f);
        // Heading comes from the horizontal part of the forward vector, which shrinks to nothing
        // towards the zenith. At altitude 80 it is still about 0.17 long, enough for the
        // tolerance.
        if (std::fabs(c.alt) < 85) {
            // North is +z and east +x. atan2 answers in (−180, 180], so heading 200 comes back as
            // −160; DeltaAngle treats the two as equal.
            const float az = std::atan2(f.x, f.z) * Mathf::Rad2Deg;
            EXPECT_NEAR(Mathf::DeltaAngle(az, c.az), 0.0f, 1e-2f);
        }
        EXPECT_NEAR(Mathf::DeltaAngle(a.eulerAngles().z, c.roll), 0.0f, 1e-2f);
    }
}

TEST_F(Attitude, CalibrationYawSubtractsFromTheHeading) {
    const PointCase cases[] = {{50, 0, 0}, {5, 30, 0}, {180, -40, 15}};
    CompassManager& cm = CompassManager::singleton();
    // A 10° yaw turns heading 50 into 40 and heading 5 into −5, which Euler angles give as 355;
    // hence the comparison by DeltaAngle. Pitch and roll must come through unchanged.
    cm.offsetQ = Quaternion::Euler(0, 10, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.az);
        Point(c.az, c.alt, c.roll);
        const Vector3 e = cm.GetTargetAttitude().eulerAngles();
        EXPECT_NEAR(Mathf::DeltaAngle(e.y, c.az - 10), 0.0f, 1e-2f);
        // A positive Euler pitch looks down, so altitude 30 is expected as −30.
        EXPECT_NEAR(Wrap180(e.x), -c.alt, 1e-2f);
        EXPECT_NEAR(Mathf::DeltaAngle(e.z, c.roll), 0.0f, 1e-2f);
    }
}

TEST_F(Attitude, NewSwitchOnTurnsAt75PerSecondThenSnaps) {
    Global::SetSolarSystemMode(SolarSystemMode::New);
    CompassManager& cm = CompassManager::singleton();
    Point(90, 0);
    root->localRotation = Quaternion::identity;
    // The phone stays still for the whole test, so one reading of the target serves every frame.
    const Quaternion target = cm.GetTargetAttitude();
    cm.Enable();
    ASSERT_TRUE(cm.IsSmoothEnableTransitionActive());
    int frames = 0;
    float previous = RootAngleTo(target);
    // The cap of 100 frames turns a transition that never ends into a failed count instead of a
    // hang.
    while (cm.IsSmoothEnableTransitionActive() && frames < 100) {
        Frame();
        ++frames;
        const float now = RootAngleTo(target);
        // The frame that ends the transition snaps to the target instead of taking a 2.5° step, so
        // its change is not compared with the speed.
        if (cm.IsSmoothEnableTransitionActive()) {
            EXPECT_NEAR(previous - now, 75 * kDt, 1e-2f);
        }
        previous = now;
    }
    EXPECT_EQ(frames, 37);  // 36 steps of 2.5° reach the finish angle; the next frame snaps
    EXPECT_LT(RootAngleTo(target), 1e-2f);
    // The camera manager keeps a pan angle of its own, which must agree with the heading the drive
    // has reached.
    EXPECT_NEAR(MainCameraManager::singleton().panAngle, 90.0f, 1e-2f);
    EXPECT_EQ(cm.m_smoothEnableRotateSpeed, 75.0f);
}

TEST_F(Attitude, OneShotSpeedIsUsedOnce) {
    Global::SetSolarSystemMode(SolarSystemMode::New);
    CompassManager& cm = CompassManager::singleton();
    Point(90, 0);
    const Quaternion target = cm.GetTargetAttitude();
    const float speeds[] = {150, 75};  // the one-shot, then the default again
    // Queued once, before the loop: the first Enable() uses it up and the second falls back to 75.
    // One frame then covers 150/30 = 5° in the first round and 75/30 = 2.5° in the second.
    cm.SetNextSmoothEnableRotateSpeed(150);
    for (float speed : speeds) {
        SCOPED_TRACE(speed);
        root->localRotation = Quaternion::identity;
        cm.Enable();
        EXPECT_EQ(cm.m_smoothEnableRotateSpeed, speed);
        Frame();
        EXPECT_NEAR(90 - RootAngleTo(target), speed * kDt, 1e-2f);
        // Ends the transition midway, so that the next round starts a new one from the identity
        // rotation.
        cm.Disable();
        EXPECT_FALSE(cm.IsSmoothEnableTransitionActive());
    }
    // A speed of zero or less would never close the gap, so the setter raises it to 0.01.
    cm.SetNextSmoothEnableRotateSpeed(-3);
    EXPECT_EQ(cm.m_nextSmoothEnableRotateSpeed.value(), 0.01f);
}

TEST_F(Attitude, LegacyConvergesBySmoothingOnly) {
    CompassManager& cm = CompassManager::singleton();
    Point(90, 0);
    root->localRotation = Quaternion::identity;
    const Quaternion target = cm.GetTargetAttitude();
    cm.Enable();
    EXPECT_FALSE(cm.IsSmoothEnableTransitionActive());
    Frame();
    // One frame closes 2/30 of the gap, leaving 90 × 14/15 = 84°. After 150 more frames about
    // 0.003° is left, well inside the last check.
    EXPECT_NEAR(RootAngleTo(target), 90 * (1 - 2 * kDt), 0.05f);  // slerp by 2 × frame time
    Frames(150);
    EXPECT_LT(RootAngleTo(target), 0.1f);
}

TEST_F(Attitude, AlreadyCloseNeedsNoSwitchOn) {
    Global::SetSolarSystemMode(SolarSystemMode::New);
    CompassManager& cm = CompassManager::singleton();
    // With only 0.3° to go, Enable() starts no transition. The queued speed of 10 must still be
    // dropped, or it would leak into a later, unrelated switch-on.
    Point(0.3f, 0);
    root->localRotation = Quaternion::identity;
    cm.SetNextSmoothEnableRotateSpeed(10);
    cm.Enable();
    EXPECT_FALSE(cm.IsSmoothEnableTransitionActive());
    EXPECT_EQ(cm.m_smoothEnableRotateSpeed, 75.0f);
    EXPECT_FALSE(cm.m_nextSmoothEnableRotateSpeed.has_value());
}

TEST_F(Attitude, NoGyroscopeOrEditor) {
    CompassManager& cm = CompassManager::singleton();
    Point(120, 10);
    const Quaternion q = Quaternion::Euler(0, 30, 0);

    device.SetHasGyro(false);
    root->localRotation = q;
    // Sets the flag directly instead of calling Enable(), so the per-frame update itself is shown
    // to leave the root alone when there is no gyroscope.
    cm.CompassState = true;
    Frames(5);
    EXPECT_EQ(root->localRotation, q);
    EXPECT_FALSE(cm.SupportsGyro());

    // The editor counts as supporting the drive even though the simulated phone still has no
    // gyroscope. The root then leaves its 30° yaw for the identity rotation.
    Application::platform = RuntimePlatform::WindowsEditor;
    EXPECT_TRUE(cm.SupportsGyro());
    Frames(1);
    EXPECT_EQ(root->localRotation, Quaternion::identity);  // held at the editor's north
}

TEST_F(Attitude, DriveOnLeavesOnlyZoomToHands) {
    CompassManager& cm = CompassManager::singleton();
    Point(0, 0);
    root->localRotation = cm.GetTargetAttitude();
    cm.Enable();
    // A 440-pixel drag must not pull the view off the phone's attitude while the drive is on.
    Drag({960, 540}, {1400, 540}, 5);
    Frames(5);
    EXPECT_LT(RootAngleTo(cm.GetTargetAttitude()), 0.5f);
    // Doubling the finger distance halves the field of view, from 60 to 30; the frames after it
    // give the zoom time to settle.
    Pinch({960, 540}, 200, 400, 5);
    Frames(60);
    EXPECT_NEAR(InputManager::singleton().GetView(), 30.0f, 0.1f);
}

// The iOS branch filters gyroscope, accelerometer and magnetometer itself; held still, it must
// settle on the same pointing the simulated phone reports, less the calibration yaw.
TEST_F(Attitude, IosFilterSettlesOnThePointing) {
    const PointCase cases[] = {{0, 0, 0}, {90, 0, 0}, {0, 45, 0}, {200, 20, 0}};
    const float offsets[] = {0, 10};
    Application::platform = RuntimePlatform::IPhonePlayer;
    CompassManager& cm = CompassManager::singleton();
    for (float offset : offsets) {
        cm.offsetQ = Quaternion::Euler(0, offset, 0);
        for (const auto& c : cases) {
            // Packs both values into one label: 10200 means offset 10, heading 200.
            SCOPED_TRACE(c.az + offset * 1000);
            Point(c.az, c.alt, c.roll);
            Quaternion a;
            // 600 steps of 1/30 s give the filter 20 simulated seconds to settle. No Frame() runs
            // here: each step advances the phone's sensors and then reads the target, so the reads
            // themselves carry the filter forward.
            for (int i = 0; i < 600; ++i) {
                device.Update(kDt);
                a = cm.GetTargetAttitude();
            }
            const Vector3 f = a * Vector3::forward;
            EXPECT_NEAR(Mathf::DeltaAngle(std::atan2(f.x, f.z) * Mathf::Rad2Deg, c.az - offset), 0.0f, 1.5f);
            EXPECT_NEAR(std::asin(f.y) * Mathf::Rad2Deg, c.alt, 1.5f);
        }
    }
}

// The expected values follow from the turning rates: 60° per second for heading and roll, 45° for
// altitude. Right goes from 350 through north to 50, down from 80 to 35, and up would reach 125
// but stops at 90.
struct KeyCase {
    const char* name;
    KeyCode key;
    float az, alt, roll;  // after one second held, from az 350, alt 80, roll 0
};

// In the window the keyboard turns the simulated phone and the drive follows it.
TEST_F(Attitude, KeysTurnTheSimulatedPhone) {
    const KeyCase cases[] = {
        {"right", KeyCode::RightArrow, 50, 80, 0}, {"left", KeyCode::A, 290, 80, 0},
        {"up stops at the zenith", KeyCode::UpArrow, 350, 90, 0}, {"down", KeyCode::S, 350, 35, 0},
        {"roll", KeyCode::E, 350, 80, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point(350, 80);
        // One key-down holds the key through the 30 updates, one second in all; Update() returns
        // true while a key turns the phone and false once it is released.
        InputFeed::KeyDown(c.key);
        for (int i = 0; i < 30; ++i) {
            Input::BeginFrame();
            EXPECT_TRUE(SimulatedPhoneKeys::Update(device, kDt));
        }
        InputFeed::KeyUp(c.key);
        Input::BeginFrame();
        EXPECT_FALSE(SimulatedPhoneKeys::Update(device, kDt));
        EXPECT_NEAR(Mathf::DeltaAngle(device.azimuth(), c.az), 0.0f, 1e-2f);
        EXPECT_NEAR(device.altitude(), c.alt, 1e-2f);
        EXPECT_NEAR(device.roll(), c.roll, 1e-2f);
    }
}

}  // namespace
}  // namespace skymap::testing_view
