/*
 * Finds the element's listener or adds one, so repeated calls share handlers; null gives null.
 */
#include "core/UIEventListener.h"

namespace skymap {

UIEventListener* UIEventListener::Get(SceneObject* go) {
    if (!go) return nullptr;
    if (auto* existing = go->GetComponent<UIEventListener>()) return existing;
    return go->AddComponent<UIEventListener>();
}

}  // namespace skymap
