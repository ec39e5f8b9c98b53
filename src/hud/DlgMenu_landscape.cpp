#include "hud/DlgMenu_landscape.h"

#include <cstdio>

#include "astro/Cele.h"
#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "hud/InitScrollRect.h"
#include "labels/LabelsLinks.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/services/host.h"
#include "platform/services/kvstore.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_scroll.h"
#include "view/CompassManager.h"
#include "view/DlgBG.h"
#include "view/InputManager.h"
#include "hud/HudShow.h"

namespace skymap {

// The slot's text argument is ignored; arriving at all is the request.
SKYMAP_SLOT(TextSlot::ShowFPS, [](const std::string&) { DlgMenu_landscape::singleton().ShowFPS(); });

namespace {

// What the in-view tracker and the labels ask of the display.
[[maybe_unused]] const bool kLabelsLinked = [] {
    // The constant exists only so that its initialiser runs once during static initialisation. No
    // dialog is touched at that point: each callback looks the singleton up when it is called, and
    // the Exists test gives false, null or no action while there is none.
    LabelsLinks& links = GetLabelsLinks();
    links.ToggleVoice = [] { return DlgMenu_landscape::Exists() && DlgMenu_landscape::singleton().ToggleVoice; };
    links.IsFovCircleActive = [] {
        return DlgMenu_landscape::Exists() && DlgMenu_landscape::singleton().IsFovCircleActive();
    };
    links.SetAudioTips = [](const std::string& tips, const std::string& name) {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().SetAudioTips(tips, name);
    };
    links.UIVoice = []() -> RectTransform* {
        return DlgMenu_landscape::Exists() ? DlgMenu_landscape::singleton().m_AudioTips_Transform : nullptr;
    };
    // Filled only when still empty, so a handler installed earlier is kept.
    if (!links.CloseAim)
        links.CloseAim = [] {
            if (DlgCompass::Exists()) DlgCompass::singleton().CloseAim();
        };
    return true;
}();

// What the observe simulation asks of the display.
[[maybe_unused]] const bool kObserveLinked = [] {
    // Same scheme as the label links: the initialiser stores callbacks, and the dialog is looked
    // up at the time of the call.
    ObserveLinks& links = GetObserveLinks();
    links.RestoreDefaultObserveFov = [] {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().RestoreDefaultObserveFov();
    };
    links.TryPlayCurrentObserveModeAudioTips = [] {
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().TryPlayCurrentObserveModeAudioTips();
    };
    links.OnSerchClickFromSimulation = [] { DlgMenu_landscape::singleton().OnSerchClickFromSimulation(); };
    return true;
}();

// Passes a null transform through as a null component, so a failed lookup can be handed straight
// in and tested once at the end.
template <class C>
C* Comp(Transform* t) {
    return t ? t->gameObject()->GetComponent<C>() : nullptr;
}

}  // namespace

void DlgMenu_landscape::Init() {
    auto button = [this](const char* path) { return ChildComponent<Button>(path); };
    auto text = [this](const char* path) { return ChildComponent<Text>(path); };
    // The cast gives null when the node is absent or is not a RectTransform, so users of these
    // fields have to allow for null.
    auto rect = [this](const char* path) { return dynamic_cast<RectTransform*>(Child(path)); };

    m_Home_Button = button("Home");
    m_EE_Button = button("EE");
    m_XJ_Button = button("XJ");
    m_Mirror_Button = button("Mirror");
    m_Menu_Button = button("Menu");
    m_Guide_Button = button("Guide");
    m_Serch_Button = button("Serch");
    m_Calibration_Button = button("Calibration");
    m_Return_Button = button("Return");
    m_FPS_Transform = Child("FPS");
    m_Fov_Text = text("Fov");
    m_Test_Transform = Child("Test");
    m_GyroErrorTips_Transform = Child("GyroErrorTips");
    m_GyroErrorTips2_Transform = Child("GyroErrorTips2");

    m_Buttons_Transform = rect("Buttons");
    m_Buttons_BG_Transform = Child("Buttons/BG");
    m_Buttons_Fov_Button = button("Buttons/Fov");
    m_Buttons_Fov_Image_Transform = Child("Buttons/Fov/Image");
    m_Buttons_Red_Button = button("Buttons/Red");
    m_Buttons_Red_Image_Transform = Child("Buttons/Red/Image");
    m_Buttons_Mesh1_Button = button("Buttons/Mesh1");
    m_Buttons_Mesh1_Image_Transform = Child("Buttons/Mesh1/Image");
    m_Buttons_Mesh2_Button = button("Buttons/Mesh2");
    m_Buttons_Mesh2_Image_Transform = Child("Buttons/Mesh2/Image");
    m_Buttons_Nebula_Button = button("Buttons/Nebula");
    m_Buttons_Nebula_Image_Transform = Child("Buttons/Nebula/Image");
    m_Buttons_Constellation_Button = button("Buttons/Constellation");
    m_Buttons_Constellation_Image_Transform = Child("Buttons/Constellation/Image");

    m_Guide1_Transform = Child("Guide1");
    m_Guide2_Transform = Child("Guide2");
    m_Guide3_Transform = Child("Guide3");
    m_Guide4_Transform = Child("Guide4");
    m_Guide1_Image_Button = button("Guide1/Image");
    m_Guide2_Image_Button = button("Guide2/Image");
    m_Guide4_Image_Button = button("Guide4/Image");

    m_SerchPanel_Transform = Child("SerchPanel");
    m_SerchPanel_BG_Transform = Child("SerchPanel/BG");
    m_SerchPanel_Root_Transform = rect("SerchPanel/Root");
    m_SerchPanel_Root_InputField_InputField = ChildComponent<InputField>("SerchPanel/Root/InputField");
    m_SerchPanel_Root_VerticalScroll_Transform = rect("SerchPanel/Root/VerticalScroll");
    m_SerchPanel_Root_VerticalScroll_Content_Transform = Child("SerchPanel/Root/VerticalScroll/Content");
    m_SerchPanel_Calibration_Transform = Child("SerchPanel/Calibration");

    m_SelectFov_Transform = Child("SelectFov");
    m_SelectFov_Confirm_Button = button("SelectFov/Confirm");
    m_SelectFov_VerticalScroll_Transform = Child("SelectFov/VerticalScroll");
    m_SelectFov_VerticalScroll_Content_Transform = rect("SelectFov/VerticalScroll/Content");

    m_AudioTips_Transform = rect("AudioTips");
    m_AudioTips_Text_Text = text("AudioTips/Text");
    m_AudioTips_Icon_Button = button("AudioTips/Icon");
    m_ShowAudioText_Transform = Child("ShowAudioText");
    // The same node as the line above, kept a second time with its rectangle type.
    m_ShowAudioText_RectTransform = rect("ShowAudioText");
    m_ShowAudioText_Audio_Start_Button = button("ShowAudioText/Audio/Start");
    m_ShowAudioText_Audio_Pause_Button = button("ShowAudioText/Audio/Pause");
    m_ShowAudioText_Audio_CloseButton_Button = button("ShowAudioText/Audio/CloseButton");
    m_ShowAudioText_Audio_Text_Text = text("ShowAudioText/Audio/Text");

    m_GyroState_Transform = Child("GyroState");
    // The panel's root node is itself the button, so this and the transform above refer to one
    // object.
    m_GyroState_Button = button("GyroState");
    m_GyroState_Text_Text = text("GyroState/Text");
    m_GyroState_Image_Transform = Child("GyroState/Image");
    m_GyroState_Tips_Transform = Child("GyroState/Tips");
    m_GyroState_TipsText_Transform = Child("GyroState/TipsText");
    m_GyroState_TipsText2_Transform = Child("GyroState/TipsText2");
    m_GyroState_TipsText3_Transform = Child("GyroState/TipsText3");

    // Attitude and calibration controls (the location panel binds its own in InitLocationControls).
    m_Buttons_Gyro_Button = button("Buttons/Gyro");
    m_Buttons_Gyro_Image_Transform = Child("Buttons/Gyro/Image");
    m_CalibrationPanel_Transform = Child("CalibrationPanel");
    m_CalibrationPanel_Cirque_Transform = Child("CalibrationPanel/Cirque");
    m_CalibrationPanel_TipsAngle_Text = text("CalibrationPanel/TipsAngle");
    m_CalibrationPanel_Tips3_Text = text("CalibrationPanel/Tips3");
    m_CalibrationPanel_Return_Button = button("CalibrationPanel/Return");
}

namespace {

using hud::Show;
// A button that was not found is skipped, so one absent child does not stop the rest of the
// wiring. Each call adds a listener and replaces none; wiring the same button twice would run its
// action twice per tap.
void OnClick(Button* b, std::function<void()> f) {
    if (b) b->onClick.AddListener(std::move(f));
}

}  // namespace

void DlgMenu_landscape::Init2() {
    CustomDebug::Log("DlgMenu_landscape Init2");
    DlgBG::singleton().AddClickEventListener([this](PointerEventData& e) { OnClickEmpty(e); });

    OnClick(m_Home_Button, [this] { OnHomeClick(); });
    OnClick(m_Guide_Button, [this] { OnGuideClick(); });
    OnClick(m_EE_Button, [this] { OnClickEE(); });
    OnClick(m_XJ_Button, [this] { OnClickXJ(); });
    OnClick(m_Mirror_Button, [this] { OnClickFS(); });
    OnClick(m_Menu_Button, [this] { ShowMenu(); });
    OnClick(m_SelectFov_Confirm_Button, [this] { OnSelectFovConfirmClick(); });
    OnClick(m_ShowAudioText_Audio_Start_Button, [this] { PlayAudioButton2(); });
    OnClick(m_ShowAudioText_Audio_Pause_Button, [this] { PauseAudioButton2(); });
    OnClick(m_ShowAudioText_Audio_CloseButton_Button, [this] { CloseAudioButton2(); });
    OnClick(m_Serch_Button, [this] { OnSerchClick(); });
    OnClick(m_Buttons_Constellation_Button, [this] { OnConstellationClick(); });
    OnClick(m_Buttons_Mesh1_Button, [this] { OnMesh1Click(); });
    OnClick(m_Buttons_Mesh2_Button, [this] { OnMesh2Click(); });
    OnClick(m_Buttons_Red_Button, [this] { OnRedClick(); });
    OnClick(m_Buttons_Nebula_Button, [this] { OnNebulaClick(); });
    OnClick(m_Buttons_Fov_Button, [this] { OnFovClick(); });
    OnClick(m_Guide1_Image_Button, [this] {
        HideAllGuide();
        SetActiveGuide2(true);
    });
    OnClick(m_Guide2_Image_Button, [this] { OnClickGuide2(); });
    OnClick(m_Guide4_Image_Button, [this] { HideAllGuide(); });
    if (InputField* input = m_SerchPanel_Root_InputField_InputField)
        input->onValueChanged.AddListener([this](const std::string& s) { OnSerchInput(s); });

    Scene& scene = Scene::Current();
    m_CLineOjbect = scene.Find("Stars/ConstellationParent");
    m_nebulaParent = scene.Find("Stars/Nebula");
    if (Transform* list = m_SerchPanel_Root_VerticalScroll_Transform) {
        loop = Comp<RecycledList>(list);
        if (loop && !list->gameObject()->GetComponent<InitScrollRect_Serch_Landscape>()) {
            auto* cells = list->gameObject()->AddComponent<InitScrollRect_Serch_Landscape>();
            if (Transform* item = list->Find("Item")) cells->item = item->gameObject();
            cells->Init();
        }
    }

    if (InputManager::Exists()) InputManager::singleton().OnEscape.push_back([this] { OnEscape(); });

    if (PlayerPrefs::GetInt("guideState_v1", 0) == 0) {
        OnGuideClick();
        PlayerPrefs::SetInt("guideState_v1", 1);
    }
    InitDirText();
    OnConstellationClick();
    // Location (hides "Info" and the position panel), attitude and calibration controls bind
    // and wire their own elements.
    InitLocationControls();
    InitAttitudeControls();

    // The view control's start lock is in place: the eyepiece circle takes its size from it
    // (the attitude mode then shows or hides it).
    SetCameraCircleScale();
    const bool gyro = CompassManager::Exists() && CompassManager::singleton().SupportsGyro();
    if (gyro) {
        SetGyroState(true, true);
    } else {
        SetGyroState(false, true);
        SetGyroStatePanelVisible(false);
        Show(m_GyroErrorTips2_Transform, true);
    }
    OnMesh2Click();
    ApplyMeshGridStatusByMode();
    // The Moon is drawn as a sphere lit from the Sun, so its phase shows by itself; the phase
    // pictures are for the search row and the narration icon.
    _Cele::RefreshMoonState();

    if (SceneObject* stars = scene.FindDepthFirst(nullptr, "Stars")) {
        if (SceneObject* galaxy = scene.FindDepthFirst(stars->transform(), "Galaxy")) {
            m_Galaxy = galaxy;
            m_GalaxyRenderer = galaxy->GetComponentInChildren<MeshRenderer>(true);
        }
    }
    GetFovData();
    m_voiceLoopSource = CancellationTokenSource();
    VoiceLoop(m_voiceLoopSource.Token()).Forget();
    StartFovTextLoop();
    if (Application::platform == RuntimePlatform::Android) {
        Show(m_EE_Button, true);
        if (auto* r = dynamic_cast<RectTransform*>(m_GyroState_Transform)) r->anchoredPosition = Vector2(0, 60);
    } else if (Application::platform == RuntimePlatform::IPhonePlayer) {
        Show(m_EE_Button, false);
    }
}

void DlgMenu_landscape::SetObserveModeGyroTipsTextsVisible(bool visible) {
    Show(m_GyroState_TipsText_Transform, visible);
    Show(m_GyroState_TipsText2_Transform, visible);
    Show(m_GyroState_TipsText3_Transform, visible);
}

// False until the location controls have bound the panel, since Init does not. It reads the
// panel's own active flag, so a hidden parent does not change the answer.
bool DlgMenu_landscape::IsPosPanelActive() const {
    return m_Buttons_Position_PosPanel_Transform && m_Buttons_Position_PosPanel_Transform->gameObject()->activeSelf();
}

// These host calls pass a bare command name and no data.
void DlgMenu_landscape::onInit() { HostBridge::Current().Call("onInit"); }
void DlgMenu_landscape::OnHomeClick() { HostBridge::Current().Call("goHome"); }
void DlgMenu_landscape::OnClickFS() { HostBridge::Current().Call("openFS"); }
void DlgMenu_landscape::OnClickEE() { HostBridge::Current().Call("openEE"); }
void DlgMenu_landscape::OnClickXJ() { HostBridge::Current().Call("openXJ"); }
void DlgMenu_landscape::GetFovData() { HostBridge::Current().Call("getFocus"); }

// Sets the flag before starting the task, so a press during the wait is dropped; ShowFPSAsync
// clears it.
void DlgMenu_landscape::ShowFPS() {
    // Pressing again while a request waits changes nothing.
    if (m_fpsRequested) return;
    m_fpsRequested = true;
    ShowFPSAsync().Forget();
}

Task DlgMenu_landscape::ShowFPSAsync() {
    co_await WaitUntil([this] { return IsVisible(); });
    // Cleared before the null test, so leaving early does not block later requests.
    m_fpsRequested = false;
    if (!m_FPS_Transform) co_return;
    SceneObject* fps = m_FPS_Transform->gameObject();
    // A repeated request finds the component in place and only switches the node on again. The
    // search for the text includes inactive children, because the node may still be hidden at this
    // point.
    if (!fps->GetComponent<FPSDisplay>()) {
        auto* display = fps->AddComponent<FPSDisplay>();
        display->fpsText = fps->GetComponentInChildren<Text>(true);
    }
    fps->SetActive(true);
}

void DlgMenu_landscape::SetMilkywayAlpha(float alpha) {
    // The Milky Way's renderer may be added after set-up (the sky builds its sphere at start).
    if (!m_GalaxyRenderer && m_Galaxy) m_GalaxyRenderer = m_Galaxy->GetComponentInChildren<MeshRenderer>(true);
    // Without a renderer the call does nothing, and the alpha is not remembered for later.
    if (MeshRenderer* renderer = m_GalaxyRenderer.get()) renderer->material()->SetFloat("_Alpha", alpha);
}

// Clears first, so a scene without "WorldDir" leaves an empty list instead of pointers from an
// earlier scene. The list holds raw pointers: run this again whenever those texts are rebuilt,
// before the size is next set.
void DlgMenu_landscape::InitDirText() {
    m_listDirText.clear();
    if (SceneObject* dir = Scene::Current().Find("WorldDir")) m_listDirText = dir->GetComponentsInChildren<TextMesh>(true);
}

void DlgMenu_landscape::SetNorthSouthEastWestTextSize(float size) {
    for (TextMesh* t : m_listDirText) t->characterSize = size;
}

// Smooths the frame time by moving a tenth of the way to the newest value each frame. The average
// starts at 0, so the first reading is a little high: at a steady 60 frames per second, about 30
// frames bring it to some 96% of 1/60 s, which shows as roughly 62.5 fps; the next reading is
// close to 60.
void FPSDisplay::Update() {
    if (!fpsText) {
        CustomDebug::LogError("FPSDisplay: fpsText未赋值！");
        return;
    }
    // Unscaled time keeps the read-out correct when game time is slowed or paused.
    const float dt = Time::unscaledDeltaTime;
    deltaTime += (dt - deltaTime) * 0.1f;
    timer += dt;
    if (timer > updateInterval) {
        char buf[32];
        // A zero average prints 0.0 and avoids dividing by zero; snprintf cuts an overlong number
        // to fit the buffer.
        std::snprintf(buf, sizeof buf, "%.1f fps", deltaTime > 0 ? 1.0f / deltaTime : 0.0f);
        fpsText->text = buf;
        // Restarting from zero drops the overshoot, so readings come up to one frame later than
        // the interval.
        timer = 0.0f;
    }
}

}  // namespace skymap
