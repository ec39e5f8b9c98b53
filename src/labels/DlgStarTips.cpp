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

namespace {

// Bodies in order of brightness as usually seen; a fainter body's label gives way.
float BodyRank(PlanetName name) {
    switch (name) {
        case PlanetName::SUN: return 0;
        case PlanetName::MOON: return 1;
        case PlanetName::VENUS: return 2;
        case PlanetName::JUPITER: return 3;
        case PlanetName::MARS: return 4;
        case PlanetName::MERCURY: return 5;
        case PlanetName::SATURN: return 6;
        case PlanetName::URANUS: return 7;
        case PlanetName::NEPTUNE: return 8;
        default: return 9;
    }
}

// From a canvas world point to the labels' plane (anchored positions about the layer's centre).
// The layer's inverse placement is made once per pass, not once per point.
struct LabelPlane {
    explicit LabelPlane(const RectTransform& layer) : toLocal(layer.worldToLocalMatrix()), rect(layer.rect()) {}
    Vector2 operator()(Vector3 world) const {
        const Vector3 l = toLocal.MultiplyPoint3x4(world);
        return Vector2(l.x - (rect.x + rect.width * 0.5f), l.y - (rect.y + rect.height * 0.5f));
    }
    Matrix4x4 toLocal;
    Rect rect;
};

}  // namespace

void DlgStarTips::ResolveOverlaps() {
    auto* layer = dynamic_cast<RectTransform*>(m_StarParent_Transform);
    if (!layer) return;
    const LabelPlane toPlane(*layer);
    m_boxes.clear();
    m_boxLabels.clear();

    // The discs of the Sun and the Moon, which no other label may cover.
    std::vector<LabelDisc>& discs = m_discs;
    std::vector<Transform*>& discBodies = m_discBodies;
    discs.clear();
    discBodies.clear();
    Camera* camera = Camera::main();
    Transform* root = Global::GetCameraRoot();
    const SunSystemManager* bodies = SunSystemManager::Exists() ? &SunSystemManager::singleton() : nullptr;
    if (bodies && camera && root) {
        for (const PlanetObject* p : bodies->planets) {
            Transform* t = p ? p->transform() : nullptr;
            if (!t || (p->name != PlanetName::SUN && p->name != PlanetName::MOON) || !t->gameObject()->activeInHierarchy())
                continue;
            const Vector3 c = t->position();
            if (Vector3::Dot(c.normalized(), root->forward()) <= 0) continue;
            const Vector3 sc = camera->WorldToScreenPoint(c);
            const Vector3 se = camera->WorldToScreenPoint(c + camera->transform()->up() * (t->lossyScale().x * 0.5f));
            const Vector2 a = toPlane(Vector3(sc.x, sc.y, 0));
            const Vector2 b = toPlane(Vector3(se.x, se.y, 0));
            discs.push_back({a, (b - a).magnitude()});
            discBodies.push_back(t);
        }
    }

    // What the display draws over the sky, gathered once a frame.
    if (m_keepClearFrame != Time::frameCount) {
        m_keepClearFrame = Time::frameCount;
        m_keepClear.clear();
        Transform* own = UIAsset ? UIAsset->transform() : nullptr;
        Transform* top = own;
        while (top && top->parent()) top = top->parent();
        if (top && top != own) {
            m_walk.clear();
            m_walk.push_back(top);
            while (!m_walk.empty()) {
                Transform* node = m_walk.back();
                m_walk.pop_back();
                if (!node->gameObject()->activeSelf() || node == own) continue;
                for (const auto& child : node->gameObject()->children()) m_walk.push_back(child->transform());
                // Buttons, and whatever else of the display is plainly drawn: panels, icons, texts.
                const Selectable* s = node->gameObject()->GetComponent<Selectable>();
                const Graphic* g = node->gameObject()->GetComponent<Graphic>();
                const Text* t = dynamic_cast<const Text*>(g);
                auto* rt = node->gameObject()->rectTransform();
                const bool button = s && s->enabled();
                const bool panel = g && g->enabled() && g->color.a >= 0.3f && !(t && t->text.empty());
                if (!rt || !(button || panel)) continue;
                // A tap catcher over the whole screen (a first-use guide, the sky's background) is
                // nothing to keep clear of.
                if (auto* topRect = top->gameObject()->rectTransform()) {
                    const Rect whole = topRect->rect(), r = rt->rect();
                    if (r.width >= 0.9f * whole.width && r.height >= 0.9f * whole.height) continue;
                }
                Vector3 c[4];
                rt->GetWorldCorners(c);
                Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
                for (const Vector3& w : c) {
                    const Vector2 q = toPlane(w);
                    lo = Vector2(std::min(lo.x, q.x), std::min(lo.y, q.y));
                    hi = Vector2(std::max(hi.x, q.x), std::max(hi.y, q.y));
                }
                m_keepClear.emplace_back(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
            }
        }
        // The horizon's direction letters are drawn in the sky itself, but read like the
        // display's own marks: a label keeps clear of each letter's on-screen extent.
        if (camera && root) {
            if (!m_worldDir) m_worldDir = Scene::Current().Find("WorldDir");
            if (SceneObject* dir = m_worldDir.get(); dir && dir->activeInHierarchy()) {
                for (const auto& child : dir->children()) {
                    TextMesh* letter = child->activeSelf() ? child->GetComponent<TextMesh>() : nullptr;
                    const Mesh* mesh = letter && letter->enabled() ? letter->BuildMesh() : nullptr;
                    if (!mesh || mesh->vertexCount() == 0) continue;
                    const Transform* t = letter->transform();
                    const Vector3 lo3 = mesh->bounds().min(), hi3 = mesh->bounds().max();
                    Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
                    bool inFront = true;
                    for (int k = 0; k < 8 && inFront; ++k) {
                        const Vector3 local((k & 1) ? hi3.x : lo3.x, (k & 2) ? hi3.y : lo3.y, (k & 4) ? hi3.z : lo3.z);
                        const Vector3 s = camera->WorldToScreenPoint(t->TransformPoint(local));
                        // A letter partly behind the camera has no sound extent; it is out of view.
                        if (s.z <= 0) inFront = false;
                        const Vector2 q = toPlane(Vector3(s.x, s.y, 0));
                        lo = Vector2(std::min(lo.x, q.x), std::min(lo.y, q.y));
                        hi = Vector2(std::max(hi.x, q.x), std::max(hi.y, q.y));
                    }
                    if (inFront) m_keepClear.emplace_back(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
                }
            }
        }
    }

    auto add = [&](Transform* label, float priority, int ownDisc) {
        if (!label || !label->parent() || !label->parent()->gameObject()->activeInHierarchy()) return;
        const Placed* placed = nullptr;
        for (const Placed& p : m_bases)
            if (p.label.get() == label) placed = &p;
        if (!placed || !placed->shown) return;
        const Text* text = label->gameObject()->GetComponentInChildren<Text>(true);
        if (!text || text->color.a <= 0) return;
        LabelBox box;
        box.base = placed->base;
        box.size = Vector2(text->preferredWidth() + 8.0f, text->preferredHeight() + 4.0f);
        const Vector3 up = label->rotation() * Vector3(0, 1, 0);
        box.up = Vector2(up.x, up.y);
        box.priority = priority;
        box.ownDisc = ownDisc;
        box.belowShift = 2 * LabelHeight;
        m_boxes.push_back(box);
        m_boxLabels.push_back(label);
    };
    for (const auto& [body, label] : Binding) {
        float rank = 9;
        int own = -1;
        if (bodies) {
            for (const PlanetObject* p : bodies->planets)
                if (p && p->transform() == body.get()) rank = BodyRank(p->name);
        }
        for (size_t d = 0; d < discBodies.size(); ++d)
            if (discBodies[d] == body.get()) own = int(d);
        add(label.get(), rank, own);
    }
    // Brighter stars carry bigger labels.
    for (const LiveLabel& l : m_starLabels) add(l.label.get(), 100.0f + (200.0f - l.star->fontSize), -1);
    for (const LiveLabel& l : m_constellationLabels) add(l.label.get(), 1000.0f, -1);

    // The screen in the labels' plane: a label moved off its place stays on it.
    const Vector2 s0 = toPlane(Vector3(0, 0, 0));
    const Vector2 s1 = toPlane(Vector3(float(Screen::width), float(Screen::height), 0));
    const Rect screen(std::min(s0.x, s1.x), std::min(s0.y, s1.y), std::fabs(s1.x - s0.x), std::fabs(s1.y - s0.y));
    LayOutLabels(m_boxes, m_keepClear, discs, &screen);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        auto* rect = dynamic_cast<RectTransform*>(m_boxLabels[i]);
        if (!rect) continue;
        rect->anchoredPosition = m_boxes[i].position;
        if (rect->gameObject()->activeSelf() != m_boxes[i].shown) rect->gameObject()->SetActive(m_boxes[i].shown);
    }
}

}  // namespace skymap
