// Puts the Sun, the Moon and the planets on the celestial sphere and keeps them there as time
// changes. Two full sets of bodies, one per rendering generation; only the current mode's set is
// drawn. The legacy Sun also places the directional light; the new set's materials receive their
// world positions and the new Moon its phase and lit-side angle.
// Owns both sets of PlanetObject records and their scene objects; labels, search and the in-view
// tracker read `planets` (the legacy set) in both modes.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "core/Singleton.h"
#include "core/Slots.h"
#include "platform/core/datetime.h"
#include "platform/core/math.h"
#include "sky/PlanetObject.h"

namespace skymap {

class SkyBoxManager;
class SceneObject;
class Transform;

class SunSystemManager : public Singleton<SunSystemManager> {
public:
    ~SunSystemManager();

    Transform* Sun = nullptr;               // the legacy Sun (the display's sun warning)
    SkyBoxManager* skyBox = nullptr;        // the observer
    Transform* planetsParent = nullptr;     // "Planets": parent of the legacy set
    Transform* newPlanetsParent = nullptr;  // "Planets_New": parent of the new set
    Transform* DirectLight = nullptr;       // "DLight"
    std::vector<PlanetObject*> planets;     // legacy set, in PlanetName order
    std::vector<PlanetObject*> newPlanets;  // new set, in PlanetName order
    std::map<PlanetName, PlanetObject*> newPlanetMap;
    static const std::array<const char*, kPlanetCount> names_ch;
    static const std::array<const char*, kPlanetCount> newPrefabNames;
    SolarSystemMode displayMode = SolarSystemMode::Legacy;
    bool started = false;
    static const std::array<float, kPlanetCount> clickRect;

    // The label layer fills these (the sky never includes the labels): show the label dialog, and
    // give a legacy body its permanent label.
    static inline void (*ShowLabels)() = nullptr;
    static inline void (*AddLabel)(Transform* body, const std::string& name) = nullptr;

    void Start();
    // The time panel's notification; `dateTime` is the panel's local moment.
    void TimeUpdate(const DateTime& dateTime);
    void SyncSnapshotAtCurrentTime();
    void SetDisplayMode(SolarSystemMode mode);
    void RefreshNewMoonAngle();

    // Degrees about the view axis, measured from the camera's up to the Sun's side of the Moon;
    // turned by 180 while the Moon waxes. 0 for degenerate geometry or without a camera.
    static float CalculateMoonAngleOffset(const Vector3& moonPosition, const Vector3& sunPosition);
    // The point (0, 0, SphereRadius) turned by Euler (−altitude, azimuth, 0).
    static Vector3 SpherePosition(float altitude, float azimuth);
    // The altitude a body is drawn at: refracted with the precise model when refraction is on.
    static float DisplayedAltitude(const AltAzDistance& pos);

    void UpdatePlanetPosition(std::vector<PlanetObject*>& list, const DateTime& utcTime, bool legacy);
    void UpdateNewMoonMaterial(bool updatePhase);
    void UpdateNewPlanetMaterial(PlanetObject& planet);

private:
    PlanetObject* InstantiatePlanet(SceneObject* tmpl, PlanetName name, Transform* parent, bool legacy);
    AltAzDistance Compute(PlanetName name, const DateTime& utc, PlanetPosData& data) const;
    void UpdateAll(const DateTime& utc);
    // The light at 1/1000 of the Sun, looking at the origin.
    void PlaceLight(Transform* sun);

    std::vector<std::unique_ptr<PlanetObject>> owned_;
    int timeListener_ = 0;
};

}  // namespace skymap
