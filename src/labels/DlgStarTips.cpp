#include "labels/DlgStarTips.h"

#include "core/Global.h"
#include "core/Slots.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "sky/SunSystemManager.h"

namespace skymap {

SKYMAP_SLOT(Slot::DlgStarTips_Update, [] {
    if (DlgStarTips::Exists()) DlgStarTips::singleton().Update();
});

// The bodies show this dialog at their start and give every legacy body a permanent label.
namespace {
const bool kBodyLabelsLinked = [] {
    SunSystemManager::ShowLabels = [] { DlgStarTips::singleton().SetVisible(true); };
    SunSystemManager::AddLabel = [](Transform* body, const std::string& name) {
        DlgStarTips::singleton().AddStar(body, name);
    };
    return true;
}();
}  // namespace

void DlgStarTips::Init() {
    m_Prefab_Transform = Child("Prefab");
    m_StarParent_Transform = Child("StarParent");
    m_Sign_Transform = Child("Sign");
    m_ConstellationParent_Transform = Child("ConstellationParent");
    m_Prefab_Tips_Transform = Child("Prefab/Tips");
    m_Prefab_Tips_Text = ChildComponent<Text>("Prefab/Tips");
    m_Sign_Image_Transform = Child("Sign/Image");
    m_Sign_Image_Image = ChildComponent<Image>("Sign/Image");
    prefab = m_Prefab_Transform;
    sign = m_Sign_Transform;
    // The templates are cloned, never shown themselves.
    if (prefab) prefab->gameObject()->SetActive(false);
    if (sign) sign->gameObject()->SetActive(false);
}

// ---- visibility -------------------------------------------------------------------------------

void DlgStarTips::SetVisible(bool bIsVisible) {
    m_requestedVisible = bIsVisible;
    ApplyVisibilityState();
}

void DlgStarTips::SetObserveTemporaryHidden(bool hidden) {
    m_hiddenByObserve = hidden;
    ApplyVisibilityState();
}

void DlgStarTips::ApplyVisibilityState() {
    const bool wanted = m_requestedVisible && !m_hiddenByObserve;
    if (!Prepared) {
        if (wanted) DlgBaseCore::SetVisible(true);
        return;
    }
    if (IsVisible() != wanted) DlgBaseCore::SetVisible(wanted);
}

void DlgStarTips::SetConstellationActive(bool isActive) {
    if (m_ConstellationParent_Transform) m_ConstellationParent_Transform->gameObject()->SetActive(isActive);
}

void DlgStarTips::SetStarActive(bool isActive) {
    if (m_StarParent_Transform) m_StarParent_Transform->gameObject()->SetActive(isActive);
}

// ---- permanent body labels ---------------------------------------------------------------------

void DlgStarTips::AddStar(Transform* body, const std::string& name) {
    if (!prefab || !m_StarParent_Transform) {
        CustomDebug::LogError("DlgStarTips: no label template for " + name);
        return;
    }
    SceneObject* label = Instantiate(*prefab->gameObject(), m_StarParent_Transform);
    if (!label) return;
    label->SetActive(true);
    label->transform()->localScale = Vector3::one;
    if (Transform* tips = label->transform()->Find("Tips")) {
        if (auto* text = tips->gameObject()->GetComponent<Text>()) {
            text->fontSize = 35;
            text->text = name;
        }
    }
    Binding.emplace_back(Handle<Transform>(body), Handle<Transform>(label->transform()));
}

void DlgStarTips::Update() {
    if (!IsVisible()) return;
    for (auto& [body, label] : Binding) {
        if (label) SetTipsPosition(body.get(), label.get(), 90.0f);
    }
}

// ---- placement ---------------------------------------------------------------------------------

void DlgStarTips::SetTipsPosition(Transform* obj, Transform* ui, float uiHeight) {
    if (!obj || !ui) return;
    Camera* camera = Camera::main();
    Transform* root = Global::GetCameraRoot();
    auto* parentRect = dynamic_cast<RectTransform*>(ui->parent());
    bool shown = false;
    Vector2 local;
    if (camera && root && parentRect) {
        const Vector3 world = obj->position();
        const Vector3 screen = camera->WorldToScreenPoint(world);
        shown = RectTransformUtility::ScreenPointToLocalPointInRectangle(*parentRect, Vector2(screen.x, screen.y),
                                                                         nullptr, local) &&
                Vector3::Dot(world.normalized(), root->forward().normalized()) > 0.0f;
    }
    if (!shown) {
        if (ui->gameObject()->activeSelf()) ui->gameObject()->SetActive(false);
        return;
    }
    if (!ui->gameObject()->activeSelf()) ui->gameObject()->SetActive(true);
    // Roll with the device so the text stays level with the sky.
    const float r = -root->rotation().eulerAngles().z;
    const Quaternion roll = Quaternion::Euler(0, 0, r);
    const Vector3 offset = roll * Vector3(0, uiHeight, 0);
    const Vector3 p(local.x + offset.x, local.y + offset.y, 0.0f);
    if (auto* rect = dynamic_cast<RectTransform*>(ui)) {
        // Anchored at the parent's centre: the anchored position is the local point less that centre.
        rect->anchorMin = rect->anchorMax = Vector2(0.5f, 0.5f);
        const Rect pr = rect->parentRect();
        const Vector2 centre = pr.min() + pr.size() * 0.5f;
        rect->anchoredPosition = Vector2(p.x - centre.x, p.y - centre.y);
        rect->localPosition.z = 0;
    } else {
        ui->localPosition = p;
    }
    ui->SetRotation(roll);
}

}  // namespace skymap
