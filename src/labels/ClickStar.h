// The selection holder for a tapped sky object. Its start and per-frame operations do nothing;
// the labels fill in the selection itself.
#pragma once

#include "core/Singleton.h"

namespace skymap {

class ClickStar : public Singleton<ClickStar> {
public:
    void Start() {}
    void Update() {}
};

}  // namespace skymap
