#include "labels/DlgStarTips.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "labels/LabelLayout.h"
#include "labels/LookAtManager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/tween.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "sky/ConstellationLine.h"
#include "sky/SkyObjects.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"

namespace skymap {

const Color DlgStarTips::ConstellationColor{99.0f / 255.0f, 117.0f / 255.0f, 129.0f / 255.0f, 1.0f};

SKYMAP_SLOT(Slot::DlgStarTips_Update, [] {
    if (DlgStarTips::Exists()) DlgStarTips::singleton().Update();
});

namespace {

bool EntryAlive() { return AppEntry::Instance != nullptr; }

// A suspended label task resumes only into the dialog it started with, while the records it
// labels (owned by the star field and the figures) still exist.
bool Alive(const DlgStarTips* self) {
    return DlgStarTips::Exists() && &DlgStarTips::singleton() == self && StarManager::Exists() &&
           ConstellationLine::Exists();
}

// Stars wait one frame between entering the view and getting their label; an exit meanwhile
// cancels the label before it is made.
std::vector<std::pair<StarObject*, unsigned>> g_pendingStars;
unsigned g_nextPending = 1;

Task StarEntryAfterOneFrame(StarObject* star) {
    const unsigned ticket = g_nextPending++;
    std::erase_if(g_pendingStars, [star](const auto& p) { return p.first == star; });
    g_pendingStars.emplace_back(star, ticket);
    co_await NextFrame();
    auto it = std::find(g_pendingStars.begin(), g_pendingStars.end(), std::make_pair(star, ticket));
    if (it == g_pendingStars.end()) co_return;
    g_pendingStars.erase(it);
    if (!DlgStarTips::Exists()) co_return;
    co_await DlgStarTips::singleton().AddStarName(star);
}

// The bodies show this dialog at their start and give every legacy body a permanent label; the
// tracker's entries and exits start and stop the star and constellation labels.
const bool kLinked = [] {
    SunSystemManager::ShowLabels = [] { DlgStarTips::singleton().SetVisible(true); };
    SunSystemManager::AddLabel = [](Transform* body, const std::string& name) {
        DlgStarTips::singleton().AddStar(body, name);
    };
    StarObject::EntryHandler = [](StarObject& s) { StarEntryAfterOneFrame(&s).Forget(); };
    StarObject::ExitHandler = [](StarObject& s) {
        std::erase_if(g_pendingStars, [&s](const auto& p) { return p.first == &s; });
        if (DlgStarTips::Exists()) DlgStarTips::singleton().RemoveStarName(&s);
    };
    ConstellationObject::EntryHandler = [](ConstellationObject& c) {
        DlgStarTips::singleton().AddConstellation(&c).Forget();
    };
    ConstellationObject::ExitHandler = [](ConstellationObject& c) {
        if (DlgStarTips::Exists()) DlgStarTips::singleton().RemoveConstellation(&c);
    };
    return true;
}();

Text* TipsText(SceneObject* label) {
    Transform* tips = label ? label->transform()->Find("Tips") : nullptr;
    return tips ? tips->gameObject()->GetComponent<Text>() : nullptr;
}

void DestroyLabel(Handle<Transform>& label) {
    if (Transform* t = label.get()) Destroy(t->gameObject());
    label.reset();
}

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
    if (!isActive) {
        ForceHideConstellationLines();
        if (LookAtManager::Exists()) LookAtManager::singleton().ForgetConstellations();
    } else if (LookAtManager::Exists()) {
        LookAtManager::singleton().RequestPass();
    }
    if (m_ConstellationParent_Transform) m_ConstellationParent_Transform->gameObject()->SetActive(isActive);
}

void DlgStarTips::SetStarActive(bool isActive) {
    if (m_StarParent_Transform) m_StarParent_Transform->gameObject()->SetActive(isActive);
}

// ---- permanent body labels ---------------------------------------------------------------------

SceneObject* DlgStarTips::CloneLabel(Transform* parent, int fontSize, const std::string& text) {
    if (!prefab || !parent) return nullptr;
    SceneObject* label = Instantiate(*prefab->gameObject(), parent);
    if (!label) return nullptr;
    label->SetActive(true);
    label->transform()->localScale = Vector3::one;
    if (Text* t = TipsText(label)) {
        t->fontSize = fontSize;
        t->text = text;
    }
    return label;
}

void DlgStarTips::AddStar(Transform* body, const std::string& name) {
    SceneObject* label = CloneLabel(m_StarParent_Transform, 35, name);
    if (!label) {
        CustomDebug::LogError("DlgStarTips: no label template for " + name);
        return;
    }
    Binding.emplace_back(Handle<Transform>(body), Handle<Transform>(label->transform()));
}

void DlgStarTips::Update() {
    if (!IsVisible()) return;
    for (auto& [body, label] : Binding) {
        if (!label) continue;
        SetTipsPosition(body.get(), label.get(), LabelHeight);
        RecordBase(label.get());
    }
    ResolveOverlaps();
}

// ---- star labels -------------------------------------------------------------------------------

Task DlgStarTips::AddStarName(StarObject* star) {
    if (!LookAtManager::CanShowNameInDlgStarTips(star) || !EntryAlive()) co_return;
    // Integer halving of the whole part: 68.57 → 34.
    SceneObject* obj = CloneLabel(m_StarParent_Transform, int(star->fontSize) / 2, star->name);
    if (!obj) co_return;
    star->isShowTips = true;
    const unsigned serial = m_nextSerial++;
    // A new label replaces an older one of the same star; the older task sees it and ends.
    std::erase_if(m_starLabels, [star](const LiveLabel& l) { return l.star == star; });
    m_starLabels.push_back({star, nullptr, Handle<Transform>(obj->transform()), serial});
    Handle<Transform> label(obj->transform());
    auto current = [this, star, serial] {
        for (const LiveLabel& l : m_starLabels)
            if (l.star == star) return l.serial == serial;
        return false;
    };
    // current() first: once the star has left, its record may be gone (user stars are removed).
    for (;;) {
        if (!current() || !star->isShowTips || !label) break;
        co_await EndOfFrame();
        if (!EntryAlive() || !Alive(this)) co_return;
        if (!current() || !star->isShowTips || !label) break;
        SetTipsPosition(star->trans, label.get(), LabelHeight);
        RecordBase(label.get());
        ResolveOverlaps();
    }
    DestroyLabel(label);
    Forget(m_starLabels, serial);
}

void DlgStarTips::RemoveStarName(StarObject* star) {
    if (!star) return;
    star->isShowTips = false;
    // Unlisted at once, so nothing reads the star again after it left; its task removes the label.
    std::erase_if(m_starLabels, [star](const LiveLabel& l) { return l.star == star; });
}

// ---- constellation labels ----------------------------------------------------------------------

void DlgStarTips::SetLabelColor(ConstellationObject& co, const Color& c) {
    if (co.ui) co.ui->color = c;
}

Task DlgStarTips::AddConstellation(ConstellationObject* co) {
    if (!prefab || !co) co_return;
    SceneObject* obj = CloneLabel(m_ConstellationParent_Transform, ConstellationFontSize, co->name);
    if (!obj) co_return;
    Text* text = TipsText(obj);
    if (text) text->color = Color(0, 0, 0, 0);
    co->isShowTips = true;
    co->ui = text;
    if (co->cancellationTokenSource) co->cancellationTokenSource->Cancel();
    co->cancellationTokenSource = std::make_shared<CancellationTokenSource>();
    const unsigned serial = m_nextSerial++;
    std::erase_if(m_constellationLabels, [co](const LiveLabel& l) { return l.constellation == co; });
    m_constellationLabels.push_back({nullptr, co, Handle<Transform>(obj->transform()), serial});
    Handle<Transform> label(obj->transform());
    auto current = [this, co, serial] {
        for (const LiveLabel& l : m_constellationLabels)
            if (l.constellation == co) return l.serial == serial;
        return false;
    };
    auto finish = [&] {
        if (co->ui == text) co->ui = nullptr;
        DestroyLabel(label);
        if (Alive(this)) Forget(m_constellationLabels, serial);
    };

    bool cancelled = false;
    try {
        co_await SetConstellationLineEntry(co, co->cancellationTokenSource->Token());
    } catch (const OperationCanceled&) {
        cancelled = true;
    }
    if (!EntryAlive() || !Alive(this)) co_return;
    if (cancelled) {
        finish();
        co_return;
    }
    while (co->isShowTips && current() && label) {
        co_await EndOfFrame();
        if (!EntryAlive() || !Alive(this)) co_return;
        if (!co->isShowTips || !current() || !label) break;
        SetTipsPosition(co->position, label.get(), LabelHeight);
        RecordBase(label.get());
        ResolveOverlaps();
    }
    finish();
}

Task DlgStarTips::SetConstellationLineEntry(ConstellationObject* co, CancellationToken token) {
    // The label follows its anchor during the draw-in too, instead of waiting half a second at the
    // place it was cloned.
    Tween t = Tween::Value(0.0f, 1.0f, LineAnimationSeconds, [co](float v) {
        for (ConstellationLineCell& cell : co->line) {
            LineRenderer* lr = cell.gameObject ? cell.gameObject->GetComponent<LineRenderer>() : nullptr;
            if (!lr) continue;
            lr->SetEnabled(true);
            lr->SetPosition(0, cell.pos);
            lr->SetPosition(1, cell.pos + cell.forward * v);
        }
        SetLabelColor(*co, ConstellationColor);
        if (co->texMeshRender) co->texMeshRender->material()->SetFloat("_Alpha", v);
        if (co->ui) SetTipsPosition(co->position, co->ui->transform()->parent(), LabelHeight);
    });
    co_await t.Await(std::move(token));
}

void DlgStarTips::SetConstellationLineExit(ConstellationObject* co) {
    Tween t = Tween::Value(1.0f, 0.0f, LineAnimationSeconds, [co](float v) {
        for (ConstellationLineCell& cell : co->line) {
            LineRenderer* lr = cell.gameObject ? cell.gameObject->GetComponent<LineRenderer>() : nullptr;
            if (!lr) continue;
            lr->SetPosition(0, cell.pos);
            if (v <= 0.001f) {
                lr->SetPosition(1, cell.pos);
                lr->SetEnabled(false);
            } else {
                lr->SetEnabled(true);
                lr->SetPosition(1, cell.pos + cell.forward * v);
            }
        }
        SetLabelColor(*co, Color(0, 0, 0, 0));
        if (co->texMeshRender) co->texMeshRender->material()->SetFloat("_Alpha", v);
    });
    // Cancelling the constellation's source stops the draw-out (a new entry, or hiding all).
    co->cancellationTokenSource->Token().Register([t]() mutable { t.Kill(); });
}

void DlgStarTips::RemoveConstellation(ConstellationObject* co) {
    if (!co) return;
    co->isShowTips = false;
    if (co->cancellationTokenSource) co->cancellationTokenSource->Cancel();
    co->cancellationTokenSource = std::make_shared<CancellationTokenSource>();
    SetConstellationLineExit(co);
}

void DlgStarTips::ForceHideConstellationLines() {
    if (!ConstellationLine::Exists()) return;
    for (const auto& owned : ConstellationLine::singleton().Stars) {
        ConstellationObject& co = *owned;
        co.isShowTips = false;
        SetLabelColor(co, Color(0, 0, 0, 0));
        if (co.cancellationTokenSource) co.cancellationTokenSource->Cancel();
        co.cancellationTokenSource = std::make_shared<CancellationTokenSource>();
        if (co.texMeshRender) co.texMeshRender->material()->SetFloat("_Alpha", 0.0f);
        for (ConstellationLineCell& cell : co.line) {
            LineRenderer* lr = cell.gameObject ? cell.gameObject->GetComponent<LineRenderer>() : nullptr;
            if (!lr) continue;
            lr->SetPosition(0, cell.pos);
            lr->SetPosition(1, cell.pos);
            lr->SetEnabled(false);
        }
    }
}

void DlgStarTips::Forget(std::vector<LiveLabel>& list, unsigned serial) {
    std::erase_if(list, [serial](const LiveLabel& l) { return l.serial == serial; });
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

// ---- overlaps ----------------------------------------------------------------------------------

void DlgStarTips::RecordBase(Transform* label) {
    auto* rect = dynamic_cast<RectTransform*>(label);
    if (!rect) return;
    std::erase_if(m_bases, [](const Placed& p) { return !p.label; });
    for (Placed& p : m_bases) {
        if (p.label.get() == label) {
            p.base = rect->anchoredPosition;
            p.frame = Time::frameCount;
            p.shown = label->gameObject()->activeSelf();
            return;
        }
    }
    m_bases.push_back({Handle<Transform>(label), rect->anchoredPosition, Time::frameCount, label->gameObject()->activeSelf()});
}

}  // namespace skymap
