#include "core/DlgBase.h"

#include <vector>

#include "core/AppEntry.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"

namespace skymap {

DlgBaseCore::~DlgBaseCore() = default;

void DlgBaseCore::SetVisible(bool bIsVisible) {
    if (!Prepared) {
        if (bIsVisible) {
            LoadUI();
            OnShow();
        }
        return;
    }
    if (bIsVisible) {
        if (m_bVisible) return;
        OnShow();
        if (UIAsset) UIAsset->SetActive(true);
        m_bVisible = true;
    } else {
        if (UIAsset) UIAsset->SetActive(false);
        m_bVisible = false;
    }
}

Transform* DlgBaseCore::GetCanvas() {
    AppEntry* entry = AppEntry::Instance;
    return entry ? entry->UIRoot : nullptr;
}

void DlgBaseCore::LoadUI() {
    const std::string name = fileName();
    SceneObject* tmpl = Resources::LoadUI("UI/" + name + "/" + name);
    if (!tmpl) {
        CustomDebug::LogError("dialog layout not found: UI/" + name + "/" + name);
        return;
    }
    UIAsset = Scene::Current().Instantiate(*tmpl, nullptr);
    if (!UIAsset) return;
    UIAsset->name = name;
    Prepared = true;
    m_bVisible = true;
    SetUIAsset();
    Init();
    Init2();
}

void DlgBaseCore::CloseAndDestroyAsset() {
    Prepared = false;
    m_bVisible = false;
    if (UIAsset) Scene::Current().Destroy(UIAsset);
    UIAsset = nullptr;
}

void DlgBaseCore::SetUIAsset() {
    if (!UIAsset) return;
    Transform* canvas = GetCanvas();
    UIAsset->transform()->SetParent(canvas, false);
    Transform* t = UIAsset->transform();
    t->localScale = Vector3::one;
    t->localPosition = Vector3::zero;
    t->localRotation = Quaternion::identity;
    auto* rect = dynamic_cast<RectTransform*>(t);
    if (!rect) {
        Log::Error("dialog interface root is not a rectangle element: " + fileName());
        return;
    }
    const Anchor a = anchor();
    rect->anchorMin = a.min;
    rect->anchorMax = a.max;
    rect->pivot = Vector2{a.pivot.x, a.pivot.y};
    rect->anchoredPosition = Vector2{a.position.x, a.position.y};
    rect->sizeDelta = a.sizeDelta;
    UIAsset->SetActive(true);
}

Transform* DlgBaseCore::FindChildByName(Transform* t, const std::string& name) {
    if (!t) return nullptr;
    if (t->gameObject()->name == name) return t;
    for (int i = 0; i < t->childCount(); ++i)
        if (Transform* hit = FindChildByName(t->GetChild(i), name)) return hit;
    return nullptr;
}

Transform* DlgBaseCore::Child(const std::string& path) const {
    return UIAsset ? UIAsset->transform()->Find(path) : nullptr;
}

namespace {
std::vector<void (*)()>& DialogResets() {
    static std::vector<void (*)()> r;
    return r;
}
}  // namespace

void RegisterDialogReset(void (*reset)()) { DialogResets().push_back(reset); }

void ResetAllDialogs() {
    std::vector<void (*)()> resets;
    resets.swap(DialogResets());
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

}  // namespace skymap
