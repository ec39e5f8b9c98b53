// The display's attitude and calibration controls in the running module: the gyroscope toggle,
// the compass calibration panel and its score, the stored score at start, the camera-permission
// flow and the display's state during a camera calibration.
#include <gtest/gtest.h>

#include <memory>

#include "astro/Cele.h"
#include "core/Global.h"
#include "core/Module.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/services/kvstore.h"
#include "platform/ui/ui.h"
#include "sky/SunSystemManager.h"
#include "view/DlgCalibration.h"
#include "view/InputManager.h"
#include "view/MainCameraManager.h"
#include "module_options.h"

namespace skymap {
namespace {

// Boots the module for each case and works its controls as a user would, by button clicks or their
// handlers, with a simulated device supplying attitude and permission answers. Frames must run
// between an input and its check wherever the effect comes from the per-frame update. Results are
// read from the menu, camera and calibration singletons, from the widgets' active flags and from
// PlayerPrefs. A null widget counts as inactive, and only an object's own flag is read, not its
// parents'.
bool Active(const Transform* t) { return t && t->gameObject()->activeSelf(); }
template <class C>
bool Active(const C* c) {
    return c && c->gameObject()->activeSelf();
}

class Controls : public ::testing::Test {
protected:
    // Local time 11:40 (+08:00) on 15 January 2026: minute 700 of day 15.
    void Boot(bool gyro = true, void (*beforeStart)() = nullptr) {
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T03:40:00Z", &host);
        // The order matters: the device and the stored preferences are set up after the module
        // exists but before its first frame, so that the start-up run by the frames below finds
        // them.
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(gyro);
        PlayerPrefs::SetInt("guideState_v1", 1);  // the first-use guide was seen
        if (beforeStart) beforeStart();
        for (int i = 0; i < 120 && !Global::LoadReady; ++i) module->Frame();
        // A fatal assertion leaves only Boot, not the calling test, which carries on after the
        // recorded failure.
        ASSERT_TRUE(Global::LoadReady);
        module->Frame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    static DlgMenu_landscape& Menu() { return DlgMenu_landscape::singleton(); }

    // Declared before the module so that it is destroyed after it: the module's options are given
    // this object's address.
    RecordingHost host;
    std::unique_ptr<Module> module;
};

TEST_F(Controls, GyroToggleSwitchesTheDriveOrExplainsThatThereIsNoGyroscope) {
    Boot(true);
    ASSERT_TRUE(Menu().IsGyroActive);
    ASSERT_TRUE(DlgCompass::singleton().GetCompassState());
    module->Device().SetAttitude(135, 30, 0);  // south-east, 30° up
    Frames(90);
    EXPECT_TRUE(Active(Menu().m_Calibration_Button));
    Menu().m_Buttons_Gyro_Button->onClick.Invoke();
    EXPECT_FALSE(Menu().IsGyroActive);
    EXPECT_FALSE(DlgCompass::singleton().GetCompassState());
    EXPECT_FALSE(Active(Menu().m_Buttons_Gyro_Image_Transform));
    EXPECT_FALSE(Active(Menu().m_Calibration_Button));
    // The hands take the view over where the phone left it (pitch is positive downwards).
    EXPECT_NEAR(MainCameraManager::singleton().panAngle, 135, 0.5f);
    EXPECT_NEAR(MainCameraManager::singleton().tiltAngle, -30, 0.5f);
    EXPECT_NEAR(InputManager::singleton().RotationY, 135, 0.5f);
    Menu().m_Buttons_Gyro_Button->onClick.Invoke();
    EXPECT_TRUE(DlgCompass::singleton().GetCompassState());
    EXPECT_TRUE(Active(Menu().m_Buttons_Gyro_Image_Transform));
    module.reset();

    Boot(false);
    const bool before = Menu().IsGyroActive;
    Menu().m_Buttons_Gyro_Button->onClick.Invoke();
    EXPECT_TRUE(Active(Menu().m_GyroErrorTips_Transform));
    EXPECT_EQ(Menu().IsGyroActive, before);
    EXPECT_FALSE(DlgCompass::singleton().GetCompassState());
    // Without an attitude drive there is nothing for the star calibration to correct.
    EXPECT_FALSE(Active(Menu().m_Calibration_Button));
}

TEST_F(Controls, CalibrationPanelScoresSteadyTurningAndStoresTheScore) {
    Boot();
    DlgMenu_landscape& menu = Menu();
    // Starts from zero so that the score checked below is earned in this loop.
    menu.m_Accuracy = 0;
    menu.m_GyroState_Button->onClick.Invoke();
    ASSERT_TRUE(Active(menu.m_CalibrationPanel_Transform));
    // Turn the compass 3° a frame: the shown heading trails and each frame scores.
    float heading = 0;
    // By the rule in AccuracyScore::Step, a 1/30 s frame closes 1/6 of the gap, so at 3° a frame
    // the gap settles near 18° (18 / 6 = 3). That stays under the 30° jump limit and scores about
    // 18 × 0.3 = 5.4 a frame.
    for (int i = 0; i < 200; ++i) {
        heading = std::fmod(heading + 3, 360.f);
        module->Device().SetAttitude(heading, 10, 0);  // the compass follows the phone
        module->Frame();
    }
    // 100 is the boundary at which the level changes from 低 to 中.
    EXPECT_GE(menu.m_Accuracy, 100.f);
    EXPECT_EQ(menu.m_CalibrationPanel_Tips3_Text->text, menu.GetAccuracyTips());
    menu.m_CalibrationPanel_Return_Button->onClick.Invoke();
    EXPECT_FALSE(Active(menu.m_CalibrationPanel_Transform));
    // Closing the panel is what writes the score, together with the day and minute its later decay
    // is counted from.
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("m_Accuracy"), menu.m_Accuracy);
    EXPECT_EQ(PlayerPrefs::GetInt("m_AccuracyDay"), 15);
    // Integer division accepts minutes 700 to 709, so the time spent loading and turning does not
    // matter.
    EXPECT_EQ(PlayerPrefs::GetInt("m_AccuracyMinutes") / 10, 70);  // 11:40 and a few seconds
    const std::string line = menu.m_GyroState_Text_Text->text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("传感器精度：<color=", 0), 0u) << line;
}

TEST_F(Controls, StoredScoreLoadsWithItsDecay) {
    struct Case {
        const char* name;
        int day, year;
        float expected;
    };
    // Boot takes a plain function pointer, which only a lambda without captures converts to; the
    // current case reaches it through this static.
    static const Case* current = nullptr;
    // Local time is minute 700 and the score was stored at minute 600, so 300 - 100 = 200. The
    // other two cases change only the day or only the year, and each alone must forget the score.
    const Case cases[] = {{"same day, 100 minutes on", 15, 2026, 200},
                          {"next day", 14, 2026, 0},
                          {"a year before", 15, 2025, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        Boot(true, [] {
            PlayerPrefs::SetFloat("m_Accuracy", 300);
            PlayerPrefs::SetInt("m_AccuracyMinutes", 600);
            PlayerPrefs::SetInt("m_AccuracyDay", current->day);
            PlayerPrefs::SetInt("m_AccuracyYear", current->year);
        });
        EXPECT_FLOAT_EQ(Menu().m_Accuracy, c.expected);
        module.reset();
    }
}

TEST_F(Controls, GyroStatePressDuringTheGuideOrACameraCalibrationOrAfterOne) {
    Boot();
    DlgMenu_landscape& menu = Menu();
    menu.OnGuideClick();
    ASSERT_TRUE(Active(menu.m_Guide1_Transform));
    menu.m_GyroState_Button->onClick.Invoke();
    EXPECT_FALSE(Active(menu.m_CalibrationPanel_Transform));  // nothing while the guide is up
    // The guide has to go first, or it could be what blocks the next press instead of the
    // calibration.
    menu.HideAllGuide();
    menu.SetCameraState(true);
    menu.m_GyroState_Button->onClick.Invoke();
    EXPECT_FALSE(Active(menu.m_CalibrationPanel_Transform));  // nothing while calibrating
    menu.SetCameraState(false);

    DlgCalibration::singleton().SetState(true);  // a confirmed calibration in effect
    EXPECT_TRUE(Active(menu.m_GyroState_Tips_Transform));
    EXPECT_FALSE(Active(menu.m_GyroState_Text_Text));
    // With a calibration in effect the same button cancels it and brings the score line back; the
    // panel would take another press.
    menu.m_GyroState_Button->onClick.Invoke();
    EXPECT_FALSE(DlgCalibration::singleton().State());
    EXPECT_FALSE(Active(menu.m_CalibrationPanel_Transform));
    EXPECT_FALSE(Active(menu.m_GyroState_Tips_Transform));
    EXPECT_TRUE(Active(menu.m_GyroState_Text_Text));
}

TEST_F(Controls, CameraPermissionGrantedOpensTheSearchRefusedEndsWithANotice) {
    Boot();
    module->Device().SetPermissionAnswer(Permission::Camera, PermissionAnswer::Refused);
    Menu().OnCalibrationClick();
    Frames(3);
    EXPECT_FALSE(Menu().cts.has_value());  // the wait is over
    EXPECT_TRUE(Active(Menu().Child("CameraPermissionTips")));
    EXPECT_FALSE(Menu().CalibrationSerch);
    // The notice goes away by itself, with no click.
    Frames(100);
    EXPECT_FALSE(Active(Menu().Child("CameraPermissionTips")));

    // Same module as the refusal: an earlier refusal must leave nothing behind that blocks a new
    // attempt.
    module->Device().SetPermissionAnswer(Permission::Camera, PermissionAnswer::Ask);  // granted on request
    Menu().OnCalibrationClick();
    Frames(2);
    EXPECT_TRUE(Menu().CalibrationSerch);
    EXPECT_TRUE(Active(Menu().m_SerchPanel_Transform));
}

TEST_F(Controls, CameraCalibrationStateHidesTheButtonsAndReturnEndsIt) {
    Boot();
    DlgMenu_landscape& menu = Menu();
    menu.SetCameraState(true);
    EXPECT_TRUE(menu.m_Calibrating);
    for (Button* b : {menu.m_Home_Button, menu.m_Menu_Button, menu.m_EE_Button, menu.m_Calibration_Button, menu.m_Serch_Button})
        EXPECT_FALSE(Active(b));
    EXPECT_TRUE(Active(menu.m_Return_Button));
    // Both states are on now, so the single press of Return has to end the camera view and drop
    // the confirmed calibration.
    DlgCalibration::singleton().SetState(true);
    menu.m_Return_Button->onClick.Invoke();
    EXPECT_FALSE(menu.m_Calibrating);
    EXPECT_FALSE(DlgCalibration::singleton().State());
    EXPECT_FALSE(Active(menu.m_Return_Button));
    for (Button* b : {menu.m_Home_Button, menu.m_Menu_Button, menu.m_Calibration_Button, menu.m_Serch_Button})
        EXPECT_TRUE(Active(b));
}

// Pointed at the Sun, the state panel shows the pulsing Sun warning instead of the two hints;
// pointed away, the hints come back.
TEST_F(Controls, SunWarningWhenThePhonePointsAtTheSun) {
    Boot();
    Transform* sun = SunSystemManager::singleton().Sun;
    ASSERT_NE(sun, nullptr);
    // The observer is at the origin with x east, y up and z north, so atan2(x, z) gives the
    // azimuth from north and asin(y) the altitude; asin needs the unit length.
    const Vector3 d = sun->position().normalized();
    const float az = std::atan2(d.x, d.z) * Mathf::Rad2Deg, alt = std::asin(d.y) * Mathf::Rad2Deg;
    DlgMenu_landscape& menu = Menu();
    // An azimuth offset shrinks with altitude: 30° at altitude 30° is about 26° on the sky, still
    // well outside the 10° within which HintLines warns.
    for (float offset : {0.f, 30.f}) {
        SCOPED_TRACE(offset);
        module->Device().SetAttitude(az + offset, alt, 0);
        Frames(90);
        EXPECT_EQ(Active(menu.m_GyroState_TipsText2_Transform), offset == 0);
        EXPECT_EQ(Active(menu.m_GyroState_TipsText_Transform), offset != 0);
        EXPECT_EQ(Active(menu.m_GyroState_TipsText3_Transform), offset != 0);
    }
}

// The typed position: a latitude or longitude that is not a number or out of range is refused,
// the field marked and the sky left where it is; a good one moves the sky, and the running info
// line never writes its display text into the fields.
TEST_F(Controls, TypedPositionIsCheckedBeforeItMovesTheSky) {
    Boot();
    DlgMenu_landscape& menu = Menu();
    InputField* lat = menu.m_Buttons_Position_PosPanel_InputLat_InputField;
    InputField* lon = menu.m_Buttons_Position_PosPanel_InputLon_InputField;
    InputField* height = menu.m_Buttons_Position_PosPanel_InputHeight_InputField;
    ASSERT_TRUE(lat && lon && height);
    menu.m_Buttons_Position_Button->onClick.Invoke();
    EXPECT_TRUE(Active(menu.m_Buttons_Position_PosPanel_Transform));
    // Opening the panel fills the fields from the current position.
    EXPECT_EQ(lat->text(), "39.9");
    EXPECT_EQ(lon->text(), "116.3");
    EXPECT_EQ(height->text(), "0");

    struct Bad {
        const char *lat, *lon, *height;
    };
    // Each row spoils one field and keeps the others valid. "nan" can parse as a number and fails
    // every comparison, so a test for too small or too large alone would let it through. In the
    // last row the position is good, yet a bad height must stop all of it.
    for (const Bad& b : {Bad{"abc", "116.3", "0"}, Bad{"200", "116.3", "0"}, Bad{"-90.5", "116.3", "0"},
                         Bad{"39.9", "181", "0"}, Bad{"", "116.3", "0"}, Bad{"nan", "116.3", "0"},
                         Bad{"39.9", "116.3", "high"}}) {
        SCOPED_TRACE(std::string(b.lat) + " " + b.lon + " " + b.height);
        lat->SetText(b.lat);
        lon->SetText(b.lon);
        height->SetText(b.height);
        EXPECT_FALSE(menu.OnPosPanelClick());
        EXPECT_TRUE(Active(menu.m_Buttons_Position_PosPanel_Transform));
        // Neither the frame nor the menu's own copy may move, even when only one field was bad.
        EXPECT_FLOAT_EQ(_Cele::m_latitude, 39.9f);
        EXPECT_FLOAT_EQ(_Cele::m_longitude, 116.3f);
        EXPECT_FLOAT_EQ(menu.m_latitude, 39.9f);
    }
    lat->SetText("48.86");
    lon->SetText("2.35");
    height->SetText("35");
    menu.m_Buttons_Position_PosPanel_Button_Button->onClick.Invoke();
    EXPECT_FALSE(Active(menu.m_Buttons_Position_PosPanel_Transform));
    EXPECT_FLOAT_EQ(_Cele::m_latitude, 48.86f);
    EXPECT_FLOAT_EQ(_Cele::m_longitude, 2.35f);
    EXPECT_FLOAT_EQ(menu.m_height, 35.f);
    menu.StartShowInfo_Upper();
    Frames(3);
    EXPECT_TRUE(Active(menu.m_Info_Transform));
    const std::string line = menu.m_Info_Text_Text->text;
    // Longitude comes first: 0.35 × 60 = 21′. As a float 2.35 lies just below that value, so
    // cutting off the minutes would give 20′; rounding has to carry over. For the latitude 0.86 ×
    // 60 = 51.6, which is 51′ and 0.6 × 60 = 36″.
    EXPECT_NE(line.find("    E：2°21′0″    N：48°51′36″    ALT：35m"), std::string::npos) << line;
    EXPECT_EQ(lat->text(), "48.86");  // still the typed number, so a second confirm reads it again
    EXPECT_TRUE(menu.OnPosPanelClick());
    EXPECT_FLOAT_EQ(_Cele::m_latitude, 48.86f);
}

}  // namespace
}  // namespace skymap
