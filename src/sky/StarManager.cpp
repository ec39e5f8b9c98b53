#include "sky/StarManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "astro/Cele.h"
#include "astro/CelestialCoordinates.h"
#include "astro/SkyBoxManager.h"
#include "astro/StarMotion.h"
#include "astro/TrueSky.h"
#include "astro/SkyTime.h"
#include "core/Global.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"
#include "sky/StarColorConverter.h"

namespace skymap {

SKYMAP_SLOT(Slot::StarManager_Start, [] { StarManager::singleton().Start(); });
SKYMAP_SLOT(Slot::StarManager_SyncSnapshotAtCurrentTime, [] { StarManager::singleton().SyncSnapshotAtCurrentTime(); });
SKYMAP_SLOT(ModeSlot::StarManager_SetDisplayMode, [](SolarSystemMode m) { StarManager::singleton().SetDisplayMode(m); });

namespace {

// Compares bytes directly, so the bytes of a multi-byte UTF-8 character never count as a space or,
// below, as a Latin letter.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Where a catalogue direction stands for a place and moment. The precise model adds the star's
// proper motion, found by its HIP number (none for other directions).
Vector3 SpherePoint(float ra, float dec, float lon, float lat, const DateTime& utc, const std::string& hip = {}) {
    if (CurrentAstroModel() == AstroModel::Precise) {
        const ProperMotion* pm = hip.empty() ? nullptr : FindProperMotion(hip);
        const AltAz p = StarHorizontal(AstroModel::Precise, lon, lat, ra, dec, utc, pm ? pm->pmRa : 0, pm ? pm->pmDec : 0);
        return Quaternion::Euler(-p.altitude, p.azimuth, 0) * Vector3(0, 0, Global::SphereRadius);
    }
    AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(lon, lat, ra, dec, utc);
    return Quaternion::Euler(-h.altitude, h.azimuth, 0) * Vector3(0, 0, Global::SphereRadius);
}

const int kSpectralShift = PropertyToID("_SpectralShiftMultiplier");

}  // namespace

StarManager::~StarManager() {
    // The handle is 0 until Start has registered the listener, so a manager that was never started
    // has nothing to remove.
    if (timeListener_) SkyTime::RemoveListener(timeListener_);
    // The lighting stars are records of this manager.
    StarObject::starList.clear();
}

// ---- start ----

void StarManager::Start() {
    // SetupStars and the placing methods dereference skyBox without a check, so it is set before
    // them.
    skyBox = &SkyBoxManager::singleton();
    m_Material = LoadMaterial("Models/Materials/Star_Lv1");
    // Built before SetupStars because CombineMeshes returns null without a material, which would
    // leave the legacy stars undrawn.
    legacyCombinedMaterial = BuildLegacyCombinedMaterial(m_Material);

    StarsParent = Scene::Current().Find("Stars");
    if (!StarsParent) StarsParent = Scene::Current().CreateObject("Stars");
    StarsParentsTrans = StarsParent->transform();

    // The check keeps a second Start from registering a second listener.
    if (!timeListener_)
        timeListener_ = SkyTime::AddListener([](const DateTime& d) { StarManager::singleton().TimeUpdate(d); });

    // The levels must be loaded before the stars: with an empty list GetLevelByDistance returns a
    // level without a template and the legacy star is skipped.
    BuildLevelList();
    SetupStars();

    started = true;
    // Replaces any mode that SetDisplayMode stored before the start. The mode is applied last
    // because the renderers it switches are created by SetupStars.
    displayMode = Global::GetSolarSystemMode();
    ApplyDisplayMode();
}

void StarManager::BuildLevelList() {
    m_ListStarLevel.clear();
    for (const auto& row : Game::DataStarLevelManager::Instance().DataList()) {
        SceneObject* prefab = Resources::Load("Models/StarLevel/" + row.Path);
        if (!prefab) continue;  // later levels move down one index
        // Keeps a pointer to the table row, so the table must stay in place as long as the list is
        // used.
        m_ListStarLevel.push_back({row.Level, &row, prefab->GetComponent<MeshRenderer>(), prefab});
    }
}

// ---- setup ----

void StarManager::SetupStars() {
    Stars.clear();
    legacyUniqueMeshFilters.clear();
    legacyDuplicateMeshFilters.clear();
    newStarRenderers.clear();
    newStarPrefabCache.clear();
    addStarTexCache.clear();
    legacyStarColorMap.clear();
    newTopStarFixedNameSet.clear();
    topNewStarDataList.clear();
    StarObject::starList.clear();
    DestroyCombined();

    // Every star is placed for this one place and moment; the sky frame turns the field from there.
    placementTime_ = Global::GetUtcNow();
    _Cele::SetStarPlacement(skyBox->latitude, skyBox->longitude, placementTime_);

    ChooseNewStars();
    const auto& legacy = Game::DataConstellationManager::Instance().DataList();
    Stars.reserve(legacy.size() + topNewStarDataList.size());
    legacyUniqueMeshFilters.reserve(legacy.size());
    for (const auto& row : legacy) {
        const bool duplicate = !row.FixedName.empty() && newTopStarFixedNameSet.count(NormalizeFixedName(row.FixedName)) != 0;
        InstantiateLegacyStar(row, duplicate);
    }
    for (const auto& source : topNewStarDataList) InstantiateNewStar(source);

    auto attach = [&](SceneObject*& object, MeshRenderer*& renderer, MeshRenderer*& points,
                      const std::vector<MeshFilter*>& pieces, const char* name) {
        std::vector<std::uint32_t> starts;
        object = CombineMeshes(pieces, legacyCombinedMaterial, name, legacyStarColorMap, &starts);
        if (!object) return;
        object->transform()->SetParent(StarsParentsTrans, true);
        renderer = object->GetComponent<MeshRenderer>();
        points = SplitPointStars(object, legacyCombinedMaterial, starts);
    };
    attach(legacyUniqueCombinedObject, legacyUniqueCombinedRenderer, legacyUniquePointRenderer, legacyUniqueMeshFilters,
           "Combined Mesh Legacy Unique");
    attach(legacyDuplicateCombinedObject, legacyDuplicateCombinedRenderer, legacyDuplicatePointRenderer,
           legacyDuplicateMeshFilters, "Combined Mesh Legacy Duplicate");

    ApplySpectralShiftMultipliers();
    RecordRefractionSources();
    CustomDebug::LogFormat("stars placed: {0}", int(Stars.size()));
}

// Takes the brightest named rows, then drops empty and repeated normalized names. Dropped rows are
// not replaced, so fewer than TopNewStarCount may remain: "Alpha Cen-A" and "Alpha Cen-B" both
// become "Alpha Cen", and only the brighter one is kept.
void StarManager::ChooseNewStars() {
    std::vector<const Game::DataNewConstellation*> named;
    for (const auto& row : Game::DataNewConstellationManager::Instance().DataList())
        if (!row.FixedName.empty()) named.push_back(&row);
    // A magnitude that is not a number sorts last (a NaN would break the ordering).
    auto key = [](const Game::DataNewConstellation* r) {
        return std::isnan(r->ApparentMagnitude) ? std::numeric_limits<float>::infinity() : r->ApparentMagnitude;
    };
    // Smaller magnitudes are brighter, so ascending order puts the brightest first. The stable
    // sort keeps table order between equal magnitudes, which makes the cut at TopNewStarCount
    // repeatable.
    std::stable_sort(named.begin(), named.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    if (named.size() > size_t(TopNewStarCount)) named.resize(TopNewStarCount);
    for (const auto* row : named) {
        std::string fixed = NormalizeFixedName(row->FixedName);
        if (fixed.empty() || newTopStarFixedNameSet.count(fixed)) continue;
        // The set takes a copy first, because the next line moves the string away.
        newTopStarFixedNameSet.insert(fixed);
        topNewStarDataList.push_back({row, std::move(fixed)});
    }
}

// Uses the current moment, not placementTime_, so the result is where the point stands now and
// differs from the stored pos of a star once time has passed. The distance is ignored: the point
// lies at SphereRadius. It also works before Start, through the singleton.
Vector3 StarManager::GetPosByRaDec(float ra, float dec, float /*distance*/) const {
    const SkyBoxManager& sky = skyBox ? *skyBox : SkyBoxManager::singleton();
    return SpherePoint(ra, dec, sky.longitude, sky.latitude, Global::GetUtcNow());
}

// Applies the parent's present rotation to a vector given in the parent's frame; before Start
// there is no parent and the vector comes back unchanged.
Vector3 StarManager::GetPosByVec(Vector3 vec) const {
    return StarsParentsTrans ? StarsParentsTrans->localRotation * vec : vec;
}

// ---- levels and sizes ----

bool StarManager::ParseMagnitude(std::string_view text, float& magnitude) {
    // The output is written only on success, so callers keep their own default on failure. "1.5?"
    // reads as 1.5, while "1.5 2" fails because characters are left after the number.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '?') clean.push_back(c);
    std::string_view t = Trim(clean);
    if (t.empty() || t.find_first_of("xXnNiI") != std::string_view::npos) return false;  // no hex, inf or nan
    // strtof needs a terminated string, which a string_view does not promise.
    const std::string number(t);
    char* end = nullptr;
    const float v = std::strtof(number.c_str(), &end);
    // The finite check also rejects numbers too large for a float, such as "1e99", which strtof
    // turns into infinity.
    if (!end || *end != '\0' || !std::isfinite(v)) return false;
    magnitude = v;
    return true;
}

int StarManager::LevelIndex(float magnitude, int levelCount) {
    // Clamped before rounding: a magnitude far outside the levels (or NaN) must not overflow the int.
    const float m = std::isnan(magnitude) ? float(levelCount) : std::clamp(magnitude, 0.f, float(levelCount));
    return std::clamp(Mathf::RoundToInt(m) - 1, 0, levelCount - 1);
}

StarLevel StarManager::GetLevelByDistance(const Game::DataConstellation* data, float& magnitude) const {
    // An unreadable magnitude counts as 21 and takes the last level. SizeFromMagnitude clamps that
    // to 7, so such a star gets the smallest size.
    magnitude = 21;
    if (m_ListStarLevel.empty()) return {};
    float m;
    if (data && ParseMagnitude(data->ApparentMagnitude, m)) {
        magnitude = m;
        return m_ListStarLevel[size_t(LevelIndex(m, int(m_ListStarLevel.size())))];
    }
    return m_ListStarLevel.back();
}

StarLevel StarManager::GetLevelByDistance(float magnitude, float& magnitude2) const {
    magnitude2 = magnitude;
    if (m_ListStarLevel.empty()) return {};
    return m_ListStarLevel[size_t(LevelIndex(magnitude, int(m_ListStarLevel.size())))];
}

// Fainter stars get a smaller uniformScale: magnitude 4 gives (9 - 4) * 0.5 = 2.5, and anything
// from 7 on gives 1. The text size also falls as the magnitude grows.
StarManager::StarSize StarManager::SizeFromMagnitude(float m) {
    const float c = std::clamp(m, 0.f, 7.f);
    StarSize s;
    s.scale = Global::Remap(c, 0, 7, 0, 45);
    s.uniformScale = (9 - c) * 0.5f;
    // Bright stars use the unclamped magnitude, so negative values keep growing: magnitude 1 gives
    // ((3 - 1) * 2 + 9) * 0.5 = 6.5 and -1 gives 8.5. The scale field is then the magnitude
    // itself, and can be negative.
    if (m < 3) {
        s.scale = m;
        s.uniformScale = ((3 - m) * 2 + 9) * 0.5f;
    }
    s.fontSize = Global::Remap(9 - c, 0, 7, 30, 60);
    return s;
}

// ---- names and templates ----

std::string StarManager::NormalizeFixedName(std::string_view name) {
    // Duplicate detection, the names of new stars and the texture lookup all use this form as
    // their key, so a change to the rule affects all three.
    const std::string_view trimmed = Trim(name);
    if (trimmed.empty()) return {};
    std::string_view s = trimmed;
    const char last = s.back();
    const bool componentLetter = (last >= 'A' && last <= 'D') || (last >= 'a' && last <= 'd');
    // A component letter stands after a separator or a non-Latin character (天狼星A, Alpha Cen-B);
    // a final letter of a Latin word (Vega, Deneb) is part of the name.
    if (componentLetter && s.size() > 1 && !IsLatinLetter(s[s.size() - 2])) {
        s.remove_suffix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '-' || s.back() == '_')) s.remove_suffix(1);
        // A name made only of separators and a component letter, such as "-A", would end up empty,
        // so it is kept whole.
        if (s.empty()) s = trimmed;
    }
    return std::string(s);
}

std::string StarManager::GetClassPrefix(std::string_view class1) {
    const std::string_view c = Trim(class1);
    if (c.empty()) return "主序星";
    struct Rule {
        const char* part;
        const char* prefix;
    };
    // The first matching part wins, so the order matters: a text with both "红矮" and "主序" is a red
    // dwarf, not a main-sequence star. Text that matches nothing falls back to "主序星", as empty
    // text does.
    static const Rule rules[] = {
        {"白矮", "白矮星"}, {"红矮", "红矮星"}, {"中子", "中子星"}, {"沃夫拉叶", "沃夫拉叶星"}, {"沃尔夫", "沃夫拉叶星"},
        {"黑洞", "黑洞"},   {"系外", "系外行星"}, {"主序", "主序星"}, {"巨星", "巨星"},         {"超巨", "巨星"},
    };
    for (const Rule& r : rules)
        if (Contains(c, r.part)) return r.prefix;
    return "主序星";
}

std::vector<std::string> StarManager::TemplateChain(std::string_view prefix, float apparentMagnitude) {
    // Gives a number from 1 to 7. For "巨星" and magnitude 2.3 it is 2, and the chain is "巨星2",
    // "巨星", "主序星2", "主序星", "Custom".
    const std::string index = std::to_string(std::clamp(Mathf::RoundToInt(apparentMagnitude) - 1, 0, 6) + 1);
    const std::string p(prefix);
    std::vector<std::string> chain{p + index, p};
    // The main-sequence names are the fallback for the other classes; for that prefix itself they
    // are already in the chain.
    if (p != "主序星") {
        chain.push_back("主序星" + index);
        chain.push_back("主序星");
    }
    chain.push_back("Custom");
    return chain;
}

SceneObject* StarManager::LoadNewStarPrefab(const std::string& name) {
    auto it = newStarPrefabCache.find(name);
    if (it != newStarPrefabCache.end()) return it->second;
    // Most names of the chain do not exist: ask for the file first so the misses stay quiet.
    const std::string path = "NewStarPrefab/" + name;
    SceneObject* prefab = Resources::FindFile(path + ".json").empty() ? nullptr : Resources::Load(path);
    newStarPrefabCache.emplace(name, prefab);  // failures are kept too, and not retried
    return prefab;
}

std::shared_ptr<Texture2D> StarManager::LoadAddStarTex(const std::string& fixedName) {
    const std::string key = NormalizeFixedName(fixedName);
    // An empty key would ask for a file with no name. Null means that the star has no texture of
    // its own, and that answer is cached too until SetupStars clears the cache.
    if (key.empty()) return nullptr;
    auto it = addStarTexCache.find(key);
    if (it != addStarTexCache.end()) return it->second;
    const std::string path = std::string(AddStarTexResourceRoot) + "/" + key;
    auto tex = Resources::FindFile(path + ".png").empty() ? nullptr : Resources::LoadTexture(path);
    addStarTexCache.emplace(key, tex);
    return tex;
}

// ---- stars ----

void StarManager::InstantiateLegacyStar(const Game::DataConstellation& row, bool duplicate) {
    float magnitude;
    const StarLevel level = GetLevelByDistance(&row, magnitude);
    if (!level.prefab) return;

    const Vector3 p = SpherePoint(row.RA_2, row.DEC_2, skyBox->longitude, skyBox->latitude, placementTime_, row.HIPID);
    SceneObject* obj = Scene::Current().Instantiate(*level.prefab, nullptr);
    Transform* t = obj->transform();
    t->SetPosition(p);
    t->SetRotation(Quaternion::identity);
    t->LookAt(p * 2.f);
    obj->SetActive(false);  // drawn by the merged meshes only
    obj->name = row.FixedName.empty() ? "HD " + row.HDID : row.FixedName;
    t->SetParent(StarsParentsTrans, true);

    auto star = std::make_unique<StarObject>();
    star->trans = t;
    star->ra = row.RA_2;
    star->dec = row.DEC_2;
    star->name = obj->name;
    star->pos = p;
    star->data = &row;
    star->isLegacyDuplicate = duplicate;
    const StarSize size = SizeFromMagnitude(magnitude);
    star->scale = size.scale;
    star->fontSize = size.fontSize;
    t->localScale = Vector3(size.uniformScale, size.uniformScale, size.uniformScale);

    StarObject* raw = star.get();
    Stars.push_back(std::move(star));
    AddLightingStar(raw);

    if (MeshFilter* piece = obj->GetComponent<MeshFilter>()) {
        Color32 tint = Color32::FromColor(StarColorConverter::GetColorFromSpectralType(row.Spectrum, 1.5f));
        tint.a = 255;
        legacyStarColorMap[piece] = tint;
        (duplicate ? legacyDuplicateMeshFilters : legacyUniqueMeshFilters).push_back(piece);
    }
}

void StarManager::InstantiateNewStar(const NewStarSource& source) {
    const Game::DataNewConstellation& row = *source.Data;
    SceneObject* prefab = nullptr;
    for (const std::string& name : TemplateChain(GetClassPrefix(row.Class1), row.ApparentMagnitude))
        if ((prefab = LoadNewStarPrefab(name))) break;
    if (!prefab) return;

    std::shared_ptr<Texture2D> secondTex = LoadAddStarTex(source.FixedName);
    const Color tint = StarColorConverter::GetColorFromSpectralType(row.Spectrum, 1.5f);

    const Vector3 p = SpherePoint(row.RA, row.DEC, skyBox->longitude, skyBox->latitude, placementTime_, row.HIPID);
    SceneObject* obj = Scene::Current().Instantiate(*prefab, nullptr);
    Transform* t = obj->transform();
    t->SetPosition(p);
    t->SetRotation(Quaternion::identity);
    t->LookAt(p * 2.f);
    obj->name = source.FixedName;
    t->SetParent(StarsParentsTrans, true);

    auto star = std::make_unique<StarObject>();
    star->trans = t;
    star->ra = row.RA;
    star->dec = row.DEC;
    star->name = source.FixedName;
    star->pos = p;
    star->dataNew = &row;
    star->isNewConstellationStar = true;
    const StarSize size = SizeFromMagnitude(row.ApparentMagnitude);
    star->scale = size.scale;
    star->fontSize = size.fontSize;
    t->localScale = Vector3(size.uniformScale, size.uniformScale, size.uniformScale);
    StarObject* raw = star.get();
    Stars.push_back(std::move(star));

    static const int lowQuality = PropertyToID("_LowQuality"), blendStart = PropertyToID("_HighFOVBlendStart"),
                     useOriginal = PropertyToID("_UseOriginalColor"), second = PropertyToID("_SecondTex"),
                     spectralColor = PropertyToID("_SpectralColor"), color = PropertyToID("_Color");
    auto setIfDifferent = [](Material& m, int id, float v) {
        if (m.HasProperty(id) && !Mathf::Approximately(m.GetFloat(id), v)) m.SetFloat(id, v);
    };
    for (MeshRenderer* r : obj->GetComponentsInChildren<MeshRenderer>(true)) {
        if (r->sharedMaterial) {
            Material& m = *r->material();
            if (m.renderQueue() != NewStarRenderQueue) m.SetRenderQueue(NewStarRenderQueue);
            setIfDifferent(m, lowQuality, NewStarLowQuality);
            setIfDifferent(m, blendStart, NewStarHighFovBlendStart);
            setIfDifferent(m, useOriginal, secondTex ? NewStarUseOriginalColorForCustomSecondTex : NewStarUseOriginalColor);
            if (secondTex && m.HasProperty(second)) m.SetTexture(second, secondTex);
            if (m.HasProperty(kSpectralShift)) m.SetFloat(kSpectralShift, std::max(0.f, Global::StarSpectralShiftMultiplier));
            if (m.HasProperty(spectralColor)) m.SetColor(spectralColor, tint);
            if (m.HasProperty(color)) m.SetColor(color, tint);
        }
        newStarRenderers.push_back(r);
    }
    AddLightingStar(raw);
}

// Compares the whole name. New stars carry the normalized name, so "天狼星A" arrives as "天狼星", while
// legacy stars keep their table name and must match exactly. A legacy and a new star of the same
// name can both be listed.
void StarManager::AddLightingStar(StarObject* star) {
    static const char* const names[] = {"北极星", "天狼星", "织女星", "参宿七", "心宿一"};
    for (const char* n : names) {
        if (star->name != n) continue;
        if (std::find(StarObject::starList.begin(), StarObject::starList.end(), star) == StarObject::starList.end())
            StarObject::starList.push_back(star);
        return;
    }
}

// ---- merged meshes ----

std::shared_ptr<Material> StarManager::BuildLegacyCombinedMaterial(const std::shared_ptr<Material>& source) {
    // No source means no merged material, and CombineMeshes then builds nothing.
    if (!source) return nullptr;
    Shader* shader = Shader::Find(LegacyStarCombinedShaderName);
    if (!shader) {
        CustomDebug::LogWarning("Legacy star shader not found: Unlit/LegacyStarSpectral, fallback to source material.");
        // A copy, so later changes to the merged material do not reach m_Material.
        return std::make_shared<Material>(*source);
    }
    auto m = std::make_shared<Material>(shader);
    m->name = "Legacy Star Combined";
    if (source->HasProperty("_MainTex")) m->SetTexture("_MainTex", source->GetTexture("_MainTex"));
    if (source->HasProperty("_Color")) m->SetColor("_Color", source->GetColor("_Color"));
    if (source->HasProperty("_Alpha") && m->HasProperty("_Alpha")) m->SetFloat("_Alpha", source->GetFloat("_Alpha"));
    if (m->HasProperty(kSpectralShift)) m->SetFloat(kSpectralShift, std::max(0.f, Global::LegacyStarSpectralShiftMultiplier));
    // Keeps the merged stars in the same place in the drawing order as the source material.
    m->SetRenderQueue(source->renderQueue());
    return m;
}

// Bakes the pieces into one world-space mesh, so many stars need one renderer. Null or meshless
// pieces are left out, and null is returned when nothing remains. When starts is given, it
// receives one entry for each piece kept.
SceneObject* StarManager::CombineMeshes(const std::vector<MeshFilter*>& meshFilters, std::shared_ptr<Material> material,
                                        const std::string& objectName,
                                        const std::unordered_map<const MeshFilter*, Color32>& vertexColorMap,
                                        std::vector<std::uint32_t>* starts) {
    if (meshFilters.empty() || !material) return nullptr;
    // The vertex pass and the colour pass both walk this list, which keeps colours lined up with
    // vertices when some pieces are skipped.
    std::vector<const MeshFilter*> kept;
    kept.reserve(meshFilters.size());
    size_t vertexTotal = 0, indexTotal = 0;
    for (const MeshFilter* f : meshFilters) {
        if (!f || !f->sharedMesh) continue;
        kept.push_back(f);
        vertexTotal += f->sharedMesh->vertices().size();
        indexTotal += f->sharedMesh->indices().size();
    }
    if (kept.empty()) return nullptr;

    auto merged = std::make_shared<Mesh>();
    merged->name = objectName;
    std::vector<Vector3> vertices;
    std::vector<Vector3> centres;  // each vertex's own star, so the shader can size sprites by the field
    std::vector<Vector2> uvs;
    std::vector<std::uint32_t> indices;
    vertices.reserve(vertexTotal);
    centres.reserve(vertexTotal);
    uvs.reserve(vertexTotal);
    indices.reserve(indexTotal);
    for (const MeshFilter* f : kept) {
        const Mesh& mesh = *f->sharedMesh;
        const Matrix4x4 toWorld = f->transform()->localToWorldMatrix();
        const Vector3 centre = toWorld.MultiplyPoint3x4(Vector3::zero);
        const auto base = std::uint32_t(vertices.size());
        if (starts) starts->push_back(base);
        const bool hasUV = mesh.uv().size() == mesh.vertices().size();
        for (size_t i = 0; i < mesh.vertices().size(); ++i) {
            vertices.push_back(toWorld.MultiplyPoint3x4(mesh.vertices()[i]));
            centres.push_back(centre);
            // Pieces whose UV count does not fit get zeros, because the UV array must stay as long
            // as the vertex array.
            uvs.push_back(hasUV ? mesh.uv()[i] : Vector2());
        }
        // Indices are shifted by the number of vertices already merged: for a second four-vertex
        // sprite, 0, 1, 2 become 4, 5, 6.
        for (std::uint32_t idx : mesh.indices()) indices.push_back(base + idx);
    }
    merged->SetVertices(std::move(vertices));
    // The normal channel carries the star centres, not surface normals. SplitPointStars reads them
    // back, so recalculating normals on this mesh would destroy them.
    merged->SetNormals(std::move(centres));
    merged->SetUVs(std::move(uvs));
    merged->SetIndices(std::move(indices), MeshTopology::Triangles);

    if (!vertexColorMap.empty()) {
        std::vector<Color32> colors(size_t(merged->vertexCount()));
        size_t at = 0;
        for (const MeshFilter* f : kept) {
            auto it = vertexColorMap.find(f);
            // A piece without a tint is white, so that it does not take its neighbour's colour or
            // shift the colours after it.
            const Color32 c = it != vertexColorMap.end() ? it->second : Color32(255, 255, 255, 255);
            for (int i = 0; i < f->sharedMesh->vertexCount() && at < colors.size(); ++i) colors[at++] = c;
        }
        if (at == colors.size()) merged->SetColors(std::move(colors));
    }
    merged->RecalculateBounds();

    SceneObject* obj = Scene::Current().CreateObject(objectName);
    obj->AddComponent<MeshFilter>()->sharedMesh = merged;
    obj->AddComponent<MeshRenderer>()->sharedMaterial = std::move(material);
    return obj;
}

MeshRenderer* StarManager::SplitPointStars(SceneObject* combined, const std::shared_ptr<Material>& material,
                                           const std::vector<std::uint32_t>& starts) {
    MeshFilter* filter = combined ? combined->GetComponent<MeshFilter>() : nullptr;
    Shader* shader = Shader::Find(LegacyStarPointShaderName);
    // Returns before anything is changed, so without the point shader the small stars simply stay
    // in the merged mesh as sprites.
    if (!filter || !filter->sharedMesh || !material || !shader) return nullptr;
    Mesh& merged = *filter->sharedMesh;
    const auto& v = merged.vertices();
    const auto& centres = merged.normals();
    const auto& colors = merged.colors32();
    const auto& uv = merged.uv();
    const auto& idx = merged.indices();
    if (centres.size() != v.size() || merged.topology() != MeshTopology::Triangles) return nullptr;

    // A star is the run of vertices from its start to the next; its triangles index only that run.
    std::vector<Vector3> keptV, keptC, pointV;
    std::vector<Vector2> keptUV, pointUV;
    std::vector<Color32> keptCol, pointCol;
    std::vector<std::uint32_t> keptIdx;
    std::vector<std::uint32_t> remap(v.size(), 0);
    std::vector<bool> isPoint(v.size(), false);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t first = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : v.size();
        if (first >= end || end > v.size()) continue;
        float r = 0;
        // The largest distance from the centre to a vertex is the sprite's half-diagonal. A square
        // with half-side 5 gives about 7.07 and becomes a point; half-side 10 gives about 14.14
        // and stays a sprite.
        for (size_t i = first; i < end; ++i) r = std::max(r, Vector3::Distance(v[i], centres[i]));
        if (r <= PointStarMaxHalfDiagonal) {
            pointV.push_back(centres[first]);
            // The point shader has no corners to measure, so the half-diagonal travels in the
            // first UV component.
            pointUV.emplace_back(r, 0.f);
            pointCol.push_back(colors.size() == v.size() ? colors[first] : Color32(255, 255, 255, 255));
            for (size_t i = first; i < end; ++i) isPoint[i] = true;
        } else {
            for (size_t i = first; i < end; ++i) {
                // Records where each kept vertex moves. If vertices 0 to 3 become a point and 4 to
                // 7 stay, 4 maps to 0 and the triangle 4, 5, 6 becomes 0, 1, 2.
                remap[i] = std::uint32_t(keptV.size());
                keptV.push_back(v[i]);
                keptC.push_back(centres[i]);
                keptUV.push_back(uv.size() == v.size() ? uv[i] : Vector2());
                if (colors.size() == v.size()) keptCol.push_back(colors[i]);
            }
        }
    }
    // Nothing was small enough, so the merged mesh is left as it was.
    if (pointV.empty()) return nullptr;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // Checking one corner is enough to drop a point star's triangle, because a triangle never
        // spans two stars.
        if (idx[t] >= v.size() || idx[t + 1] >= v.size() || idx[t + 2] >= v.size() || isPoint[idx[t]]) continue;
        for (int k = 0; k < 3; ++k) keptIdx.push_back(remap[idx[t + size_t(k)]]);
    }
    // The arrays read above belong to this mesh, so they are replaced only after the last read of
    // v and idx. If all stars became points, the merged mesh is left empty.
    merged.SetVertices(std::move(keptV));
    merged.SetNormals(std::move(keptC));
    merged.SetUVs(std::move(keptUV));
    // Empty when the merged mesh had no matching colours, since keptCol is filled only in that
    // case.
    merged.SetColors(std::move(keptCol));
    merged.SetIndices(std::move(keptIdx), MeshTopology::Triangles);
    merged.RecalculateBounds();

    auto points = std::make_shared<Mesh>();
    points->name = merged.name + " Points";
    std::vector<std::uint32_t> order(pointV.size());
    // Each point is one vertex, so the indices simply count up from 0.
    for (size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    points->SetVertices(std::move(pointV));
    points->SetUVs(std::move(pointUV));
    points->SetColors(std::move(pointCol));
    points->SetIndices(std::move(order), MeshTopology::Points);
    points->RecalculateBounds();

    // The points need their own material for the other shader. It starts with the merged
    // material's settings, but later changes must be written to it separately, as
    // ApplySpectralShiftMultipliers does.
    auto m = std::make_shared<Material>(shader);
    m->name = "Legacy Star Points";
    for (const char* name : {"_MainTex"})
        if (material->HasProperty(name)) m->SetTexture(name, material->GetTexture(name));
    if (material->HasProperty("_Color")) m->SetColor("_Color", material->GetColor("_Color"));
    for (const char* name : {"_Alpha", "_SpectralShiftMultiplier"})
        if (material->HasProperty(name)) m->SetFloat(name, material->GetFloat(name));
    m->SetRenderQueue(material->renderQueue());

    // A child of the merged object, so it turns with the sky along with it.
    SceneObject* obj = Scene::Current().CreateObject("Points", combined->transform());
    obj->AddComponent<MeshFilter>()->sharedMesh = points;
    auto* renderer = obj->AddComponent<MeshRenderer>();
    renderer->sharedMaterial = std::move(m);
    return renderer;
}

void StarManager::DestroyCombined() {
    refractedMeshes_.clear();
    refractedStars_.clear();
    refractionShown_ = false;
    for (SceneObject* o : {legacyUniqueCombinedObject, legacyDuplicateCombinedObject})
        if (o) Scene::Current().Destroy(o);
    legacyUniqueCombinedObject = legacyDuplicateCombinedObject = nullptr;
    legacyUniqueCombinedRenderer = legacyDuplicateCombinedRenderer = nullptr;
    legacyUniquePointRenderer = legacyDuplicatePointRenderer = nullptr;
}

// ---- mode, search, time ----

void StarManager::SetDisplayMode(SolarSystemMode mode) {
    displayMode = mode;
    // Before Start there are no renderers to switch.
    if (started) ApplyDisplayMode();
}

// Unique legacy stars show in both modes. A legacy duplicate and its new counterpart take turns,
// so the same star is not drawn twice. IsStarVisibleInCurrentMode applies the same rule to the
// records; change both together, or the search will offer stars that are not drawn.
void StarManager::ApplyDisplayMode() {
    const bool legacy = displayMode == SolarSystemMode::Legacy;
    if (legacyUniqueCombinedRenderer) legacyUniqueCombinedRenderer->SetEnabled(true);
    if (legacyDuplicateCombinedRenderer) legacyDuplicateCombinedRenderer->SetEnabled(legacy);
    if (legacyUniquePointRenderer) legacyUniquePointRenderer->SetEnabled(true);
    if (legacyDuplicatePointRenderer) legacyDuplicatePointRenderer->SetEnabled(legacy);
    for (MeshRenderer* r : newStarRenderers)
        if (r) r->SetEnabled(!legacy);
}

bool StarManager::IsStarVisibleInCurrentMode(const StarObject* star) const {
    if (!star) return false;
    if (star->isNewConstellationStar) return displayMode == SolarSystemMode::New;
    return !star->isLegacyDuplicate || displayMode == SolarSystemMode::Legacy;
}

// Refills one shared vector in the order of Stars, so a reference from an earlier call sees the
// new contents.
const std::vector<StarObject*>& StarManager::GetSearchStars() {
    cachedSearchStars.clear();
    for (const auto& s : Stars)
        if (IsStarVisibleInCurrentMode(s.get())) cachedSearchStars.push_back(s.get());
    return cachedSearchStars;
}

// Runs on every time notification, so the materials are touched only when a multiplier has
// changed. The cached values start at the lowest float, which makes the first call always write.
// Negative multipliers count as 0.
void StarManager::ApplySpectralShiftMultipliers() {
    const float legacy = std::max(0.f, Global::LegacyStarSpectralShiftMultiplier);
    if (!Mathf::Approximately(legacy, cachedLegacySpectralShiftMultiplier)) {
        cachedLegacySpectralShiftMultiplier = legacy;
        if (legacyCombinedMaterial && legacyCombinedMaterial->HasProperty(kSpectralShift))
            legacyCombinedMaterial->SetFloat(kSpectralShift, legacy);
        // The merged renderers use legacyCombinedMaterial itself, but the point renderers have
        // materials of their own and would miss the change without this loop.
        for (MeshRenderer* r : {legacyUniqueCombinedRenderer, legacyDuplicateCombinedRenderer, legacyUniquePointRenderer,
                                legacyDuplicatePointRenderer})
            if (r && r->sharedMaterial && r->sharedMaterial->HasProperty(kSpectralShift))
                r->sharedMaterial->SetFloat(kSpectralShift, legacy);
    }
    const float v = std::max(0.f, Global::StarSpectralShiftMultiplier);
    if (!Mathf::Approximately(v, cachedSpectralShiftMultiplier)) {
        cachedSpectralShiftMultiplier = v;
        for (MeshRenderer* r : newStarRenderers)
            if (r && r->sharedMaterial && r->sharedMaterial->HasProperty(kSpectralShift))
                r->sharedMaterial->SetFloat(kSpectralShift, v);
    }
}

void StarManager::TimeUpdate(const DateTime& /*dateTime*/) {
    ApplySpectralShiftMultipliers();
    // Both generations turn with the earth: an observe view held on the sky must see it move.
    if (StarsParentsTrans) StarsParentsTrans->SetRotation(_Cele::EarchQuaternion);
    RefractStars();
}

void StarManager::SyncSnapshotAtCurrentTime() {
    if (StarsParentsTrans) StarsParentsTrans->SetRotation(_Cele::EarchQuaternion);
    RefractStars();
}

}  // namespace skymap
