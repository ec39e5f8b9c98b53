// The guidance dialog's switch of the attitude drive, and the legacy lock it holds.
#include "ViewFixture.h"
#include "hud/DlgCompass.h"

namespace skymap::testing_view {
namespace {

// Fixture with the real dialog behind the view. The base SetUp() empties the links, so the
// module's own are put back before StartView(); only ResetSelection is then replaced, by a
// counter. Dialogs are reset before the base clears the scene.
class CompassSwitch : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        GetViewLinks() = ModuleLinks();
        GetViewLinks().ResetSelection = [] { ++resets; };
        resets = 0;
        StartView();
    }
    void TearDown() override {
        ResetAllDialogs();
        ViewTest::TearDown();
    }
    static inline int resets = 0;
};

TEST_F(CompassSwitch, SwitchesTheDriveOnAndOff) {
    Global::SetSolarSystemMode(SolarSystemMode::New);
    device.SetAttitude(90, 0, 0);
    DlgCompass& dlg = DlgCompass::singleton();
    CompassManager& cm = CompassManager::singleton();
    cm.SetNextSmoothEnableRotateSpeed(20);
    dlg.SetCompassActive(true);
    EXPECT_TRUE(dlg.GetCompassState());
    EXPECT_TRUE(cm.CompassState);
    EXPECT_TRUE(cm.IsSmoothEnableTransitionActive());
    EXPECT_EQ(cm.m_smoothEnableRotateSpeed, 20.0f);
    EXPECT_EQ(resets, 0);

    // Gives switching off something to clean up: a search target and a speed queued but not yet
    // used. Both must go, the speed returns to 75, and the selection is reset once, which
    // switching on did not do.
    dlg.m_SerchState = true;
    cm.SetNextSmoothEnableRotateSpeed(30);
    dlg.SetCompassActive(false);
    EXPECT_FALSE(dlg.GetCompassState());
    EXPECT_FALSE(cm.CompassState);
    EXPECT_FALSE(cm.IsSmoothEnableTransitionActive());
    EXPECT_EQ(cm.m_smoothEnableRotateSpeed, 75.0f);
    EXPECT_FALSE(cm.m_nextSmoothEnableRotateSpeed.has_value());
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(dlg.m_SerchState);  // the target is cleared
}

TEST_F(CompassSwitch, RefusesWithoutAGyroscope) {
    device.SetHasGyro(false);
    // The request is dropped whole: neither the dialog nor the manager may end up believing the
    // drive is on.
    DlgCompass::singleton().SetCompassActive(true);
    EXPECT_FALSE(DlgCompass::singleton().GetCompassState());
    EXPECT_FALSE(CompassManager::singleton().CompassState);
}

// With the drive on in the legacy generation the lock value is the field of view.
TEST_F(CompassSwitch, LegacyPinchCannotLeaveTheLock) {
    InputManager& im = InputManager::singleton();
    im.SetFovLock(8);
    DlgCompass::singleton().SetCompassActive(true);
    // Fingers four times as far apart would take the field of view from 8 to 2, but the lock holds
    // it at 8. After switching off, the same pinch does reach 8/4 = 2.
    Pinch({960, 540}, 200, 800, 6);
    Frames(5);
    EXPECT_NEAR(im.GetView(), 8.0f, 1e-4f);
    DlgCompass::singleton().SetCompassActive(false);
    Pinch({960, 540}, 200, 800, 6);
    Frames(60);
    EXPECT_NEAR(im.GetView(), 2.0f, 0.01f);
}

}  // namespace
}  // namespace skymap::testing_view
