// The selection holder for a tapped sky object. Nothing selects yet, so both slots stay empty;
// the reset operations are what the display and the attitude switch call.
#pragma once

#include "core/Singleton.h"

namespace skymap {

struct NebulaObject;
class PlanetObject;

class ClickStar : public Singleton<ClickStar> {
public:
    NebulaObject* curNebula = nullptr;
    PlanetObject* curPlanet = nullptr;

    void Start() {}
    void Update() {}

    // Closes the guidance aim, clears the nebula selection and hides the selected planet's mark.
    void ResetStateAll();
    void ResetState_Nebula();
    void ResetState_Planet();
};

}  // namespace skymap
