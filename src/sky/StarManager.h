// Places the catalogue stars on the celestial sphere and keeps them turning with the sky.
// Owns the star objects, their records and the two merged meshes; other parts hold StarObject
// pointers only. Legacy stars are drawn from the merged meshes (vertex-colour tints); the 100
// brightest named new stars are drawn one by one from templates chosen by class and magnitude.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "core/Slots.h"
#include "data/DataTables.h"
#include "platform/core/datetime.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "sky/SkyObjects.h"

namespace skymap {

class SkyBoxManager;

// One level template that loaded. An empty level has no template.
struct StarLevel {
    int id = 0;
    const Game::DataStarLevel* data = nullptr;
    MeshRenderer* mr = nullptr;
    SceneObject* prefab = nullptr;
};

struct NewStarSource {
    const Game::DataNewConstellation* Data = nullptr;
    std::string FixedName;
};

class StarManager : public Singleton<StarManager> {
public:
    static constexpr const char* AddStarTexResourceRoot = "NewStarPrefab/AddStarTex";
    static constexpr const char* LegacyStarCombinedShaderName = "Unlit/LegacyStarSpectral";
    static constexpr int NewStarRenderQueue = 4967;
    static constexpr float NewStarHighFovBlendStart = 1.0f;
    static constexpr float NewStarLowQuality = 0.0f;
    static constexpr float NewStarUseOriginalColor = 0.0f;
    static constexpr float NewStarUseOriginalColorForCustomSecondTex = 1.0f;
    static constexpr int TopNewStarCount = 100;

    SkyBoxManager* skyBox = nullptr;
    SceneObject* StarsParent = nullptr;
    Transform* StarsParentsTrans = nullptr;
    // Every star placed: legacy in catalogue order, then the new stars brightest first; user
    // stars are appended after start.
    std::vector<std::unique_ptr<StarObject>> Stars;
    std::vector<StarObject*> StarsAdd;
    std::vector<StarLevel> m_ListStarLevel;
    std::vector<MeshFilter*> legacyUniqueMeshFilters, legacyDuplicateMeshFilters;
    std::vector<MeshRenderer*> newStarRenderers;
    std::map<std::string, SceneObject*, std::less<>> newStarPrefabCache;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> addStarTexCache;
    std::unordered_map<const MeshFilter*, Color32> legacyStarColorMap;
    std::set<std::string, std::less<>> newTopStarFixedNameSet;
    std::vector<NewStarSource> topNewStarDataList;
    std::vector<StarObject*> cachedSearchStars;
    std::shared_ptr<Material> m_Material;
    SceneObject* legacyUniqueCombinedObject = nullptr;
    SceneObject* legacyDuplicateCombinedObject = nullptr;
    MeshRenderer* legacyUniqueCombinedRenderer = nullptr;
    MeshRenderer* legacyDuplicateCombinedRenderer = nullptr;
    // Faint stars of each merged mesh, drawn as points (a child "Points" of the merged object).
    MeshRenderer* legacyUniquePointRenderer = nullptr;
    MeshRenderer* legacyDuplicatePointRenderer = nullptr;
    static constexpr const char* LegacyStarPointShaderName = "Unlit/LegacyStarPoint";
    // Sprites up to this half-diagonal (world units; magnitude 4 and fainter) are drawn as points.
    static constexpr float PointStarMaxHalfDiagonal = 12.0f;
    std::shared_ptr<Material> legacyCombinedMaterial;
    SolarSystemMode displayMode = SolarSystemMode::Legacy;
    bool started = false;
    float cachedSpectralShiftMultiplier = -3.4028235e38f;
    float cachedLegacySpectralShiftMultiplier = -3.4028235e38f;

    ~StarManager();

    void Start();
    void TimeUpdate(const DateTime& dateTime);  // time notification; the date itself is not used
    void SyncSnapshotAtCurrentTime();
    void SetDisplayMode(SolarSystemMode mode);
    bool IsStarVisibleInCurrentMode(const StarObject* star) const;
    const std::vector<StarObject*>& GetSearchStars();  // refilled on every call; do not keep it
    Vector3 GetPosByRaDec(float ra, float dec, float distance = 0) const;
    Vector3 GetPosByVec(Vector3 vec) const;
    StarLevel GetLevelByDistance(const Game::DataConstellation* data, float& magnitude) const;
    StarLevel GetLevelByDistance(float magnitude, float& magnitude2) const;
    // Moves the stars of a merged mesh whose sprites are small into a point mesh on a child object;
    // the merged mesh keeps the bright ones. Returns the points' renderer (null when none is small).
    // `starts`: the first vertex of each star in the merged mesh, in order.
    static MeshRenderer* SplitPointStars(SceneObject* combined, const std::shared_ptr<Material>& material,
                                         const std::vector<std::uint32_t>& starts);
    SceneObject* CombineMeshes(const std::vector<MeshFilter*>& meshFilters, std::shared_ptr<Material> material,
                               const std::string& objectName,
                               const std::unordered_map<const MeshFilter*, Color32>& vertexColorMap,
                               std::vector<std::uint32_t>* starts = nullptr);
    static std::shared_ptr<Material> BuildLegacyCombinedMaterial(const std::shared_ptr<Material>& source);

    // Pure rules of the star field.
    static std::string NormalizeFixedName(std::string_view name);
    static std::string GetClassPrefix(std::string_view class1);
    // The template names tried for a class prefix and magnitude, in order, "Custom" last.
    static std::vector<std::string> TemplateChain(std::string_view prefix, float apparentMagnitude);
    struct StarSize {
        float scale, uniformScale, fontSize;
    };
    static StarSize SizeFromMagnitude(float magnitude);
    // Magnitude text with every "?" removed; nothing when it does not read as a number.
    static bool ParseMagnitude(std::string_view text, float& magnitude);
    static int LevelIndex(float magnitude, int levelCount);

    void ApplyDisplayMode();
    void ApplySpectralShiftMultipliers();

    // Points placed in the star field's own frame by _Cele::PlacedPosition (the deep stars'
    // tiles) moved as the catalogue stars are at each tick: `placed` as set, `out` where they
    // are drawn now, for an object of the star field (`object` its transform). `RefractionSerial`
    // changes at every tick that moves them.
    void RefractPlacedPoints(const Transform* object, const std::vector<Vector3>& placed, std::vector<Vector3>& out) const;
    unsigned RefractionSerial() const { return refractionSerial_; }

    // ---- user stars (the overlay's list from the module's server; UserStars.cpp) ----
    // Places one user star in the frame the catalogue stars were placed in, drawn on its own;
    // null when its level has no template.
    StarObject* InstantiateStarAdd(float _ra, float _dec, const std::string& _name, const std::string& starDesc,
                                   float __magnitude, bool isMyStar);
    // Tells the listeners which user stars go, then destroys them and empties StarsAdd.
    void RemoveAddStars();
    static StarSize UserStarSize(float magnitude);
    // Told before user stars are destroyed, so the tracker's sets, the labels and the search
    // rows drop their pointers first.
    using UserStarsRemovingFn = void (*)(const std::vector<StarObject*>& removed);
    static std::vector<UserStarsRemovingFn>& UserStarsRemovingListeners();

private:
    void BuildLevelList();
    void SetupStars();
    void ChooseNewStars();
    void InstantiateLegacyStar(const Game::DataConstellation& row, bool duplicate);
    void InstantiateNewStar(const NewStarSource& source);
    SceneObject* LoadNewStarPrefab(const std::string& name);
    std::shared_ptr<Texture2D> LoadAddStarTex(const std::string& fixedName);
    void AddLightingStar(StarObject* star);
    void DestroyCombined();

    // Refraction of the drawn star field (StarRefraction.cpp): the precise model lifts every
    // star by the refraction at its altitude at each tick, from the places it was set at.
    struct RefractedMesh {
        Transform* transform;
        Mesh* mesh;
        std::vector<Vector3> vertices, normals;  // as placed
        Quaternion placedRotation;               // the object's world rotation then
    };
    struct RefractedStar {
        Transform* transform;
        Vector3 local;               // the star's local place as set
        Quaternion placedRotation;   // its parent's world rotation then
    };
    std::vector<RefractedMesh> refractedMeshes_;
    std::vector<RefractedStar> refractedStars_;
    bool refractionShown_ = false;
    unsigned refractionSerial_ = 0;
    void RecordRefractionSources();
    void RefractStars();
    // The star field's rotation when it was placed: the axes of points set by PlacedPosition.
    Quaternion FieldPlacedRotation() const;
    // A user star joins (and leaves) the stars the tick moves, set where they stand now.
    void RecordUserStar(Transform* star, const Vector3& local);
    void ForgetUserStar(const Transform* star);

    int timeListener_ = 0;
    DateTime placementTime_{};
};

}  // namespace skymap
