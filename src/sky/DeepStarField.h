// The deep star field: the stars of the deep star file (to magnitude 10.5) drawn beneath the
// catalogue stars as the field narrows, the way an eyepiece shows more stars the more it
// magnifies. Only the tiles in view and bright enough for the field are read, a few a frame, and
// kept while they are near the view. The catalogue stars stay the named layer: a deep star that
// is one of them is left out, and deep stars have no labels, search rows or tips.
// Owns "Stars/Deep" and one point-mesh object per loaded tile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "platform/core/math.h"
#include "sky/DeepStarFile.h"

namespace skymap {

class Material;
class MeshRenderer;
class SceneObject;
class Transform;

class DeepStarField : public Singleton<DeepStarField> {
public:
    static constexpr const char* ShaderName = "Unlit/DeepStarPoint";
    static constexpr const char* FileName = "deepstars.tiles";
    // The catalogue's own limit: in the wide view (a camera field of 40° or more, a span of sky
    // of about 75°) the sky is the catalogue's.
    static constexpr float CatalogueLimit = 6.5f;
    static constexpr float WideField = 40.0f;
    // Magnitudes the limit gains for each tenfold narrowing of the field.
    static constexpr float GainPerDecade = 3.1f;
    static constexpr float FaintestMagnitude = 10.5f;
    static constexpr int TilesPerFrame = 12;   // reads a frame while the view moves
    static constexpr int KeptTiles = 600;      // loaded tiles kept, the least recently seen go first
    static constexpr int RenderQueue = 2990;   // beneath the catalogue stars (3000)

    // `render --stars classic` and the host can turn the field off; the catalogue is unchanged.
    static inline bool Enabled = true;

    // The faintest magnitude drawn at a vertical field of view (degrees).
    static float LimitingMagnitude(float fovDegrees);
    // The half-diagonal (world units) of a star's sprite: the catalogue stars' curve of size
    // against magnitude (level template × uniform scale), which ends at magnitude 7.
    static float SpriteHalfDiagonal(float magnitude);

    // Where the file is: beside the catalogue bundle, else in the generated assets.
    static std::string FindFile();

    // Opens the file and indexes the catalogue stars (to leave them out); nothing when the file
    // is missing. Called once the catalogue stars are placed.
    void Start();
    void Update();                 // per frame: the tiles of the current view, a few reads at most
    void LoadEverythingInView();   // a still picture: every tile the view needs, now
    void Clear();                  // drops every loaded tile (the date moved far, or tests)

    bool HasFile() const { return file_.IsOpen(); }
    deep::File& file() { return file_; }
    int LoadedTiles() const { return int(tiles_.size()); }
    int ShownTiles() const { return shownTiles_; }
    int ShownStars() const { return shownStars_; }
    float CurrentLimit() const { return limit_; }
    // Directions (right ascension hours, declination degrees, magnitude) of the stars drawn in
    // the shown tiles within `radiusDeg` of a place, for tests and benchmarks: the file's places
    // moved along their proper motions to the placement moment.
    struct Shown {
        double ra, dec;
        float mag;
    };
    std::vector<Shown> ShownNear(double raHours, double decDeg, double radiusDeg) const;

    // A drawn star of the shown tiles in world axes, and where it was placed (before the star
    // field's refraction and aberration), for tests; false when nothing is shown.
    bool ShownStarWorld(int index, Vector3& drawn, Vector3& placed) const;

    // The view as the field sees it, in the placement frame; set by Update from the main camera.
    struct View {
        double ra = 0, dec = 0;  // centre, hours and degrees
        float fov = 60;          // vertical, degrees
        float radius = 40;       // degrees from the centre to a corner
    };
    const View& view() const { return view_; }
    // Takes a view directly (tests, benchmarks): the tiles follow it at the next Update.
    void SetViewForTests(const View& v) { forcedView_ = v, hasForcedView_ = true; }

private:
    struct Tile {
        SceneObject* object = nullptr;
        MeshRenderer* renderer = nullptr;
        std::vector<Shown> stars;  // what the mesh draws
        std::vector<Vector3> placed;  // the vertices as placed, before refraction and aberration
        std::uint64_t lastSeen = 0;
        unsigned serial = ~0u;  // the star field's refraction tick the vertices were set at
        bool shown = false;
    };
    void RefractTile(Tile& tile, unsigned serial);
    bool ReadView(View& v) const;
    void Refresh(int budget);
    bool LoadTile(int key);
    bool IsCatalogueStar(double ra, double dec, float mag) const;

    deep::File file_;
    SceneObject* root_ = nullptr;
    std::shared_ptr<Material> material_;
    std::unordered_map<int, Tile> tiles_;
    // The catalogue stars bright enough to be in the file, by zone: (ra, dec, magnitude).
    std::unordered_map<int, std::vector<Shown>> catalogue_;
    std::vector<int> wanted_, zones_;
    View view_, forcedView_;
    bool hasForcedView_ = false;
    float limit_ = 0;
    double placedYears_ = 0;  // years from the file's epoch to the placement moment
    std::uint64_t pass_ = 0;
    int shownTiles_ = 0, shownStars_ = 0;
};

}  // namespace skymap
