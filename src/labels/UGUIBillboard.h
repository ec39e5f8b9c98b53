// An interface element placed in the world that always faces forward: every frame it looks at
// its own position plus the world's forward direction, with the world's up. Nothing adds it by
// itself; layouts and templates name it ("UGUIBillboard") where an element needs it.
#pragma once

#include "platform/core/scene.h"

namespace skymap {

class UGUIBillboard : public Behaviour {
public:
    void Update() override;
    SKYMAP_CLONEABLE(UGUIBillboard)
};

}  // namespace skymap
