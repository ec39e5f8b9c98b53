// Small helpers the display's files share for showing and hiding bound elements that may be
// missing from a layout (a missing element is simply skipped).
#pragma once

#include "platform/core/scene.h"

namespace skymap::hud {

inline void Show(Transform* t, bool active) {
    if (t) t->gameObject()->SetActive(active);
}
template <class C>
void Show(C* c, bool active) {
    if (c) c->gameObject()->SetActive(active);
}
inline bool Shown(const Transform* t) { return t && t->gameObject()->activeSelf(); }

}  // namespace skymap::hud
