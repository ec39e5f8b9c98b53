// The background and calibration dialogs with their real layouts and the event system.
#include "ViewFixture.h"
#include "platform/ui/eventsystem.h"
#include "platform/services/kvstore.h"
#include "platform/ui/resources.h"
#include "platform/core/task.h"
#include "platform/ui/ui.h"
#include "view/DlgCalibration.h"

namespace skymap::testing_view {
namespace {

// Drives the singleton dialogs through touches and button clicks in a scene with a canvas and an
// event system, then checks what is shown, stored and calibrated. A test opens a dialog, feeds
// input and calls UiFrame to let events and waiting tasks run. The dialogs and the preference
// store pointer are shared beyond one test, so TearDown resets the scheduler and the dialogs
// before the base fixture goes, and detaches the store because it is a member that dies with the
// fixture.
class Dialogs : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Resources::UnloadAll();
        Resources::SetRoots("", SKYMAP_TEST_ASSETS);
        PlayerPrefs::SetStore(&store);
        SceneObject* canvasObject = Scene::Current().CreateObject("Canvas_Cam", nullptr, true);
        canvasObject->AddComponent<Canvas>();
        events = Scene::Current().CreateObject("EventSystem")->AddComponent<EventSystem>();
        Canvas::ForceUpdateCanvases();
        StartView();
    }
    void TearDown() override {
        TaskScheduler::Get().Reset();
        ResetAllDialogs();
        ViewTest::TearDown();
        Resources::UnloadAll();
        PlayerPrefs::SetStore(nullptr);
    }
    // Steps the UI by hand, and the order matters: input enters the new frame first, the event
    // system then turns it into pointer events, and tasks waiting for the next frame run last.
    void UiFrame() {
        ++Time::frameCount;
        Input::BeginFrame();
        events->Process();
        TaskScheduler::Get().RunNextFramePass();
    }
    static bool Shown(Transform* t) { return t && t->gameObject()->activeInHierarchy(); }

    MemoryKeyValueStore store;
    EventSystem* events = nullptr;
};

TEST_F(Dialogs, BackgroundKnowsWhenThePointerIsOverTheSky) {
    DlgBG& bg = DlgBG::singleton();
    bg.PointerState = false;
    int taps = 0, earlyTaps = 0;
    bg.AddClickEventListener([&](PointerEventData&) { ++earlyTaps; });  // before the layout
    bg.SetVisible(true);
    ASSERT_NE(bg.m_BG_Transform, nullptr);
    EXPECT_FALSE(Shown(bg.m_Start_Transform));
    auto* cam = dynamic_cast<RectTransform*>(bg.m_CamImage_Transform);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->sizeDelta, Vector2(1080, 1920));

    bg.AddClickEventListener([&](PointerEventData&) { ++taps; });
    InputFeed::TouchBegin(0, {700, 300});
    UiFrame();
    EXPECT_TRUE(bg.PointerState);
    InputFeed::TouchEnd(0, {700, 300});
    UiFrame();
    EXPECT_FALSE(bg.PointerState);
    // One tap must raise both counters to exactly 1: the listener added before the layout existed
    // is neither lost nor called twice.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(earlyTaps, 1);

    bg.HideBlackBg();
    EXPECT_TRUE(Global::LoadReady);
}

TEST_F(Dialogs, CalibrationGuideOnFirstUseOnly) {
    struct {
        int stored;
        bool guide;
    } const cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Gives each row a fresh fixture. GoogleTest still runs its own SetUp before the body and
        // TearDown after it, so both must tolerate being repeated.
        SetUp();
        PlayerPrefs::SetInt("guideState_v5", c.stored);
        Transform* target = Scene::Current().CreateObject("Target")->transform();
        DlgCalibration& dlg = DlgCalibration::singleton();
        dlg.StartCalibration(target);
        ASSERT_NE(dlg.m_Guide5_Transform, nullptr);
        EXPECT_EQ(Shown(dlg.m_Guide5_Transform), c.guide);
        EXPECT_EQ(PlayerPrefs::GetInt("guideState_v5", 0), 1);
        EXPECT_TRUE(Shown(dlg.m_WebCamTex_Transform));
        ASSERT_NE(dlg.m_WebCamTex_RawImage, nullptr);
        EXPECT_NE(dlg.m_WebCamTex_RawImage->texture, nullptr);  // the camera picture
        EXPECT_EQ(dlg.GetValue(), "mirrord:False,angle:0");
        TearDown();
    }
}

TEST_F(Dialogs, ConfirmButtonCalibratesAndCloses) {
    Transform* target = Scene::Current().CreateObject("Target")->transform();
    target->SetPosition(Quaternion::Euler(-10, 30, 0) * Vector3(0, 0, 777));
    device.SetAttitude(42, 10, 0);
    DlgCalibration& dlg = DlgCalibration::singleton();
    dlg.StartCalibration(target);
    Button* confirm = dlg.m_CalibrationConfirm_Transform->gameObject()->GetComponent<Button>();
    ASSERT_NE(confirm, nullptr);
    confirm->onClick.Invoke();
    // The target stands at azimuth 30 and altitude 10, the device reports azimuth 42 at the same
    // altitude, so the yaw offset is 42 − 30 = 12.
    EXPECT_NEAR(CompassManager::singleton().offsetQ.eulerAngles().y, 12.0f, 1e-2f);
    // Closing is not expected at once; up to 40 UI frames are allowed before the dialog must be
    // hidden.
    for (int i = 0; i < 40; ++i) UiFrame();
    EXPECT_FALSE(dlg.IsVisible());
    EXPECT_FALSE(Shown(dlg.m_WebCamTex_Transform));
    EXPECT_EQ(dlg.GetValue(), "null");
    EXPECT_TRUE(dlg.State());
}

}  // namespace
}  // namespace skymap::testing_view
