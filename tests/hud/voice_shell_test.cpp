// Narration (audio tips, the host calls, the panel's states and its close countdown) and the
// display shell (toggles, the side menu, the tap on the sky, the back key, the first-use guide).
#include "HudFixture.h"

#include <filesystem>

#include <unistd.h>

#include "core/DlgLoading.h"
#include "data/DataTables.h"
#include "observe/DlgSimulation.h"
#include "platform/ui/eventsystem.h"
#include "platform/ui/input.h"
#include "sky/MeshGrid.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap::testing_hud {
namespace {

using Calls = std::vector<RecordedCall>;

class Narration : public HudTest {
protected:
    Transform* Panel() const { return Menu().m_ShowAudioText_Transform; }
    bool PlayShown() const { return Shown(Menu().m_ShowAudioText_Audio_Start_Button); }
    bool PauseShown() const { return Shown(Menu().m_ShowAudioText_Audio_Pause_Button); }
};

TEST_F(Narration, PanelStatesAndTheHostCalls) {
    Host("settingTips", "天狼星是夜空中最亮的恒星。");
    // Speaking: the panel replaces the gyroscope state panel, with the pause button.
    EXPECT_TRUE(Shown(Panel()));
    EXPECT_FALSE(Shown(Menu().m_GyroState_Transform));
    EXPECT_TRUE(PauseShown());
    EXPECT_FALSE(PlayShown());
    EXPECT_EQ(Menu().m_ShowAudioText_Audio_Text_Text->text, "天狼星是夜空中最亮的恒星。");
    // Host pause while speaking → Paused; play resumes.
    Host("voicePause");
    EXPECT_TRUE(PlayShown());
    Menu().PlayAudioButton2();
    EXPECT_TRUE(PauseShown());
    // Ended; play starts the same narration again.
    Menu().curAudioTipsPlaying = "天狼星是夜空中最亮的恒星。";
    Host("onAudioEnd");
    EXPECT_TRUE(PlayShown());
    EXPECT_FALSE(Menu().isAudioPlaying);
    Menu().PlayAudioButton2();
    Menu().CloseAudioButton2();
    EXPECT_FALSE(Shown(Panel()));
    EXPECT_TRUE(Shown(Menu().m_GyroState_Transform));
    EXPECT_EQ(host.calls, (Calls{{"pauseVoice", std::nullopt},
                                 {"continueVoice", std::nullopt},
                                 {"playVoice", "天狼星是夜空中最亮的恒星。"},
                                 {"stopVoice", std::nullopt}}));
    // voicePause with no narration on screen does nothing.
    host.calls.clear();
    Host("voicePause");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Narration, PanelClosesFifteenSecondsAfterAPauseUnlessPlayIsPressed) {
    Host("settingTips", "织女星");
    Menu().PauseAudioButton2();
    Frames(30 * 15 - 5);  // frames of 1/30 s
    EXPECT_TRUE(Shown(Panel()));
    Frames(10);
    EXPECT_FALSE(Shown(Panel()));
    EXPECT_TRUE(Shown(Menu().m_GyroState_Transform));
    EXPECT_EQ(Menu().pauseTime, -1.0f);

    Host("settingTips", "织女星");
    Menu().PauseAudioButton2();
    Frames(30 * 10);
    Menu().PlayAudioButton2();  // resumes; the countdown stops
    Frames(30 * 10);
    EXPECT_TRUE(Shown(Panel()));
    EXPECT_EQ(host.names().back(), "continueVoice");
}

TEST_F(Narration, VoiceDurationTakesOnlyNumbers) {
    Host("voiceDuration", "12500");
    EXPECT_EQ(Menu().voiceTime, 12500.0f);
    Host("voiceDuration", "long");
    Host("voiceDuration", "12 s");
    EXPECT_EQ(Menu().voiceTime, 12500.0f);
    EXPECT_FALSE(Menu().ToggleVoice);
    Host("voiceEnable");
    EXPECT_TRUE(Menu().ToggleVoice);
}

TEST_F(Narration, AudioTipsOfferedOnceAndAgainWhenTheCircleComesBack) {
    DlgMenu_landscape& m = Menu();
    // The circle is off without the attitude mode: no offer.
    m.SetAudioTips("参宿四是一颗红超巨星。", "参宿四");
    EXPECT_FALSE(Shown(m.m_AudioTips_Transform));
    m.SetCameraCircleActive(true);
    m.SetAudioTips("参宿四是一颗红超巨星。", "参宿四");
    EXPECT_TRUE(Shown(m.m_AudioTips_Transform));
    EXPECT_EQ(m.m_AudioTips_Text_Text->text, "参宿四");
    // The same text again changes nothing, whatever the name.
    m.SetAudioTips("参宿四是一颗红超巨星。", "别的名字");
    EXPECT_EQ(m.m_AudioTips_Text_Text->text, "参宿四");
    // Tapping the icon plays; tapping again while it plays stops first.
    m.m_AudioTips_Icon_Button->onClick.Invoke();
    m.m_AudioTips_Icon_Button->onClick.Invoke();
    EXPECT_EQ(host.calls, (Calls{{"playVoice", "参宿四是一颗红超巨星。"},
                                 {"stopVoice", std::nullopt},
                                 {"playVoice", "参宿四是一颗红超巨星。"}}));
    // The circle goes and comes back: the same object is offered again.
    m.SetCameraCircleActive(false);
    EXPECT_FALSE(Shown(m.m_AudioTips_Transform));
    m.SetCameraCircleActive(true);
    m.SetAudioTips("参宿四是一颗红超巨星。", "参宿四");
    EXPECT_TRUE(Shown(m.m_AudioTips_Transform));
    // No narration text: no label.
    m.SetAudioTips("", "参宿五");
    EXPECT_FALSE(Shown(m.m_AudioTips_Transform));
}

TEST_F(Narration, ObserveModeOffersTheSearchedObjectsNarration) {
    DlgMenu_landscape& m = Menu();
    ASSERT_TRUE(m.ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(true)));
    Host("serchByName", "土星");
    Frames(2);
    ASSERT_TRUE(Shown(m.m_AudioTips_Transform));
    EXPECT_EQ(m.m_AudioTips_Text_Text->text, "土星");
    EXPECT_FALSE(m.curAudioTipsPlaying.empty());
    host.calls.clear();
    m.m_AudioTips_Icon_Button->onClick.Invoke();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].name, "playVoice");
    EXPECT_EQ(host.calls[0].arg, m.curAudioTipsPlaying);
    // A constellation has no narration here: the offer is cleared.
    Host("serchByName", "猎户座");
    Frames(2);
    EXPECT_FALSE(Shown(m.m_AudioTips_Transform));
    EXPECT_TRUE(m.curAudioTipsPlaying.empty());
    // Back to the sky map: the offer is forgotten.
    Host("serchByName", "土星");
    Frames(2);
    ASSERT_TRUE(m.ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(false)));
    EXPECT_FALSE(Shown(m.m_AudioTips_Transform));
    EXPECT_TRUE(m.curAudioTips.empty());
}

// A target searched during another's start transition is dropped by the session; the narration
// at the end of the transition is the shown target's, and the label keeps its name.
TEST_F(Narration, TheEndOfAnObserveTurnNarratesOnlyTheShownTarget) {
    DlgMenu_landscape& m = Menu();
    ASSERT_TRUE(m.ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(true)));
    Frames(2);
    const auto* jupiter = Game::DataSunSystemManager::Instance().GetDataByName("木星");
    const auto* saturn = Game::DataSunSystemManager::Instance().GetDataByName("土星");
    ASSERT_TRUE(jupiter && saturn);
    ASSERT_NE(jupiter->Tips, saturn->Tips);
    Host("serchByName", "木星");
    Frames(2);
    DlgSimulation& sim = DlgSimulation::singleton();
    ASSERT_TRUE(sim.m_hasObserveTarget);
    sim.m_ObserveButton_Button->onClick.Invoke();
    Frames(5);
    ASSERT_TRUE(sim.m_observeTransitionRunning);
    host.calls.clear();
    Host("serchByName", "土星");
    for (int i = 0; i < 600 && sim.m_observeTransitionRunning; ++i) Frames(1);
    ASSERT_TRUE(sim.m_isObserving);
    ASSERT_EQ(sim.m_observeTargetPlanet, PlanetName::JUPITER);
    std::vector<std::string> spoken;
    for (const RecordedCall& c : host.calls)
        if (c.name == "playVoice") spoken.push_back(c.arg.value_or(""));
    EXPECT_EQ(spoken, std::vector<std::string>{jupiter->Tips});
    EXPECT_EQ(m.m_AudioTips_Text_Text->text, "木星");
}

// ---- shell ----

TEST_F(HudTest, GridTogglesKeepAtMostOneGridOn) {
    DlgMenu_landscape& m = Menu();
    // After set-up: the horizontal grid.
    EXPECT_TRUE(m.m_mesh2State);
    EXPECT_FALSE(m.m_mesh1State);
    m.OnMesh1Click();  // equatorial on, horizontal off
    EXPECT_TRUE(m.m_mesh1State);
    EXPECT_FALSE(m.m_mesh2State);
    EXPECT_TRUE(Shown(m.m_Buttons_Mesh1_Image_Transform));
    EXPECT_FALSE(Shown(m.m_Buttons_Mesh2_Image_Transform));
    EXPECT_TRUE(MeshGrid::singleton().root->activeSelf());
    EXPECT_GT(Quaternion::Angle(MeshGrid::singleton().root->transform()->rotation(), Quaternion::identity), 1.0f);
    m.OnMesh1Click();  // both off
    EXPECT_FALSE(m.m_mesh1State || m.m_mesh2State);
    EXPECT_FALSE(MeshGrid::singleton().root->activeSelf());
    m.OnMesh2Click();
    EXPECT_TRUE(MeshGrid::singleton().root->activeSelf());
    EXPECT_LT(Quaternion::Angle(MeshGrid::singleton().root->transform()->rotation(), Quaternion::identity), 0.01f);
}

TEST_F(HudTest, MenuSlidesOutOnceAndTheSkyTapClosesOneThingAtATime) {
    DlgMenu_landscape& m = Menu();
    EXPECT_EQ(m.m_Buttons_Transform->anchoredPosition.x, DlgMenu_landscape::MenuInX);
    m.ShowMenu();
    Frames(3);
    m.ShowMenu();  // ignored while sliding
    Frames(12);    // 0.5 s in all
    EXPECT_TRUE(m.m_MenuState);
    EXPECT_FALSE(m.m_MenuMove);
    EXPECT_EQ(m.m_Buttons_Transform->anchoredPosition.x, DlgMenu_landscape::MenuOutX);
    EXPECT_FALSE(Shown(m.m_Menu_Button));

    m.OnSerchClick();  // hides the menu, opens the panel
    Frames(12);
    m.ShowMenu();
    Frames(12);
    ASSERT_TRUE(m.m_MenuState);
    ASSERT_TRUE(Shown(m.m_SerchPanel_Transform));

    PointerEventData drag;
    drag.dragging = true;
    m.OnClickEmpty(drag);  // a drag closes nothing
    EXPECT_TRUE(Shown(m.m_SerchPanel_Transform));
    PointerEventData tap;
    m.OnClickEmpty(tap);  // the search panel only
    Frames(12);
    EXPECT_FALSE(Shown(m.m_SerchPanel_Transform));
    EXPECT_TRUE(m.m_MenuState);
    m.SetFovPanel(true);
    m.OnClickEmpty(tap);  // the eyepiece picker only
    EXPECT_FALSE(Shown(m.m_SelectFov_Transform));
    EXPECT_TRUE(m.m_MenuState);
    m.OnClickEmpty(tap);  // then the menu
    Frames(12);
    EXPECT_FALSE(m.m_MenuState);
    EXPECT_EQ(m.m_Buttons_Transform->anchoredPosition.x, DlgMenu_landscape::MenuInX);
    EXPECT_TRUE(Shown(m.m_Menu_Button));
}

TEST_F(HudTest, ConstellationNebulaAndRedToggles) {
    DlgMenu_landscape& m = Menu();
    EXPECT_TRUE(m.m_ConstellationState);
    EXPECT_TRUE(m.m_CLineOjbect->activeSelf());
    m.OnConstellationClick();
    EXPECT_FALSE(m.m_CLineOjbect->activeSelf());
    EXPECT_TRUE(m.m_nebulaParent->activeSelf());
    m.OnNebulaClick();
    EXPECT_FALSE(m.m_nebulaParent->activeSelf());
    EXPECT_FALSE(m.IsNebulaActive);
    m.OnRedClick();
    EXPECT_TRUE(DlgMask::singleton().IsVisible());
    EXPECT_TRUE(Shown(m.m_Buttons_Red_Image_Transform));
    m.OnRedClick();
    EXPECT_FALSE(DlgMask::singleton().IsVisible());
}

TEST_F(HudTest, BackKeyGoesHome) {
    for (auto& f : InputManager::singleton().OnEscape) f();
    EXPECT_EQ(host.names(), std::vector<std::string>{"goHome"});
}

TEST_F(HudTest, FirstStartShowsTheGuideOnce) {
    const auto dir = std::filesystem::temp_directory_path() / ("skymap-hud-guide-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto started = [this, &dir] {
        module.reset();
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T14:00:00Z", &host);
        o.dataDir = dir.string();
        module = std::make_unique<Module>(o);
        for (int i = 0; i < 300 && !Global::LoadReady; ++i) module->Frame();
        Frames(2);
    };
    started();
    EXPECT_TRUE(Shown(Menu().m_Guide1_Transform));
    EXPECT_TRUE(Menu().m_guideState);
    Menu().ShowMenu();  // not while the guide is up
    EXPECT_FALSE(Menu().m_MenuState);
    // Its backdrop is clear (it costs the frame no fill) yet takes a real tap anywhere on the sky.
    const Vector2 sky(float(Screen::width) * 0.2f, float(Screen::height) * 0.5f);
    InputFeed::TouchBegin(0, sky);
    Frames(1);
    InputFeed::TouchEnd(0, sky);
    Frames(2);
    EXPECT_FALSE(Shown(Menu().m_Guide1_Transform));
    EXPECT_TRUE(Shown(Menu().m_Guide2_Transform));
    Menu().SetActiveGuide2(false);
    Menu().SetActiveGuide1(true);
    Menu().m_Guide1_Image_Button->onClick.Invoke();
    EXPECT_TRUE(Shown(Menu().m_Guide2_Transform));
    Menu().m_Guide2_Image_Button->onClick.Invoke();
    EXPECT_FALSE(Shown(Menu().m_Guide2_Transform));
    EXPECT_FALSE(Menu().m_guideState);
    started();
    EXPECT_FALSE(Shown(Menu().m_Guide1_Transform));
    Menu().OnGuideClick();  // the "Guide" button shows it again
    EXPECT_TRUE(Shown(Menu().m_Guide1_Transform));
    module.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skymap::testing_hud
