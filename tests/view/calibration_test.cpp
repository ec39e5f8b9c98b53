// Calibration by a known object: the yaw offset, the confirm flow and its fade.
#include <cmath>

#include "ViewFixture.h"
#include "platform/services/kvstore.h"
#include "platform/core/task.h"
#include "view/DlgCalibration.h"

namespace skymap::testing_view {
namespace {

// Position of an object in the sky, with x east, y up and z north: altitude 0, azimuth 90 lies on
// +x. The length of 777 is arbitrary, since the checks depend on direction alone.
Vector3 AltAz(float alt, float az) {
    const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
    return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z)) * 777.0f;
}

// Fixture for the calibration dialog. Preferences go to a store in memory that is new for each
// test, so the first-use flag starts unset. On the way down the scheduler is reset first, so no
// pending fade outlives the singletons it works on, and the store is detached before it is
// destroyed with the fixture.
class Calibration : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        PlayerPrefs::SetStore(&store);
        StartView();
        target = Scene::Current().CreateObject("Target")->transform();
    }
    void TearDown() override {
        TaskScheduler::Get().Reset();
        ViewTest::TearDown();
        PlayerPrefs::SetStore(nullptr);
    }
    void TaskFrame() {
        Frame();
        TaskScheduler::Get().RunNextFramePass();
    }
    MemoryKeyValueStore store;
    Transform* target = nullptr;
};

// The yaw is the device's heading less the object's: 62 − 50 = 12, and 350 − 20 = 330, which is
// −30. The altitudes differ in one case to show that they play no part.
struct OffsetCase {
    const char* name;
    float deviceAz, deviceAlt, objectAz, objectAlt;
    float yaw;  // expected offset yaw, degrees in (−180, 180]
};

TEST_F(Calibration, OffsetIsTheYawBetweenDeviceAndObject) {
    const OffsetCase cases[] = {
        {"compass 12° east", 62, 30, 50, 30, 12},
        {"compass west, other altitudes", 350, 10, 20, 45, -30},
        {"opposite", 180, 0, 0, 0, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetAttitude(c.deviceAz, c.deviceAlt, 0);
        Quaternion offset;
        // Works from the raw device attitude, without the calibration already in force. The result
        // says whether a yaw could be found, and the offset is passed back through the last
        // argument.
        ASSERT_TRUE(DlgCalibration::YawOffsetFromAim(CompassManager::singleton().GetAttitudeAndroid(),
                                                     AltAz(c.objectAlt, c.objectAz), offset));
        const Vector3 e = offset.eulerAngles();
        EXPECT_NEAR(Mathf::DeltaAngle(e.y, c.yaw), 0.0f, 1e-2f);
        EXPECT_NEAR(Mathf::DeltaAngle(e.x, 0), 0.0f, 1e-2f);  // a turn about the vertical only
        EXPECT_NEAR(Mathf::DeltaAngle(e.z, 0), 0.0f, 1e-2f);
    }
}

// Straight up there is no horizontal direction to compare: the old offset must stay, not
// turn into NaN.
TEST_F(Calibration, NearTheZenithTheOffsetIsKept) {
    struct {
        const char* name;
        float deviceAlt, objectAlt;
    } const cases[] = {{"device at the zenith", 90, 30}, {"object at the zenith", 30, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A yaw of 7° left by an earlier calibration makes a kept offset distinguishable from one
        // that was reset to zero.
        CompassManager::singleton().offsetQ = Quaternion::Euler(0, 7, 0);
        device.SetAttitude(40, c.deviceAlt, 0);
        target->SetPosition(AltAz(c.objectAlt, 100));
        DlgCalibration& dlg = DlgCalibration::singleton();
        dlg.StartCalibration(target);
        // The part of the confirmation that sets the offset and the state runs before its first
        // wait, so both can be checked without a frame. The fade is left to the scheduler.
        dlg.OnCalibrationConfirm().Forget();
        const Quaternion q = CompassManager::singleton().offsetQ;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        EXPECT_NEAR(q.eulerAngles().y, 7.0f, 1e-3f);
        // The flow still counts as calibrated, although no new yaw was taken.
        EXPECT_TRUE(dlg.State());
    }
}

TEST_F(Calibration, ConfirmingPutsTheObjectAtTheViewCentre) {
    // The compass reads 15° too far east: the phone, held at the object, reports az 85.
    target->SetPosition(AltAz(25, 70));
    device.SetAttitude(85, 25, 0);
    DlgCalibration& dlg = DlgCalibration::singleton();
    dlg.StartCalibration(target);
    EXPECT_TRUE(dlg.allowCalibration);
    EXPECT_EQ(dlg.CameraAlpha(), 1.0f);
    // Stores 85 − 70 = 15° as the yaw offset. Confirming closes the step at once, without waiting
    // for the fade.
    dlg.OnCalibrationConfirm().Forget();
    EXPECT_FALSE(dlg.allowCalibration);
    EXPECT_TRUE(dlg.State());

    CompassManager::singleton().Enable();  // the drive follows the device
    // The legacy drive closes 1/15 of the gap per frame, so 200 frames leave next to nothing even
    // of a half turn. The root ends at heading 85 − 15 = 70, where the object is.
    Frames(200);
    const Vector3 forward = root->forward();
    EXPECT_LT(Vector3::Angle(forward, target->position()), 0.1f);
}

TEST_F(Calibration, FadeTakesOneSecondAtAnyFrameRate) {
    const float rates[] = {30, 60, 7};
    for (float fps : rates) {
        SCOPED_TRACE(fps);
        // The fade counts down by the frame time, so this is what sets the frame rate under test.
        // SetUp() puts the usual value back for the next test.
        Time::deltaTime = 1.0f / fps;
        DlgCalibration& dlg = DlgCalibration::singleton();
        // Static, so that the link's lambda can reach it without a capture.
        static bool calibrating = false;
        GetViewLinks().SetCameraState = [](bool on) { calibrating = on; };
        dlg.StartCalibration(target);
        EXPECT_TRUE(calibrating);
        dlg.OnCalibrationConfirm().Forget();
        int frames = 0;
        // Runs only the scheduler, since the fade needs no view update. The camera state going off
        // marks its end, and the cap keeps a stuck fade from hanging the test.
        while (calibrating && frames < 1000) {
            ++Time::frameCount;
            TaskScheduler::Get().RunNextFramePass();
            ++frames;
        }
        EXPECT_NEAR(frames, fps, 1.0f);  // float steps may need one more
        EXPECT_LE(dlg.CameraAlpha(), 0.0f);
        // The alpha is not clamped at zero: the last step may overshoot by up to one frame's
        // share, 1/7 at 7 frames per second.
        EXPECT_GT(dlg.CameraAlpha(), -1.0f / fps - 1e-4f);
        EXPECT_FALSE(dlg.IsVisible());
    }
}

TEST_F(Calibration, ResettingTheStateClearsTheOffset) {
    static int refreshes = 0;
    GetViewLinks().SetAccuracyTips2 = [] { ++refreshes; };
    DlgCalibration& dlg = DlgCalibration::singleton();
    CompassManager::singleton().offsetQ = Quaternion::Euler(0, 20, 0);
    // Turning the state on leaves the offset alone; only turning it off clears it. Both calls
    // refresh the accuracy tips, hence the count of 2.
    dlg.SetState(true);
    EXPECT_NEAR(CompassManager::singleton().offsetQ.eulerAngles().y, 20.0f, 1e-3f);
    dlg.SetState(false);
    EXPECT_EQ(CompassManager::singleton().offsetQ, Quaternion::identity);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(Calibration, FirstUseGuideIsRememberedOnce) {
    DlgCalibration& dlg = DlgCalibration::singleton();
    EXPECT_EQ(PlayerPrefs::GetInt("guideState_v5", 0), 0);
    // The flag is written when calibration starts, so leaving without confirming still counts as
    // having seen the guide.
    dlg.StartCalibration(target);
    EXPECT_EQ(PlayerPrefs::GetInt("guideState_v5", 0), 1);
}

}  // namespace
}  // namespace skymap::testing_view
