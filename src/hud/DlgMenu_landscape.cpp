#include "hud/DlgMenu_landscape.h"

#include <cstdio>

#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace skymap {

SKYMAP_SLOT(TextSlot::ShowFPS, [](const std::string&) { DlgMenu_landscape::singleton().ShowFPS(); });

void DlgMenu_landscape::Init() {
    m_Home_Button = ChildComponent<Button>("Home");
    m_EE_Button = ChildComponent<Button>("EE");
    m_XJ_Button = ChildComponent<Button>("XJ");
    m_Mirror_Button = ChildComponent<Button>("Mirror");
    m_FPS_Transform = Child("FPS");
}

void DlgMenu_landscape::Init2() {
    CustomDebug::Log("DlgMenu_landscape Init2");
    if (m_Home_Button) m_Home_Button->onClick.AddListener([this] { OnHomeClick(); });
    if (m_EE_Button) m_EE_Button->onClick.AddListener([this] { OnClickEE(); });
    if (m_XJ_Button) m_XJ_Button->onClick.AddListener([this] { OnClickXJ(); });
    if (m_Mirror_Button) m_Mirror_Button->onClick.AddListener([this] { OnClickFS(); });
    Scene& scene = Scene::Current();
    m_CLineOjbect = scene.Find("Stars/ConstellationParent");
    m_nebulaParent = scene.Find("Stars/Nebula");
    if (SceneObject* stars = scene.FindDepthFirst(nullptr, "Stars")) {
        if (SceneObject* galaxy = scene.FindDepthFirst(stars->transform(), "Galaxy")) {
            m_Galaxy = galaxy;
            m_GalaxyRenderer = galaxy->GetComponentInChildren<MeshRenderer>(true);
        }
    }
    InitDirText();
    // Location, attitude and calibration controls bind and wire their own elements.
    InitLocationControls();
    InitAttitudeControls();
    // The attitude mode is on from the start when the device can drive the view.
    const bool gyro = CompassManager::Exists() && CompassManager::singleton().SupportsGyro();
    SetGyroState(gyro, true);
    GetFovData();
}

void DlgMenu_landscape::onInit() { HostBridge::Current().Call("onInit"); }
void DlgMenu_landscape::OnHomeClick() { HostBridge::Current().Call("goHome"); }
void DlgMenu_landscape::OnClickFS() { HostBridge::Current().Call("openFS"); }
void DlgMenu_landscape::OnClickEE() { HostBridge::Current().Call("openEE"); }
void DlgMenu_landscape::OnClickXJ() { HostBridge::Current().Call("openXJ"); }
void DlgMenu_landscape::GetFovData() { HostBridge::Current().Call("getFocus"); }

void DlgMenu_landscape::ShowFPS() {
    // Pressing again while a request waits changes nothing.
    if (m_fpsRequested) return;
    m_fpsRequested = true;
    ShowFPSAsync().Forget();
}

Task DlgMenu_landscape::ShowFPSAsync() {
    co_await WaitUntil([this] { return IsVisible(); });
    m_fpsRequested = false;
    if (!m_FPS_Transform) co_return;
    SceneObject* fps = m_FPS_Transform->gameObject();
    if (!fps->GetComponent<FPSDisplay>()) {
        auto* display = fps->AddComponent<FPSDisplay>();
        display->fpsText = fps->GetComponentInChildren<Text>(true);
    }
    fps->SetActive(true);
}

void DlgMenu_landscape::SetMilkywayAlpha(float alpha) {
    // The Milky Way's renderer may be added after set-up (the sky builds its sphere at start).
    if (!m_GalaxyRenderer && m_Galaxy) m_GalaxyRenderer = m_Galaxy->GetComponentInChildren<MeshRenderer>(true);
    if (MeshRenderer* renderer = m_GalaxyRenderer.get()) renderer->material()->SetFloat("_Alpha", alpha);
}

void DlgMenu_landscape::InitDirText() {
    m_listDirText.clear();
    if (SceneObject* dir = Scene::Current().Find("WorldDir")) m_listDirText = dir->GetComponentsInChildren<TextMesh>(true);
}

void DlgMenu_landscape::SetNorthSouthEastWestTextSize(float size) {
    for (TextMesh* t : m_listDirText) t->characterSize = size;
}

void FPSDisplay::Update() {
    if (!fpsText) {
        CustomDebug::LogError("FPSDisplay: fpsText未赋值！");
        return;
    }
    const float dt = Time::unscaledDeltaTime;
    deltaTime += (dt - deltaTime) * 0.1f;
    timer += dt;
    if (timer > updateInterval) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f fps", deltaTime > 0 ? 1.0f / deltaTime : 0.0f);
        fpsText->text = buf;
        timer = 0.0f;
    }
}

}  // namespace skymap
