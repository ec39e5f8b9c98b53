// The constellation figures: one object per constellation with its name anchor on the sphere
// and its segments, created hidden and collapsed to their first end (the labels draw them out).
// Owns the constellation records; everything hangs under the star field and turns with it.
#pragma once

#include <memory>
#include <vector>

#include "core/Singleton.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "sky/SkyObjects.h"

namespace skymap {

class SkyBoxManager;

class ConstellationLine : public Singleton<ConstellationLine> {
public:
    SkyBoxManager* skyBox = nullptr;
    SceneObject* linePrefab = nullptr;  // "Models/Line"
    Transform* ConstellationParent = nullptr;
    std::vector<std::unique_ptr<ConstellationObject>> Stars;  // one per constellation, table order

    void Start();
    // Every figure drawn out at full length (shown) or hidden and collapsed again, at once. For
    // still pictures: in a running module the labels draw figures as they come into view.
    // widthScale multiplies the template's line width (narrow fields want thinner lines).
    void DrawAllFigures(bool shown, float widthScale = 1.0f);
    // Sphere point of a catalogue direction in degrees, for the observer now.
    Vector3 GetPos(float raDegrees, float dec) const;

private:
    void Setup();
    void AddSegment(ConstellationObject& constellation, float ra, float dec, float ra2, float dec2);
};

}  // namespace skymap
