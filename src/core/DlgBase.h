// The dialog base: one object per dialog class from its first use; its interface (an element
// tree loaded from "UI/<name>/<name>") is loaded on first showing, anchored, then bound (Init)
// and wired (Init2). Dialogs derive from DlgBase<Self>.
#pragma once

#include <string>

#include "core/Singleton.h"
#include "platform/core/math.h"

namespace skymap {

class SceneObject;
class Transform;

struct Anchor {
    Vector2 min{0.5f, 0.5f};
    Vector2 max{0.5f, 0.5f};
    Vector3 pivot{0.5f, 0.5f, 0.0f};
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector2 sizeDelta{0.0f, 0.0f};

    static Anchor Default() { return {}; }
    static Anchor FillCanvas() { return {{0, 0}, {1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {0, 0}}; }
};

// Everything but the per-class instance holder, so the framework code is compiled once.
class DlgBaseCore {
public:
    virtual ~DlgBaseCore();

    bool Prepared = false;
    std::string modeName;
    SceneObject* UIAsset = nullptr;
    bool m_bVisible = false;

    virtual std::string fileName() const = 0;
    virtual Anchor anchor() const { return Anchor::Default(); }
    virtual int layer() const { return 0; }
    virtual void OnShow() {}
    virtual void SetVisible(bool bIsVisible);
    virtual void OnRefresh() {}
    virtual Transform* GetCanvas();
    virtual void LoadUI();
    virtual void CloseAndDestroyAsset();
    virtual void SetUIAsset();
    virtual void Init() {}
    virtual void Init2() {}

    bool IsVisible() const { return m_bVisible; }
    // Depth-first over t and all its descendants, inactive ones included.
    static Transform* FindChildByName(Transform* t, const std::string& name);

    // Binding helper for Init: the child at a path below the interface root, or null.
    Transform* Child(const std::string& path) const;
    template <class C>
    C* ChildComponent(const std::string& path) const;
};

void RegisterDialogReset(void (*reset)());
void ResetAllDialogs();

template <class T>
class DlgBase : public DlgBaseCore {
public:
    static T& singleton() {
        return detail::LazyInstance<T, &RegisterDialogReset>::Get([] { return new T(); },
                                                                  [](T* p) { delete p; });
    }
    static bool Exists() { return detail::LazyInstance<T, &RegisterDialogReset>::Exists(); }
    virtual DlgBaseCore& GetSingle() { return singleton(); }
};

}  // namespace skymap

#include "platform/core/scene.h"

template <class C>
C* skymap::DlgBaseCore::ChildComponent(const std::string& path) const {
    Transform* t = Child(path);
    return t ? t->gameObject()->template GetComponent<C>() : nullptr;
}
