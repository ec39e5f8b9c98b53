/*
 * Wires up the background: finds its elements, keeps PointerState in step with the pointer
 * entering and leaving "BG", and passes clicks on it to the registered listeners. Listeners added
 * before Init has found "BG" wait in a list, which Init2 moves over to the element, so callers may
 * register at any time.
 */
#include "view/DlgBG.h"

#include "core/Global.h"
#include "core/UIEventListener.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"

namespace skymap {

Transform* DlgBG::GetCanvas() {
    if (SceneObject* cam = Scene::Current().FindDepthFirst(nullptr, "Canvas_Cam")) return cam->transform();
    return DlgBaseCore::GetCanvas();
}

void DlgBG::Init() {
    m_BG_Transform = Child("BG");
    m_CamImage_Transform = Child("CamImage");
    m_Start_Transform = Child("Start");
}

void DlgBG::Init2() {
    if (m_BG_Transform) {
        UIEventListener* bg = UIEventListener::Get(m_BG_Transform->gameObject());
        bg->_OnDrag += [](PointerEventData&) {};
        bg->_OnPointerEnter += [this](PointerEventData&) { PointerState = true; };
        bg->_OnPointerExit += [this](PointerEventData&) { PointerState = false; };
        bg->_OnPointerClick += [](PointerEventData&) {};
        // Moving leaves the stored functions in an unspecified state, hence the clear that
        // follows.
        for (PointerDelegate& fn : m_pendingClickListeners) bg->_OnPointerClick += std::move(fn);
        m_pendingClickListeners.clear();
    }
    // The camera picture arrives in portrait: its element is sized with the axes swapped.
    if (auto* cam = dynamic_cast<RectTransform*>(m_CamImage_Transform))
        cam->sizeDelta = Vector2(float(Screen::height), float(Screen::width));
    if (m_Start_Transform) m_Start_Transform->gameObject()->SetActive(false);
}

void DlgBG::AddClickEventListener(PointerDelegate pointerDelegate) {
    if (!pointerDelegate) return;
    // A null "BG" means Init has not run or the layout has no such element; the listener is kept
    // for Init2.
    if (!m_BG_Transform) {
        m_pendingClickListeners.push_back(std::move(pointerDelegate));
        return;
    }
    UIEventListener::Get(m_BG_Transform->gameObject())->_OnPointerClick += std::move(pointerDelegate);
}

void DlgBG::HideBlackBg() { Global::LoadReady = true; }

}  // namespace skymap
