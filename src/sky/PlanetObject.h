// One body of the Sun, Moon and planets: its scene object and the last computed coordinates.
// SunSystemManager owns these records; other parts hold plain pointers for the whole run.
#pragma once

#include <string>

#include "astro/CelestialCoordinates.h"
#include "platform/core/scene.h"

namespace skymap {

class MeshRenderer;
class Material;

class PlanetObject {
public:
    Handle<SceneObject> gameObject;      // reads null once the object is destroyed
    MeshRenderer* meshRenderer = nullptr;  // looked up again when missing
    Material* material = nullptr;          // its own material instance (new set only)
    PlanetName name = PlanetName::SUN;
    std::string name_ch;
    PlanetPosData data;
    bool isShowSign = false;
    float clickRect = 0;
    std::string tips;  // narration text (legacy set only)
    float tempAngle = 0;

    Transform* transform() const { return gameObject ? gameObject->transform() : nullptr; }
};

}  // namespace skymap
