// The scene: objects in a parent/child hierarchy, each with a transform and components.
// The scene owns its root objects; an object owns its components and its children. Everything
// else holds raw pointers only within a frame, or Handle<T> across frames (reads null once the
// object is destroyed). Destroy takes effect at the end of the frame.
//
// Lifecycle (objects in the scene only; detached templates get none of it):
//   AddComponent → Awake (when the object is active in the hierarchy, else on first activation)
//   → OnEnable (active and enabled). Behaviour: Start before its first Update; Update and
//   LateUpdate each frame while active and enabled. Destroy → OnDisable → OnDestroy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

namespace skymap {

class SceneObject;
class Transform;
class RectTransform;
class Scene;
class CancellationToken;
class CancellationTokenSource;

// Anything a Handle can point at: it carries a liveness token that ends with the object.
class Object {
public:
    Object() : life_(std::make_shared<char>(0)) {}
    Object(const Object&) : life_(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;
    std::weak_ptr<const void> LifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

// A weak reference: reads null once its object is destroyed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* p) : ptr_(p) {
        if (p) life_ = p->LifeToken();
    }
    template <class U>
    Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}

    T* get() const { return ptr_ && !life_.expired() ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { *this = Handle(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const void> life_;
};

// Maps the objects and components of a template to their copies while Instantiate runs.
class CloneMap {
public:
    // The copy of `original` when it was part of the copied tree, else `original` itself.
    template <class T>
    T* Get(T* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? original : static_cast<T*>(it->second);
    }
    void Add(const Object* from, Object* to) { map_.emplace(from, to); }

private:
    std::unordered_map<const Object*, Object*> map_;
};

// What the walks over every object each frame (the scene renderer, the canvas, the raycaster) look
// for: set by the constructor of the class named, kept by its subclasses, so a walk switches on a
// byte instead of casting each component. Every other component is Other.
enum class ComponentKind : std::uint8_t {
    Other,
    MeshFilter,
    MeshRenderer,
    LineRenderer,
    TextMesh,
    Light,
    RectTransform,
    Canvas,
    Graphic,  // a Graphic that is none of the three below
    Image,
    RawImage,
    Text,
    Mask,
    Shadow,
};

class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), kind_(o.kind_), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    SceneObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    // OnEnable/OnDisable follow when the object is active in the hierarchy.
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    // A copy for Instantiate; the default (nullptr) leaves the component out of the copy.
    // SKYMAP_CLONEABLE(Type) implements it by copy construction.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // After a whole tree is copied: point references into the template at the copies.
    virtual void OnInstantiated(const CloneMap& /*map*/) {}

    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    ComponentKind kind() const { return kind_; }

protected:
    explicit Component(ComponentKind kind) : kind_(kind) {}
    virtual void AwakeInternal() {}

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* gameObject_ = nullptr;
    ComponentKind kind_ = ComponentKind::Other;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledNotified_ = false;  // OnEnable sent, OnDisable not yet
    bool destroyPending_ = false;
};

#define SKYMAP_CLONEABLE(Type)                                        \
    std::unique_ptr<::skymap::Component> Clone() const override {   \
        return std::make_unique<Type>(*this);                         \
    }

// A component with per-frame calls from the frame loop.
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o) {}
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}

private:
    friend class Scene;
    friend class SceneObject;
    void AwakeInternal() override { Awake(); }
    bool started_ = false;
    int slot_ = -1;  // index in the scene's behaviour list
};

enum class Space { World, Self };

class Transform : public Component {
public:
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale{1, 1, 1};

    Transform() = default;
    Transform(const Transform& o)
        : Component(o), localPosition(o.localPosition), localRotation(o.localRotation), localScale(o.localScale) {}

    // Hierarchy
    Transform* parent() const;
    // Keeps the world placement unless told otherwise. Refuses a cycle, or moving between the
    // scene and a detached template (logged).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    // Relative path "a/b/c" through children (inactive ones included); null when absent.
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;  // true for itself too
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // World placement
    Vector3 position() const;
    void SetPosition(Vector3 world);
    Quaternion rotation() const;
    void SetRotation(Quaternion world);
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { localRotation = Quaternion::Euler(e); }
    void SetPositionAndRotation(Vector3 p, Quaternion r) { SetPosition(p); SetRotation(r); }
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
    Vector3 TransformVector(Vector3 local) const;
    Vector3 InverseTransformVector(Vector3 world) const;

    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3(0, 1, 0));
    void LookAt(const Transform& target, Vector3 worldUp = Vector3(0, 1, 0)) { LookAt(target.position(), worldUp); }
    void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);
    void Translate(Vector3 delta, Space relativeTo = Space::Self);

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return Matrix4x4::Inverse(localToWorldMatrix()); }
    // The translation actually used for this transform's local matrix (a RectTransform derives
    // its x and y from its anchors).
    virtual Vector3 EffectiveLocalPosition() const { return localPosition; }
    Matrix4x4 localMatrix() const { return Matrix4x4::TRS(EffectiveLocalPosition(), localRotation, localScale); }

    SKYMAP_CLONEABLE(Transform)

protected:
    explicit Transform(ComponentKind kind) : Component(kind) {}
    // Sets the local translation so that EffectiveLocalPosition() becomes `local`.
    virtual void SetEffectiveLocalPosition(Vector3 local) { localPosition = local; }
};

// The transform of objects made with rect = true (UI elements). Its x/y placement comes from the
// anchors inside the parent RectTransform's rect; a root (no RectTransform parent) sits at
// anchoredPosition with size sizeDelta — the canvas sets those. localPosition.z is kept.
class RectTransform : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};

    RectTransform() : Transform(ComponentKind::RectTransform) {}
    RectTransform(const RectTransform&) = default;

    // In local space: the minimum corner relative to the pivot, and the size.
    Rect rect() const;
    // The parent RectTransform's rect, or a zero rect at the origin for a root.
    Rect parentRect() const;
    // bottom-left, top-left, top-right, bottom-right
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;
    // Edges relative to the anchors (the engine's offsetMin / offsetMax).
    Vector2 offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
    Vector2 offsetMax() const { return anchoredPosition + Vector2::Scale(sizeDelta, Vector2(1, 1) - pivot); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Stretches to fill the parent rect (anchors 0..1, zero offsets).
    void StretchToParent();

    Vector3 EffectiveLocalPosition() const override;
    SKYMAP_CLONEABLE(RectTransform)

protected:
    void SetEffectiveLocalPosition(Vector3 local) override;
};

class SceneObject : public Object {
public:
    std::string name;
    int layer = 0;

    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    Transform* transform() const { return transform_; }
    RectTransform* rectTransform() const;  // null unless made with rect = true
    SceneObject* parent() const { return parent_; }
    // The scene holding this object; null for a detached template.
    Scene* scene() const;

    void SetActive(bool value);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Set by Destroy until the end of the frame.
    bool destroyPending() const { return destroyPending_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    // This object first, then its descendants depth-first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](const SceneObject& o) {
            o.GetComponents<T>(out);
            return true;
        });
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The first component of that kind: GetComponent without a cast, for the walks each frame.
    Component* ComponentOfKind(ComponentKind kind) const {
        for (const auto& c : components_)
            if (c->kind() == kind) return c.get();
        return nullptr;
    }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    // The children that are active themselves, in order; made again only after a child is added,
    // removed, moved or switched on or off, so the walks each frame skip a parent's thousands of
    // switched-off children (the stars drawn by the merged meshes) without reading each one.
    const std::vector<SceneObject*>& activeChildren() const;

    // Cancelled when this object is destroyed: tasks working on it pass it to their waits.
    CancellationToken GetCancellationTokenOnDestroy();

    void AttachComponent(std::unique_ptr<Component> component);

    // Pre-order walk; `visit` returns false to stop. Inactive subtrees skipped unless asked.
    void VisitSubtree(bool includeInactive, const std::function<bool(const SceneObject&)>& visit) const;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    SceneObject(std::string name, bool rect);

    bool InScene() const;
    void NotifyActivation(bool becameActive);  // subtree whose activeInHierarchy flipped
    void AwakeAndEnable();                      // subtree, after it became active in the scene
    void SendEnable(Component& c, bool on);
    // The list that holds `o`: its parent's children or its scene's roots (null for a detached root).
    static std::vector<std::unique_ptr<SceneObject>>* SiblingList(SceneObject* o);
    // After this object's children list or one child's activeSelf changed.
    void ChildrenChanged() { activeChildrenStale_ = true; }

    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<SceneObject>> children_;
    mutable std::vector<SceneObject*> activeChildren_;
    mutable bool activeChildrenStale_ = true;
    SceneObject* parent_ = nullptr;
    Transform* transform_ = nullptr;
    Scene* rootScene_ = nullptr;  // set on scene roots only
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    std::unique_ptr<CancellationTokenSource> destroyCts_;
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Current();

    // A new object at the parent's origin (a root when parent is null). A parent inside a detached
    // template adds to that template.
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr, bool rect = false);
    // A template that lives outside the scene (no lifecycle calls), owned by the caller.
    static std::unique_ptr<SceneObject> CreateDetached(std::string name, bool rect = false);

    // "Root/Child/…" from the scene's roots; active objects only, as the engine finds them.
    SceneObject* Find(std::string_view path) const;
    // The first object named `name` in `root` (itself included) or, with no root, in the whole scene;
    // depth-first, inactive objects included.
    SceneObject* FindDepthFirst(Transform* root, std::string_view name) const;

    // A copy of `original` and its subtree (components through Clone), with the template's local
    // placement under `parent`, and the template's name.
    SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
    // Takes effect at the end of the frame; children go with their parent.
    void Destroy(SceneObject* obj);
    void Destroy(Component* component);
    void DestroyImmediate(SceneObject* obj);
    // Runs the pending destroys (the frame loop calls it last in each frame).
    void ProcessDestroys();
    // Removes every object at once (tests, shutdown).
    void Clear();

    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }

    // The frame loop's behaviour passes.
    void RunStart();
    void RunUpdate();
    void RunLateUpdate();

private:
    friend class SceneObject;
    friend class Transform;
    void Register(Behaviour* b);
    void Unregister(Behaviour* b);
    void Compact();
    void TearDown(SceneObject& obj);  // OnDisable/OnDestroy for a subtree about to go
    void Remove(SceneObject* obj);    // unlinks and deletes
    void Adopt(SceneObject& obj);     // registers a subtree's behaviours
    static std::unique_ptr<SceneObject> CloneTree(const SceneObject& src, CloneMap& map);

    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Handle<SceneObject>> pendingObjects_;
    std::vector<Handle<Component>> pendingComponents_;
    int iterating_ = 0;
    bool holes_ = false;
};

// Shorthands for the current scene.
inline SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr) {
    return Scene::Current().Instantiate(original, parent);
}
inline void Destroy(SceneObject* obj) { Scene::Current().Destroy(obj); }
inline void Destroy(Component* c) { Scene::Current().Destroy(c); }

}  // namespace skymap
