// The observer location the sky managers place objects with (stars, figures, bodies).
// Holds its start values until the first location fix or typed position.
#pragma once

#include "core/Singleton.h"

namespace skymap {

class SkyBoxManager : public Singleton<SkyBoxManager> {
public:
    float longitude = 116.2f;
    float latitude = 39.56f;

    void SetPosition(float ln, float lt) {
        longitude = ln;
        latitude = lt;
    }
};

}  // namespace skymap
