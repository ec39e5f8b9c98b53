#include "scene/ClientMain_landscape.h"

#include "core/AppEntry.h"
#include "hud/DlgMenu_landscape.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "hud/DlgCompass.h"
#include "labels/ClickStar.h"
#include "observe/DlgSimulation.h"
#include "platform/core/log.h"
#include "platform/services/settings.h"
#include "platform/services/web.h"
#include "view/DlgBG.h"

namespace skymap {

void ClientMain_landscape::Start() { StartSequence().Forget(); }

Task ClientMain_landscape::StartSequence() {
    // Stage 1: input, view, the sky scene.
    for (Slot s : {Slot::InputManager_Start, Slot::MainCameraManager_Start, Slot::SunSystemManager_Start,
                   Slot::StarManager_Start, Slot::NebulaManager_Start, Slot::ConstellationLine_Start,
                   Slot::MeshGrid_Start, Slot::DeepStarField_Start})
        RunSlot(s);
    co_await NextFrame();
    // Stage 2: trackers, attitude, location.
    for (Slot s : {Slot::LookAtManager_Start, Slot::CompassManager_Start, Slot::AutoPositionManager_Start})
        RunSlot(s);
    co_await NextFrame();
    // Stage 3: the dialogs, then the host is told the module is ready.
    UIManager_landscape::singleton().Start();
    ClickStar::singleton().Start();
    DlgBG::singleton().HideBlackBg();
    DlgMenu_landscape::singleton().onInit();
}

void ClientMain_landscape::Update() {
    for (Slot s : {Slot::InputManager_Update, Slot::MainCameraManager_Update, Slot::LookAtManager_Update,
                   Slot::CompassManager_Update, Slot::MeshGrid_Update, Slot::DeepStarField_Update})
        RunSlot(s);
    UIManager_landscape::singleton().Upadate();
    ClickStar::singleton().Update();
}

Task ClientMain_landscape::CheckShowOtherAsset() {
    const std::string base = Settings::Get().ServerUrl();
    if (base.empty()) {
        CustomDebug::Log("CheckShowOtherAsset: no server address (SKYMAP_SERVER_URL)");
        co_return;
    }
    WebResult result = co_await WebRequest::Get(base + "/starmap");
    // Only a transfer that got no answer is an error; any answered body is compared.
    if (result.status == 0) {
        CustomDebug::Log(result.error);
        co_return;
    }
    if (result.text == "1" && AppEntry::Instance && AppEntry::Instance->OtherAssets)
        AppEntry::Instance->OtherAssets->SetActive(true);
    CustomDebug::Log(result.text);
}

void UIManager_landscape::Start() {
    DlgBG::singleton().SetVisible(true);
    DlgMenu_landscape::singleton().SetVisible(true);
    DlgCompass::singleton().SetVisible(true);
    DlgSimulation::singleton().SetVisible(false);
}

void UIManager_landscape::Upadate() {
    RunSlot(Slot::DlgTimePanel_Update);
    RunSlot(Slot::DlgCompass_Update);
    RunSlot(Slot::DlgStarTips_Update);
}

// The entry starts and updates the assembly through these slots: core stays below what it assembles.
SKYMAP_SLOT(Slot::ClientMain_Start, [] { ClientMain_landscape::singleton().Start(); });
SKYMAP_SLOT(Slot::ClientMain_Update, [] { ClientMain_landscape::singleton().Update(); });

}  // namespace skymap
