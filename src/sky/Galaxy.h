// The Milky Way: a sphere just inside the stars, textured from the Milky Way outline, a child of
// the star field that keeps the placement frame (local Z the equinox, local Y the pole) as its
// local rotation, so it turns with the stars. Its material's "_Alpha" is the view control's fade.
// Owns its mesh; the object "Stars/Galaxy" belongs to the scene.
#pragma once

#include <memory>
#include <string>

#include "platform/render/render.h"
#include "sky/GalaxyMap.h"

namespace skymap {

class Galaxy : public Behaviour {
public:
    Galaxy() = default;
    Galaxy(const Galaxy& o) : Behaviour(o) {}
    SKYMAP_CLONEABLE(Galaxy)

    static constexpr float Radius = 770.0f;  // inside the stars (777) and the grid (776)
    static constexpr int MapWidth = GalaxyMap::Width, MapHeight = GalaxyMap::Height;

    // Builds the sphere on "Stars/Galaxy" (made when missing); once. Returns the object.
    static SceneObject* Setup();
    // The sphere in the Milky Way's own frame: u follows right ascension, v declination. Given the
    // map, cells where it is too dark to show have no triangles.
    static std::shared_ptr<Mesh> BuildMesh(float radius, int segments, int rings, bool raTowardsX,
                                           const Texture2D* map = nullptr);
    // The map of the outline's five brightness levels ({"levels": [{"level": "ol1", "rings":
    // [[[ra°, dec°], …], …]}, …]}), softened: u = right ascension, v = declination, the brightness
    // in the alpha. Null when the text is not such a document.
    static std::shared_ptr<Texture2D> BuildTexture(const std::string& outlineJson, int width, int height);
    // The map the sphere shows: the picture the build drew from the outline (GalaxyMap::GeneratedFile
    // among the generated assets), or, when that is missing or unreadable, drawn here from the
    // outline with a warning (some 25 times slower). Null when neither is there.
    static std::shared_ptr<Texture2D> LoadMap();

    void LateUpdate() override;

private:
    MeshRenderer* renderer_ = nullptr;
};

}  // namespace skymap
