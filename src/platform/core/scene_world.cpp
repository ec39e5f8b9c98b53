// The scene: objects made and found by path or by name, instantiation by cloning, destruction at
// the end of the frame, and the behaviours' start and updates. The objects themselves are in
// scene.cpp.
#include "platform/core/scene.h"

#include <exception>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/task.h"

namespace skymap {

// ---- Scene ----

Scene::Scene() = default;

Scene::~Scene() {
    // No callbacks at shutdown: other singletons may already be gone.
    while (!roots_.empty()) roots_.pop_back();
}

Scene& Scene::Current() {
    static Scene scene;
    return scene;
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent, bool rect) {
    std::unique_ptr<SceneObject> obj(new SceneObject(std::move(name), rect));
    SceneObject* raw = obj.get();
    if (parent) {
        raw->parent_ = parent->gameObject();
        parent->gameObject()->children_.push_back(std::move(obj));
        raw->parent_->ChildrenChanged();
    } else {
        raw->rootScene_ = this;
        roots_.push_back(std::move(obj));
    }
    return raw;
}

std::unique_ptr<SceneObject> Scene::CreateDetached(std::string name, bool rect) {
    return std::unique_ptr<SceneObject>(new SceneObject(std::move(name), rect));
}

SceneObject* Scene::Find(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (slash == std::string_view::npos) {
        // A bare name: the first active object of that name anywhere.
        SceneObject* found = nullptr;
        for (const auto& r : roots_) {
            r->VisitSubtree(false, [&](const SceneObject& o) {
                if (o.name == first) found = const_cast<SceneObject*>(&o);
                return found == nullptr;
            });
            if (found) return found;
        }
        return nullptr;
    }
    for (const auto& r : roots_) {
        if (r->name != first) continue;
        Transform* t = r->transform()->Find(rest);
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
    return nullptr;
}

SceneObject* Scene::FindDepthFirst(Transform* root, std::string_view name) const {
    SceneObject* found = nullptr;
    auto visit = [&](const SceneObject& o) {
        if (o.name == name) found = const_cast<SceneObject*>(&o);
        return found == nullptr;
    };
    if (root) {
        root->gameObject()->VisitSubtree(true, visit);
        return found;
    }
    for (const auto& r : roots_) {
        r->VisitSubtree(true, visit);
        if (found) break;
    }
    return found;
}

namespace {

void CopyPlacement(const Transform& from, Transform& to) {
    to.localPosition = from.localPosition;
    to.localRotation = from.localRotation;
    to.localScale = from.localScale;
    auto* rf = dynamic_cast<const RectTransform*>(&from);
    auto* rt = dynamic_cast<RectTransform*>(&to);
    if (rf && rt) {
        rt->anchorMin = rf->anchorMin;
        rt->anchorMax = rf->anchorMax;
        rt->pivot = rf->pivot;
        rt->anchoredPosition = rf->anchoredPosition;
        rt->sizeDelta = rf->sizeDelta;
    }
}

void CollectComponents(SceneObject& o, std::vector<Component*>& out) {
    for (auto& c : o.components()) out.push_back(c.get());
    for (auto& ch : o.children()) CollectComponents(*ch, out);
}

}  // namespace

std::vector<std::unique_ptr<SceneObject>>* SceneObject::SiblingList(SceneObject* o) {
    if (o->parent_) return &o->parent_->children_;
    if (o->rootScene_) return &o->rootScene_->roots_;
    return nullptr;
}

std::unique_ptr<SceneObject> Scene::CloneTree(const SceneObject& src, CloneMap& map) {
    auto copy = CreateDetached(src.name, src.rectTransform() != nullptr);
    copy->layer = src.layer;
    copy->activeSelf_ = src.activeSelf_;
    CopyPlacement(*src.transform(), *copy->transform());
    map.Add(&src, copy.get());
    map.Add(src.transform(), copy->transform());
    for (const auto& c : src.components_) {
        if (c.get() == src.transform_) continue;
        if (auto clone = c->Clone()) {
            clone->awoken_ = false;
            clone->enabledNotified_ = false;
            clone->destroyPending_ = false;
            map.Add(c.get(), clone.get());
            copy->AttachComponent(std::move(clone));
        }
    }
    for (const auto& child : src.children_) {
        if (child->destroyPending_) continue;
        auto cc = CloneTree(*child, map);
        cc->parent_ = copy.get();
        copy->children_.push_back(std::move(cc));
    }
    return copy;
}

void Scene::Adopt(SceneObject& o) {
    for (auto& c : o.components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) Register(b);
    for (auto& ch : o.children_) Adopt(*ch);
}

SceneObject* Scene::Instantiate(const SceneObject& original, Transform* parent) {
    CloneMap map;
    std::unique_ptr<SceneObject> copy = CloneTree(original, map);
    std::vector<Component*> all;
    CollectComponents(*copy, all);
    for (Component* c : all) c->OnInstantiated(map);

    SceneObject* raw = copy.get();
    if (parent) {
        raw->parent_ = parent->gameObject();
        parent->gameObject()->children_.push_back(std::move(copy));
        raw->parent_->ChildrenChanged();
    } else {
        raw->rootScene_ = this;
        roots_.push_back(std::move(copy));
    }
    if (raw->InScene()) {
        Adopt(*raw);
        if (raw->activeInHierarchy()) raw->AwakeAndEnable();
    }
    return raw;
}

void Scene::Destroy(SceneObject* obj) {
    if (!obj || obj->destroyPending_) return;
    if (!obj->parent_ && !obj->rootScene_) {
        Log::Warning("Destroy: '" + obj->name + "' is a detached template; its owner releases it");
        return;
    }
    obj->destroyPending_ = true;
    pendingObjects_.emplace_back(obj);
}

void Scene::Destroy(Component* component) {
    if (!component || component->destroyPending_) return;
    if (component->gameObject_ && component == component->gameObject_->transform_) {
        Log::Error("Destroy: a transform goes only with its object");
        return;
    }
    component->destroyPending_ = true;
    pendingComponents_.emplace_back(component);
}

void Scene::TearDown(SceneObject& obj) {
    const bool inScene = obj.InScene();
    if (obj.destroyCts_) obj.destroyCts_->Cancel();
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        if (inScene) obj.SendEnable(*c, false);
        if (c->awoken_) {
            c->awoken_ = false;
            c->OnDestroy();
        }
        if (auto* b = dynamic_cast<Behaviour*>(c)) Unregister(b);
    }
    for (size_t i = 0; i < obj.children_.size(); ++i) TearDown(*obj.children_[i]);
}

void Scene::Remove(SceneObject* obj) {
    auto* list = SceneObject::SiblingList(obj);
    if (!list) return;
    for (auto it = list->begin(); it != list->end(); ++it)
        if (it->get() == obj) {
            std::unique_ptr<SceneObject> dying = std::move(*it);
            list->erase(it);
            if (obj->parent_) obj->parent_->ChildrenChanged();
            return;  // deleted here, after leaving the list
        }
}

void Scene::DestroyImmediate(SceneObject* obj) {
    if (!obj) return;
    if (!obj->parent_ && !obj->rootScene_) {
        Log::Warning("DestroyImmediate: '" + obj->name + "' is a detached template; its owner releases it");
        return;
    }
    TearDown(*obj);
    Remove(obj);
}

void Scene::ProcessDestroys() {
    // OnDestroy may destroy more; those go in the same pass.
    for (int round = 0; round < 16 && (!pendingObjects_.empty() || !pendingComponents_.empty()); ++round) {
        auto components = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& h : components) {
            Component* c = h.get();
            if (!c || !c->gameObject_) continue;
            SceneObject* o = c->gameObject_;
            if (o->InScene()) o->SendEnable(*c, false);
            if (c->awoken_) {
                c->awoken_ = false;
                c->OnDestroy();
            }
            if (auto* b = dynamic_cast<Behaviour*>(c)) Unregister(b);
            auto& list = o->components_;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->get() == c) {
                    std::unique_ptr<Component> dying = std::move(*it);
                    list.erase(it);
                    break;
                }
        }
        auto objects = std::move(pendingObjects_);
        pendingObjects_.clear();
        for (auto& h : objects) {
            SceneObject* o = h.get();
            if (!o) continue;  // went with its parent
            TearDown(*o);
            Remove(o);
        }
    }
    if (!iterating_) Compact();
}

void Scene::Clear() {
    // Indices: a teardown callback may still add roots; those go without callbacks.
    for (size_t i = 0; i < roots_.size(); ++i) TearDown(*roots_[i]);
    while (!roots_.empty()) roots_.pop_back();
    pendingObjects_.clear();
    pendingComponents_.clear();
    behaviours_.clear();
    holes_ = false;
}

void Scene::Register(Behaviour* b) {
    if (b->slot_ >= 0) return;
    b->slot_ = static_cast<int>(behaviours_.size());
    behaviours_.push_back(b);
}

void Scene::Unregister(Behaviour* b) {
    if (b->slot_ < 0) return;
    if (size_t(b->slot_) < behaviours_.size() && behaviours_[size_t(b->slot_)] == b)
        behaviours_[size_t(b->slot_)] = nullptr;
    b->slot_ = -1;
    holes_ = true;
}

void Scene::Compact() {
    if (!holes_) return;
    size_t w = 0;
    for (size_t r = 0; r < behaviours_.size(); ++r) {
        Behaviour* b = behaviours_[r];
        if (!b) continue;
        b->slot_ = static_cast<int>(w);
        behaviours_[w++] = b;
    }
    behaviours_.resize(w);
    holes_ = false;
}

namespace {
// An error in one behaviour is logged and the others still run.
template <class F>
void Guard(Behaviour* b, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error("'" + b->name() + "': " + e.what());
    } catch (...) {
        Log::Error("'" + b->name() + "': unknown error");
    }
}
}  // namespace

void Scene::RunStart() {
    ++iterating_;
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && !b->started_ && b->isActiveAndEnabled()) {
            b->started_ = true;
            Guard(b, [b] { b->Start(); });
        }
    }
    if (--iterating_ == 0) Compact();
}

void Scene::RunUpdate() {
    ++iterating_;
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->isActiveAndEnabled()) Guard(b, [b] { b->Update(); });
    }
    if (--iterating_ == 0) Compact();
}

void Scene::RunLateUpdate() {
    ++iterating_;
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->isActiveAndEnabled()) Guard(b, [b] { b->LateUpdate(); });
    }
    if (--iterating_ == 0) Compact();
}

}  // namespace skymap
