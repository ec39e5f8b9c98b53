// Keeping the sky's labels truthful and apart, every frame: each label is laid out around its own
// object's screen point, among the other labelled objects and the stars drawn at least as bright,
// clear of the display's buttons and panels, the horizon's letters and the Sun's and Moon's discs.
#include <algorithm>
#include <cmath>

#include "core/Global.h"
#include "labels/DlgStarTips.h"
#include "labels/LabelLayout.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "sky/SkyObjects.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"

namespace skymap {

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

// A body's usual apparent magnitude: the stars at least this bright are what its label must not
// seem to name. Mars and Mercury vary most; these are their middling values.
float BodyMagnitude(PlanetName name) {
    switch (name) {
        case PlanetName::SUN: return -26.7f;
        case PlanetName::MOON: return -12.7f;
        case PlanetName::VENUS: return -4.2f;
        case PlanetName::JUPITER: return -2.3f;
        case PlanetName::MARS: return 0.7f;
        case PlanetName::MERCURY: return 0.2f;
        case PlanetName::SATURN: return 0.7f;
        case PlanetName::URANUS: return 5.7f;
        case PlanetName::NEPTUNE: return 7.8f;
        default: return 14.4f;  // Pluto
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

// How far round its point an object of that world radius is drawn, in the labels' plane.
float PlaneRadius(Camera& camera, const LabelPlane& toPlane, Vector3 world, float worldRadius) {
    const Vector3 sc = camera.WorldToScreenPoint(world);
    const Vector3 se = camera.WorldToScreenPoint(world + camera.transform()->up() * worldRadius);
    return (toPlane(Vector3(se.x, se.y, 0)) - toPlane(Vector3(sc.x, sc.y, 0))).magnitude();
}

bool OnScreen(const Vector3& s) {
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= float(Screen::width) && s.y <= float(Screen::height);
}

// The line to a label moved off its object: a thin bar under the label, from its object's edge
// to the label's.
void PlaceLeader(Transform* label, const LabelBox& box) {
    auto* line = dynamic_cast<RectTransform*>(label->Find("Leader"));
    if (!line) return;
    const bool wanted = box.shown && box.leader;
    if (line->gameObject()->activeSelf() != wanted) line->gameObject()->SetActive(wanted);
    if (!wanted) return;
    const Vector2 up = box.up.sqrMagnitude() > 0 ? box.up.normalized() : Vector2(0, 1);
    const Vector2 right(up.y, -up.x);
    auto local = [&](Vector2 p) {
        const Vector2 d = p - box.position;
        return Vector2(d.x * right.x + d.y * right.y, d.x * up.x + d.y * up.y);
    };
    const Vector2 from = local(box.leaderFrom), to = local(box.leaderTo);
    const Vector2 d = to - from;
    line->anchorMin = line->anchorMax = Vector2(0.5f, 0.5f);
    line->pivot = Vector2(0, 0.5f);
    line->anchoredPosition = from;
    line->sizeDelta = Vector2(d.magnitude(), DlgStarTips::LeaderWidth);
    line->localRotation = Quaternion::Euler(0, 0, std::atan2(d.y, d.x) * Mathf::Rad2Deg);
}

}  // namespace

float DlgStarTips::StarMagnitude(const StarObject& star) {
    if (star.dataNew) return star.dataNew->ApparentMagnitude;
    float m = 0;
    if (star.data && StarManager::ParseMagnitude(star.data->ApparentMagnitude, m)) return m;
    // A user star: back from the label size its magnitude gave it (30 at 9th, 60 at 2nd).
    return 9.0f - (star.fontSize - 30.0f) * 7.0f / 30.0f;
}

const std::vector<LabelMark>& DlgStarTips::StarMarks(float faintest) {
    Camera* camera = Camera::main();
    Transform* root = Global::GetCameraRoot();
    auto* layer = dynamic_cast<RectTransform*>(m_StarParent_Transform);
    const StarManager* manager = StarManager::Exists() ? &StarManager::singleton() : nullptr;
    if (!camera || !root || !layer || !manager) {
        m_marks.clear();
        return m_marks;
    }
    const Quaternion view = root->rotation();
    const float field = camera->fieldOfView;
    if (m_marksFrame == Time::frameCount && m_marksView == view && m_marksField == field && m_marksFaintest >= faintest &&
        m_marksScreen == Vector2(float(Screen::width), float(Screen::height)))
        return m_marks;
    m_marksFrame = Time::frameCount;
    m_marksView = view;
    m_marksField = field;
    m_marksFaintest = faintest;
    m_marksScreen = Vector2(float(Screen::width), float(Screen::height));
    m_marks.clear();
    // The magnitudes are read once for a star list.
    const auto& stars = manager->Stars;
    const StarObject* last = stars.empty() ? nullptr : stars.back().get();
    if (m_magnitudes.size() != stars.size() || m_magnitudesLast != last) {
        m_magnitudes.clear();
        for (const auto& s : stars) m_magnitudes.push_back(s ? StarMagnitude(*s) : 99.0f);
        m_magnitudesLast = last;
    }
    const LabelPlane toPlane(*layer);
    const Vector3 forward = root->forward();
    for (size_t i = 0; i < stars.size(); ++i) {
        const StarObject* s = stars[i].get();
        if (!s || m_magnitudes[i] > faintest || !s->trans || !manager->IsStarVisibleInCurrentMode(s)) continue;
        const Vector3 w = s->trans->position();
        if (Vector3::Dot(w, forward) <= 0) continue;
        const Vector3 sp = camera->WorldToScreenPoint(w);
        if (!OnScreen(sp)) continue;
        m_marks.push_back({toPlane(Vector3(sp.x, sp.y, 0)), m_magnitudes[i]});
    }
    return m_marks;
}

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
            discs.push_back({toPlane(Vector3(sc.x, sc.y, 0)), PlaneRadius(*camera, toPlane, c, t->lossyScale().x * 0.5f)});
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

    // Each label's object is where placement put the label less its lift above it.
    auto add = [&](Transform* label, float priority, int ownDisc, bool namesPoint, float magnitude, float radius) {
        if (!label || !label->parent() || !label->parent()->gameObject()->activeInHierarchy()) return;
        const Placed* placed = nullptr;
        for (const Placed& p : m_bases)
            if (p.label.get() == label) placed = &p;
        if (!placed || !placed->shown) return;
        const Text* text = label->gameObject()->GetComponentInChildren<Text>(true);
        if (!text || text->color.a <= 0) return;
        LabelBox box;
        box.size = Vector2(text->preferredWidth() + 8.0f, text->preferredHeight() + 4.0f);
        const Vector3 up = label->rotation() * Vector3(0, 1, 0);
        box.up = Vector2(up.x, up.y).sqrMagnitude() > 0 ? Vector2(up.x, up.y).normalized() : Vector2(0, 1);
        box.object = namesPoint ? placed->base - box.up * LabelHeight : placed->base;
        box.objectRadius = radius;
        box.priority = priority;
        box.ownDisc = ownDisc;
        box.namesPoint = namesPoint;
        box.magnitude = magnitude;
        box.mayLead = namesPoint;
        box.lastToGo = namesPoint && priority == 0;  // the Sun
        box.lastPlace = placed->place;
        m_boxes.push_back(box);
        m_boxLabels.push_back(label);
    };
    float faintest = -99;
    for (const auto& [body, label] : Binding) {
        float rank = 9, magnitude = 14.4f, radius = 0;
        int own = -1;
        if (bodies) {
            for (const PlanetObject* p : bodies->planets)
                if (p && p->transform() == body.get()) {
                    rank = BodyRank(p->name);
                    magnitude = BodyMagnitude(p->name);
                }
        }
        if (camera && body) radius = PlaneRadius(*camera, toPlane, body->position(), body->lossyScale().x * 0.5f);
        for (size_t d = 0; d < discBodies.size(); ++d)
            if (discBodies[d] == body.get()) own = int(d);
        const size_t before = m_boxes.size();
        add(label.get(), rank, own, true, magnitude, std::max(radius, 3.0f));
        if (m_boxes.size() > before) faintest = std::max(faintest, magnitude);
    }
    // Brighter stars carry bigger labels and are placed first.
    for (const LiveLabel& l : m_starLabels) {
        const StarObject& s = *l.star;
        const float magnitude = StarMagnitude(s);
        float radius = 3;
        if (camera && s.trans)
            radius = std::clamp(PlaneRadius(*camera, toPlane, s.trans->position(), s.trans->lossyScale().x), 3.0f, 24.0f);
        const size_t before = m_boxes.size();
        add(l.label.get(), 100.0f + (200.0f - s.fontSize), -1, true, magnitude, radius);
        if (m_boxes.size() > before) faintest = std::max(faintest, magnitude);
    }
    for (const LiveLabel& l : m_constellationLabels) add(l.label.get(), 1000.0f, -1, false, 0, 0);

    // The screen in the labels' plane: a label moved off its place stays on it.
    const Vector2 s0 = toPlane(Vector3(0, 0, 0));
    const Vector2 s1 = toPlane(Vector3(float(Screen::width), float(Screen::height), 0));
    const Rect screen(std::min(s0.x, s1.x), std::min(s0.y, s1.y), std::fabs(s1.x - s0.x), std::fabs(s1.y - s0.y));
    static const std::vector<LabelMark> none;
    const std::vector<LabelMark>& marks = faintest > -99 ? StarMarks(std::min(faintest, 7.0f)) : none;
    LayOutLabels(m_boxes, m_keepClear, discs, marks, &screen);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        auto* rect = dynamic_cast<RectTransform*>(m_boxLabels[i]);
        if (!rect) continue;
        for (Placed& p : m_bases)
            if (p.label.get() == m_boxLabels[i]) p.place = m_boxes[i].place;
        rect->anchoredPosition = m_boxes[i].position;
        if (rect->gameObject()->activeSelf() != m_boxes[i].shown) rect->gameObject()->SetActive(m_boxes[i].shown);
        PlaceLeader(rect, m_boxes[i]);
    }
}

}  // namespace skymap
