// Keeping the sky's labels truthful and apart, every frame: each label is laid out around its own
// object's screen point, among the other labelled objects and the stars drawn at least as bright,
// clear of the display's buttons and panels, the horizon's letters and the Sun's and Moon's discs.
#include <algorithm>
#include <cmath>
#include <optional>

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

// How far round its centre a body is drawn, in world units: its mesh's half extent at its scale.
// The legacy bodies are pictures on a flat quad (no depth) with the disc inside: the Sun's disc
// fills 0.57 of the picture's half-width (its glow the rest), a planet's 0.92 (tools/assets).
float BodyRadius(const Transform& body, PlanetName name) {
    float half = 0.5f;  // a unit mesh
    bool flat = false;
    if (const MeshFilter* mf = body.gameObject()->GetComponent<MeshFilter>(); mf && mf->sharedMesh) {
        const Vector3 e = mf->sharedMesh->bounds().extents;
        half = std::max(e.x, e.y);
        flat = e.z == 0;
    }
    const float share = !flat ? 1.0f : name == PlanetName::SUN ? 0.57f : 0.92f;
    return half * share * body.lossyScale().x;
}

// The camera's own point-to-pixel projection, made once for a pass: thousands of points may go
// through it.
struct Projector {
    explicit Projector(const Camera& camera) {
        const CameraProjection p = camera.projection();
        toCamera = Matrix4x4::Inverse(p.cameraToWorld);
        up = p.cameraToWorld.MultiplyVector(Vector3(0, 1, 0));
        t = std::tan(p.fieldOfView * 0.5f * Mathf::Deg2Rad);
        aspect = p.aspect();
        width = float(p.pixelWidth);
        height = float(p.pixelHeight);
    }
    // Screen pixels from the bottom left; z the depth along the view (not above 0 behind).
    Vector3 operator()(Vector3 world) const {
        Vector3 c = toCamera.MultiplyPoint3x4(world);
        if (c.z == 0) c.z = 1e-20f;
        return Vector3((c.x / (c.z * t * aspect) + 1) * 0.5f * width, (c.y / (c.z * t) + 1) * 0.5f * height, c.z);
    }
    Matrix4x4 toCamera;
    Vector3 up;
    float t = 1, aspect = 1, width = 0, height = 0;
};

// How far round its point an object of that world radius is drawn, in the labels' plane.
float PlaneRadius(const Projector& project, const LabelPlane& toPlane, Vector3 world, float worldRadius) {
    const Vector3 sc = project(world);
    const Vector3 se = project(world + project.up * worldRadius);
    return (toPlane(Vector3(se.x, se.y, 0)) - toPlane(Vector3(sc.x, sc.y, 0))).magnitude();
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
    // The stars by magnitude, read once for a star list, so a pass stops at the faintest wanted.
    const auto& stars = manager->Stars;
    const StarObject* last = stars.empty() ? nullptr : stars.back().get();
    if (m_byMagnitude.size() != stars.size() || m_magnitudesLast != last) {
        m_byMagnitude.clear();
        for (const auto& s : stars)
            if (s) m_byMagnitude.push_back({s.get(), StarMagnitude(*s)});
        std::stable_sort(m_byMagnitude.begin(), m_byMagnitude.end(),
                         [](const StarByMagnitude& a, const StarByMagnitude& b) { return a.magnitude < b.magnitude; });
        m_magnitudesLast = last;
    }
    const Projector project(*camera);
    const LabelPlane toPlane(*layer);
    const Transform* parent = nullptr;
    Matrix4x4 parentToWorld = Matrix4x4::identity;
    // The stars' parents' placements once each.
    for (const StarByMagnitude& e : m_byMagnitude) {
        if (e.magnitude > faintest) break;
        const StarObject* s = e.star;
        if (!s->trans || !manager->IsStarVisibleInCurrentMode(s)) continue;
        if (s->trans->parent() != parent || !parent) {
            parent = s->trans->parent();
            parentToWorld = parent ? parent->localToWorldMatrix() : Matrix4x4::identity;
        }
        const Vector3 p = project(parentToWorld.MultiplyPoint3x4(s->trans->localPosition));
        const float x = p.x, y = p.y;
        if (p.z <= 0 || x < 0 || y < 0 || x > project.width || y > project.height) continue;
        m_marks.push_back({toPlane(Vector3(x, y, 0)), e.magnitude});
    }
    return m_marks;
}

void DlgStarTips::ResolveOverlaps() {
    auto* layer = dynamic_cast<RectTransform*>(m_StarParent_Transform);
    if (!layer) return;
    const LabelPlane toPlane(*layer);
    m_boxes.clear();
    m_boxLabels.clear();
    m_boxBases.clear();

    // The discs of the Sun and the Moon, which no other label may cover.
    std::vector<LabelDisc>& discs = m_discs;
    std::vector<Transform*>& discBodies = m_discBodies;
    discs.clear();
    discBodies.clear();
    Camera* camera = Camera::main();
    Transform* root = Global::GetCameraRoot();
    const SunSystemManager* bodies = SunSystemManager::Exists() ? &SunSystemManager::singleton() : nullptr;
    std::optional<Projector> project;
    if (camera) project.emplace(*camera);
    if (bodies && camera && root) {
        for (const PlanetObject* p : bodies->planets) {
            Transform* t = p ? p->transform() : nullptr;
            if (!t || (p->name != PlanetName::SUN && p->name != PlanetName::MOON) || !t->gameObject()->activeInHierarchy())
                continue;
            const Vector3 c = t->position();
            if (Vector3::Dot(c.normalized(), root->forward()) <= 0) continue;
            const Vector3 sc = (*project)(c);
            discs.push_back({toPlane(Vector3(sc.x, sc.y, 0)), PlaneRadius(*project, toPlane, c, BodyRadius(*t, p->name))});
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
                        const Vector3 s = (*project)(t->TransformPoint(local));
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
        const auto placed = std::find_if(m_bases.begin(), m_bases.end(), [label](const Placed& p) { return p.label.get() == label; });
        if (placed == m_bases.end() || !placed->shown) return;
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
        m_boxBases.push_back(size_t(placed - m_bases.begin()));
    };
    float faintest = -99;
    for (const auto& [body, label] : Binding) {
        float rank = 9, magnitude = 14.4f, radius = 0;
        PlanetName name = PlanetName::PLUTO;
        int own = -1;
        if (bodies) {
            for (const PlanetObject* p : bodies->planets)
                if (p && p->transform() == body.get()) {
                    name = p->name;
                    rank = BodyRank(p->name);
                    magnitude = BodyMagnitude(p->name);
                }
        }
        if (project && body) radius = PlaneRadius(*project, toPlane, body->position(), BodyRadius(*body, name));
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
        if (project && s.trans)
            radius = std::clamp(PlaneRadius(*project, toPlane, s.trans->position(), s.trans->lossyScale().x), 3.0f, 24.0f);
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
        m_bases[m_boxBases[i]].place = m_boxes[i].place;
        rect->anchoredPosition = m_boxes[i].position;
        if (rect->gameObject()->activeSelf() != m_boxes[i].shown) rect->gameObject()->SetActive(m_boxes[i].shown);
        PlaceLeader(rect, m_boxes[i]);
    }
}

}  // namespace skymap
