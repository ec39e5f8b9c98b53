// The display shell: the sliding side menu, the display toggles, the tap on the empty sky and
// the first-use guides.
#include "core/DlgLoading.h"
#include "core/Global.h"
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "labels/DlgStarTips.h"
#include "platform/core/tween.h"
#include "platform/ui/eventsystem.h"
#include "platform/ui/ui.h"
#include "sky/MeshGrid.h"

namespace skymap {

namespace {

void Show(Transform* t, bool active) {
    if (t) t->gameObject()->SetActive(active);
}
bool Shown(const Transform* t) { return t && t->gameObject()->activeSelf(); }

}  // namespace

// ---- side menu ----

void DlgMenu_landscape::ShowMenu() {
    if (m_MenuMove || m_guideState || m_MenuState) return;
    ShowMenuAsync().Forget();
}

void DlgMenu_landscape::HideMenu() {
    if (m_MenuMove || !m_MenuState) return;
    HideMenuAsync().Forget();
}

Task DlgMenu_landscape::ShowMenuAsync() {
    m_MenuState = true;
    if (m_Menu_Button) m_Menu_Button->gameObject()->SetActive(false);
    m_MenuMove = true;
    if (m_Buttons_Transform)
        co_await Tween::AnchorPos(m_Buttons_Transform, Vector2(MenuOutX, 0), MenuSlideSeconds, Ease::Linear).Await();
    m_MenuMove = false;
}

Task DlgMenu_landscape::HideMenuAsync() {
    m_MenuState = false;
    m_MenuMove = true;
    if (m_Buttons_Transform)
        co_await Tween::AnchorPos(m_Buttons_Transform, Vector2(MenuInX, 0), MenuSlideSeconds, Ease::Linear).Await();
    if (m_Menu_Button) m_Menu_Button->gameObject()->SetActive(true);
    m_MenuMove = false;
}

// ---- tap on the empty sky: closes the topmost open thing, one per tap ----

void DlgMenu_landscape::OnClickEmpty(PointerEventData& eventData) {
    if (Shown(m_GyroErrorTips_Transform)) Show(m_GyroErrorTips_Transform, false);
    if (eventData.dragging) return;
    DlgCompass::singleton().CloseAim();
    if (IsPosPanelActive()) {
        SetPosPanelActive(false);
        return;
    }
    if (Shown(m_SerchPanel_Transform)) {
        CloseSerchPanel();
        return;
    }
    if (Shown(m_SelectFov_Transform)) {
        SetFovPanel(false);
        return;
    }
    HideMenu();
}

// ---- display toggles ----

void DlgMenu_landscape::OnRedClick() {
    const bool isRed = !Shown(m_Buttons_Red_Image_Transform);
    Show(m_Buttons_Red_Image_Transform, isRed);
    SetRedMode(isRed);
}

void DlgMenu_landscape::SetRedMode(bool isRed) { DlgMask::singleton().SetVisible(isRed); }

void DlgMenu_landscape::OnMesh1Click() {
    m_mesh1State = !m_mesh1State;
    Show(m_Buttons_Mesh1_Image_Transform, m_mesh1State);
    // One grid at a time.
    if (m_mesh1State && m_mesh2State) OnMesh2Click();
    ApplyMeshGridStatusByMode();
}

void DlgMenu_landscape::OnMesh2Click() {
    m_mesh2State = !m_mesh2State;
    Show(m_Buttons_Mesh2_Image_Transform, m_mesh2State);
    if (m_mesh1State && m_mesh2State) OnMesh1Click();
    ApplyMeshGridStatusByMode();
}

void DlgMenu_landscape::ApplyMeshGridStatusByMode() {
    GridStatus status = GridStatus::Hide;
    if (!Global::IsNewSolarSystemActive()) {
        if (m_mesh2State)
            status = GridStatus::HorizonCoordinate;
        else if (m_mesh1State)
            status = GridStatus::EquatorialCoordinate;
    }
    MeshGrid::singleton().SetStatus(status);
}

void DlgMenu_landscape::OnNebulaClick() {
    IsNebulaActive = !IsNebulaActive;
    Show(m_Buttons_Nebula_Image_Transform, IsNebulaActive);
    if (m_nebulaParent) m_nebulaParent->SetActive(IsNebulaActive);
}

void DlgMenu_landscape::OnConstellationClick() {
    m_ConstellationState = !m_ConstellationState;
    Show(m_Buttons_Constellation_Image_Transform, m_ConstellationState);
    if (m_CLineOjbect) m_CLineOjbect->SetActive(m_ConstellationState);
    DlgStarTips::singleton().SetConstellationActive(m_ConstellationState);
}

// ---- first-use guides ----

void DlgMenu_landscape::SetActiveGuide1(bool active) {
    if (!m_Guide1_Transform) return;
    m_Guide1_Transform->SetAsLastSibling();
    Show(m_Guide1_Transform, active);
    // The gyroscope state panel the guide explains stays above it.
    if (active && m_GyroState_Transform) m_GyroState_Transform->SetAsLastSibling();
}

void DlgMenu_landscape::SetActiveGuide2(bool active) {
    if (!m_Guide2_Transform) return;
    m_Guide2_Transform->SetAsLastSibling();
    Show(m_Guide2_Transform, active);
    if (active && m_Buttons_Transform) m_Buttons_Transform->SetAsLastSibling();
}

void DlgMenu_landscape::SetActiveGuide4(bool active) {
    if (!m_Guide4_Transform) return;
    m_Guide4_Transform->SetAsLastSibling();
    Show(m_Guide4_Transform, active);
}

void DlgMenu_landscape::OnGuideClick() {
    m_guideState = true;
    if (m_MenuState) HideMenu();
    SetActiveGuide1(true);
}

void DlgMenu_landscape::OnClickGuide2() {
    HideAllGuide();
    m_guideState = false;
}

void DlgMenu_landscape::DisplayGuide4() {
    HideAllGuide();
    SetActiveGuide4(true);
}

void DlgMenu_landscape::HideAllGuide() {
    Show(m_Guide1_Transform, false);
    Show(m_Guide2_Transform, false);
    Show(m_Guide3_Transform, false);
    Show(m_Guide4_Transform, false);
}

}  // namespace skymap
