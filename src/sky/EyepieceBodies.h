// The planets as an eyepiece shows them. Below a camera field of 1° the bodies' pictures (drawn
// far larger than life so they read at wide fields) give way to their true discs: the size,
// flattening and phase of the moment, Saturn's rings at their tilt (the far half behind the
// globe, the near half before it), and Jupiter's four moons at their true places, left out while
// the disc or its shadow hides them, faint in front of the disc, their shadows dark on it. Owns "Planets_Eyepiece" and what is under it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "astro/PlanetDetail.h"
#include "core/Singleton.h"
#include "platform/core/math.h"

namespace skymap {

class Material;
class Mesh;
class MeshRenderer;
class SceneObject;
class PlanetObject;
class Transform;

class EyepieceBodies : public Singleton<EyepieceBodies> {
public:
    static constexpr float TrueSizeField = 1.0f;  // camera field (degrees) below which discs are true
    static constexpr int DiscRenderQueue = 3001;  // the bodies' own queue; rings either side of it

    void Start();
    void Update();

    bool Active() const { return active_; }
    // The moons as last placed: world positions and whether each is drawn (for tests and labels).
    struct MoonState {
        Vector3 world;
        bool drawn = false;
        planetdetail::MoonPlace place;
    };
    const std::array<MoonState, planetdetail::kGalileanMoonCount>& moons() const { return moons_; }
    // The last disc computed for a body (true size, axis, phase).
    const planetdetail::Disc& disc(PlanetName body) const { return discs_[std::size_t(body)]; }
    Transform* MoonTransform(int i) const;

private:
    struct Drawn {
        SceneObject* object = nullptr;
        std::shared_ptr<Mesh> mesh;
        MeshRenderer* renderer = nullptr;
    };
    void SetActive(bool on);
    void Place();
    Drawn MakeDrawn(const char* name, const std::shared_ptr<Material>& material, int queue);
    PlanetObject* Shown(PlanetName body) const;

    SceneObject* root_ = nullptr;
    std::array<Drawn, kPlanetCount> discObjects_{};
    Drawn ringBack_, ringFront_, moonPoints_, moonShadows_;
    std::array<SceneObject*, planetdetail::kGalileanMoonCount> moonObjects_{};
    std::array<planetdetail::Disc, kPlanetCount> discs_{};
    std::array<double, kPlanetCount> discMoments_{};  // TT Julian dates the discs were worked out for
    std::array<MoonState, planetdetail::kGalileanMoonCount> moons_{};
    std::shared_ptr<Material> ringMaterial_, moonMaterial_;
    std::vector<PlanetObject*> hidden_;
    bool active_ = false;
    bool started_ = false;
};

}  // namespace skymap
