// The scene's objects: components and their enable notifications, scene objects (activation,
// components, children), transforms (hierarchy, sibling order, world placement) and rect
// transforms. The scene itself (creation, lookup, instantiation, destruction, behaviours) is in
// scene_world.cpp.
#include "platform/core/scene.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/task.h"

namespace skymap {

// ---- Component ----

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string kEmpty;
    return gameObject_ ? gameObject_->name : kEmpty;
}

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // The flag is stored in all cases, but the callback goes out only to an awoken component on an
    // active object in the scene. Otherwise AwakeAndEnable reads the flag when the object wakes.
    if (gameObject_ && gameObject_->InScene() && gameObject_->activeInHierarchy() && awoken_)
        gameObject_->SendEnable(*this, value);
}

// Queuing the component for destruction turns this false at once. The pending flag of the whole
// object is not consulted, so behaviours on a queued object keep running until ProcessDestroys
// takes it down.
bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyPending_ && gameObject_ && gameObject_->activeInHierarchy() && gameObject_->InScene();
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string n, bool rect) : name(std::move(n)) {
    std::unique_ptr<Transform> t;
    if (rect) {
        t = std::make_unique<RectTransform>();
    } else {
        t = std::make_unique<Transform>();
    }
    t->gameObject_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Cancelling comes first, so work tied to the token is told while children and components
    // still exist. Deletion by itself sends no OnDisable or OnDestroy; TearDown does that
    // beforehand.
    if (destroyCts_) destroyCts_->Cancel();
    while (!children_.empty()) children_.pop_back();
    // Last added first, the transform last: a component may still reach its transform.
    while (!components_.empty()) components_.pop_back();
}

RectTransform* SceneObject::rectTransform() const {
    return transform_->kind() == ComponentKind::RectTransform ? static_cast<RectTransform*>(transform_) : nullptr;
}

// Only the topmost object carries rootScene_, so the answer is found by climbing. Moving a subtree
// therefore means updating one object, and a template yields null at its root.
Scene* SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->rootScene_;
}

bool SceneObject::InScene() const { return scene() != nullptr; }

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    // The effective state is compared before and after, since flipping the flag under an inactive
    // ancestor changes nothing: both readings are false and no callback is sent. The object wakes
    // when that ancestor does.
    const bool was = activeInHierarchy();
    activeSelf_ = value;
    if (parent_) parent_->ChildrenChanged();
    const bool now = activeInHierarchy();
    if (was != now && InScene()) NotifyActivation(now);
}

// enabledNotified_ remembers which callback went out last, so OnEnable and OnDisable alternate
// however often this is called. It is set before the callback, which turns a nested repeat into a
// no-op. A component pending destruction can still be disabled but not enabled.
void SceneObject::SendEnable(Component& c, bool on) {
    if (on && !c.enabledNotified_ && c.enabled_ && !c.destroyPending_) {
        c.enabledNotified_ = true;
        c.OnEnable();
    } else if (!on && c.enabledNotified_) {
        c.enabledNotified_ = false;
        c.OnDisable();
    }
}

void SceneObject::AwakeAndEnable() {
    if (!activeSelf_) return;
    // Indices, not iterators: a callback may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // A disabled component is woken too; only the enable step looks at that flag. Each
        // component is woken and enabled before the next one is woken.
        if (!c->awoken_) {
            c->awoken_ = true;
            c->AwakeInternal();
        }
        // The awake callback may have removed the component or shifted the list, so c is compared
        // by address before it is used again.
        if (i < components_.size() && components_[i].get() == c) SendEnable(*c, true);
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->AwakeAndEnable();
}

void SceneObject::NotifyActivation(bool becameActive) {
    if (becameActive) {
        AwakeAndEnable();
        return;
    }
    if (!activeSelf_ && parent_ && !parent_->activeInHierarchy()) return;
    for (size_t i = 0; i < components_.size(); ++i) SendEnable(*components_[i], false);
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->activeSelf_) children_[i]->NotifyActivation(false);
}

const std::vector<SceneObject*>& SceneObject::activeChildren() const {
    if (activeChildrenStale_) {
        activeChildren_.clear();
        for (const auto& c : children_)
            if (c->activeSelf_) activeChildren_.push_back(c.get());
        activeChildrenStale_ = false;
    }
    return activeChildren_;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    if (!component) return;
    Component* c = component.get();
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    Scene* s = scene();
    // In a template the component is just stored. CloneTree depends on this: clones are attached
    // while the copy is outside the scene, and wake only once Instantiate has placed it.
    if (!s) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) s->Register(b);
    if (activeInHierarchy()) {
        c->awoken_ = true;
        c->AwakeInternal();
        SendEnable(*c, true);
    }
}

CancellationToken SceneObject::GetCancellationTokenOnDestroy() {
    if (!destroyCts_) destroyCts_ = std::make_unique<CancellationTokenSource>();
    return destroyCts_->Token();
}

namespace {
// Pre-order walk. A false from the visitor stops the entire search, because each level passes it
// upward, while an inactive child merely cuts off its own subtree. The visitor must not add or
// remove children, as the loop holds iterators into the list.
bool Visit(const SceneObject& o, bool includeInactive, const std::function<bool(const SceneObject&)>& visit) {
    if (!visit(o)) return false;
    for (const auto& child : o.children()) {
        if (!includeInactive && !child->activeSelf()) continue;
        if (!Visit(*child, includeInactive, visit)) return false;
    }
    return true;
}
}  // namespace

void SceneObject::VisitSubtree(bool includeInactive, const std::function<bool(const SceneObject&)>& visit) const {
    if (!includeInactive && !activeInHierarchy()) return;
    Visit(*this, includeInactive, visit);
}

// ---- Transform ----

Transform* Transform::parent() const {
    SceneObject* p = gameObject() ? gameObject()->parent_ : nullptr;
    return p ? p->transform_ : nullptr;
}

int Transform::childCount() const { return static_cast<int>(gameObject()->children_.size()); }

Transform* Transform::GetChild(int index) const {
    const auto& ch = gameObject()->children_;
    if (index < 0 || index >= static_cast<int>(ch.size())) return nullptr;
    return ch[size_t(index)]->transform_;
}

// Takes the first child that matches at each level, inactive ones included, and never backtracks:
// if two children are called 'a' and only the second holds 'b', 'a/b' finds nothing. Empty
// segments are skipped, so 'a//b/' equals 'a/b' and an empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (const auto& child : t->gameObject()->children_)
            if (child->name == part) {
                next = child->transform_;
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (Transform* p = t->parent()) t = p;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent())
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    auto* list = SceneObject::SiblingList(gameObject());
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == gameObject()) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    auto* list = SceneObject::SiblingList(gameObject());
    if (!list || list->empty()) return;
    int from = GetSiblingIndex();
    int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    if (from == to) return;
    // Removal comes before insertion, so index means the final place. With A, B, C, D and A sent
    // to 2, erasing leaves B, C, D and inserting gives B, C, A, D. The erased slot is already
    // null, so nothing is deleted.
    auto item = std::move((*list)[size_t(from)]);
    list->erase(list->begin() + from);
    list->insert(list->begin() + to, std::move(item));
    if (SceneObject* p = gameObject()->parent_) p->ChildrenChanged();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    SceneObject* self = gameObject();
    SceneObject* np = newParent ? newParent->gameObject() : nullptr;
    if (np == self->parent_) return;
    // Climbing from the new parent also catches an object being parented to itself. Every refusal
    // comes before the first change, so a rejected call leaves the tree as it was.
    for (SceneObject* o = np; o; o = o->parent_)
        if (o == self) {
            Log::Error("SetParent: '" + self->name + "' cannot become a child of its own descendant");
            return;
        }
    Scene* from = self->scene();
    // Without a new parent the object becomes a root of its current scene. A template's child
    // cannot do that, because there is no scene to own it, but it may move within templates, where
    // both scenes are null.
    Scene* to = np ? np->scene() : from;
    if (from != to || (!np && !from)) {
        Log::Error("SetParent: '" + self->name + "' cannot move between the scene and a template");
        return;
    }
    const Vector3 pos = position();
    const Quaternion rot = rotation();
    const Vector3 scale = lossyScale();
    const bool was = self->activeInHierarchy();

    auto* oldList = SceneObject::SiblingList(self);
    if (!oldList) {
        Log::Error("SetParent: '" + self->name + "' is a detached template root; instantiate it instead");
        return;
    }
    std::unique_ptr<SceneObject> owned;
    for (auto it = oldList->begin(); it != oldList->end(); ++it)
        if (it->get() == self) {
            owned = std::move(*it);
            oldList->erase(it);
            break;
        }
    if (self->parent_) self->parent_->ChildrenChanged();
    // SiblingList picks the owning list from parent_ and rootScene_, so both change before the
    // push. Exactly one of them is set afterwards.
    self->parent_ = np;
    self->rootScene_ = np ? nullptr : from;
    SceneObject::SiblingList(self)->push_back(std::move(owned));
    if (np) np->ChildrenChanged();

    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vector3 ps = newParent ? newParent->lossyScale() : Vector3(1, 1, 1);
        // A zero parent scale cannot be divided out, so the world value is kept: 6 under a parent
        // scale of 2 becomes 3, under 0 it stays 6.
        auto div = [](float a, float b) { return b != 0.f ? a / b : a; };
        localScale = Vector3(div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z));
    }
    const bool now = self->activeInHierarchy();
    if (was != now && from) self->NotifyActivation(now);
}

Vector3 Transform::position() const {
    Transform* p = parent();
    return p ? p->localToWorldMatrix().MultiplyPoint3x4(EffectiveLocalPosition()) : EffectiveLocalPosition();
}

void Transform::SetPosition(Vector3 world) {
    Transform* p = parent();
    SetEffectiveLocalPosition(p ? p->worldToLocalMatrix().MultiplyPoint3x4(world) : world);
}

Quaternion Transform::rotation() const {
    Quaternion r = localRotation;
    for (Transform* p = parent(); p; p = p->parent()) r = p->localRotation * r;
    return r;
}

void Transform::SetRotation(Quaternion world) {
    Transform* p = parent();
    // Removes the parent's world rotation from the wanted one: with the parent at 90 degrees about
    // y and 120 wanted, the local value is 30. Normalising keeps rounding from building up, which
    // matters because Inverse assumes unit length.
    localRotation = p ? (Quaternion::Inverse(p->rotation()) * world).normalized() : world;
}

// Multiplies scales component by component and ignores rotation, so it is only approximate for a
// rotated child of an unevenly scaled parent, where the true result is a skew.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    for (Transform* p = parent(); p; p = p->parent()) s = Vector3::Scale(s, p->localScale);
    return s;
}

Vector3 Transform::TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint3x4(local); }
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    return worldToLocalMatrix().MultiplyPoint3x4(world);
}
Vector3 Transform::TransformVector(Vector3 local) const { return localToWorldMatrix().MultiplyVector(local); }
Vector3 Transform::InverseTransformVector(Vector3 world) const {
    return worldToLocalMatrix().MultiplyVector(world);
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes. The world case multiplies on
        // the left and goes through SetRotation, which converts back to the parent's frame.
        localRotation = (localRotation * q).normalized();
    } else {
        SetRotation(q * rotation());
    }
}

void Transform::Rotate(Vector3 axis, float degrees, Space relativeTo) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self) {
        localRotation = (localRotation * q).normalized();
    } else {
        SetRotation(q * rotation());
    }
}

// Swings the offset from the point, then turns the object by the same amount. For an object at (3,
// 0, 0), 180 degrees about y around (1, 0, 0) flips the offset (2, 0, 0) and lands it at (-1, 0,
// 0).
void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
    SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 m = localMatrix();
    for (Transform* p = parent(); p; p = p->parent()) m = p->localMatrix() * m;
    return m;
}

// ---- RectTransform ----

Rect RectTransform::parentRect() const {
    if (SceneObject* p = gameObject() ? gameObject()->parent() : nullptr)
        if (RectTransform* rt = p->rectTransform()) return rt->rect();
    return Rect();
}

Rect RectTransform::rect() const {
    Rect pr = parentRect();
    // The part of the parent spanned by the anchors, plus sizeDelta. In a 200 x 100 parent with
    // anchors (0, 0) to (1, 0.5) and sizeDelta (-20, 10), the size is 180 x 60; a centred pivot
    // then gives Rect(-90, -30, 180, 60), measured from the pivot.
    Vector2 size = Vector2::Scale(pr.size(), anchorMax - anchorMin) + sizeDelta;
    return Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
}

Vector3 RectTransform::EffectiveLocalPosition() const {
    Rect pr = parentRect();
    // The pivot picks a point between the anchors, and anchoredPosition is the offset from it. If
    // that parent's rect starts at (-100, -50), the same anchors and pivot give (0.5, 0.25), which
    // is (0, -25) before the offset. The x and y of localPosition are not used.
    Vector2 anchorRef(anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x,
                        anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y);
    Vector2 p = pr.min() + Vector2::Scale(pr.size(), anchorRef) + anchoredPosition;
    return {p.x, p.y, localPosition.z};
}

void RectTransform::SetEffectiveLocalPosition(Vector3 local) {
    Vector3 current = EffectiveLocalPosition();
    anchoredPosition += Vector2(local.x - current.x, local.y - current.y);
    localPosition.z = local.z;
}

// Moves the minimum corner while the maximum corner stays put. With width 100 and pivot 0.25,
// moving the left edge by 10 leaves width 90, and the pivot goes from 25 to 10 + 22.5 = 32.5, a
// shift of 7.5 = 10 * (1 - 0.25).
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - offsetMin();
    sizeDelta -= offset;
    anchoredPosition += Vector2::Scale(offset, Vector2(1, 1) - pivot);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - offsetMax();
    sizeDelta += offset;
    anchoredPosition += Vector2::Scale(offset, pivot);
}

void RectTransform::StretchToParent() {
    anchorMin = Vector2(0, 0);
    anchorMax = Vector2(1, 1);
    anchoredPosition = Vector2();
    sizeDelta = Vector2();
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    Rect r = rect();
    corners[0] = Vector3(r.xMin(), r.yMin(), 0);
    corners[1] = Vector3(r.xMin(), r.yMax(), 0);
    corners[2] = Vector3(r.xMax(), r.yMax(), 0);
    corners[3] = Vector3(r.xMax(), r.yMin(), 0);
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    GetLocalCorners(corners);
    Matrix4x4 m = localToWorldMatrix();
    for (int i = 0; i < 4; ++i) corners[i] = m.MultiplyPoint3x4(corners[i]);
}

}  // namespace skymap
