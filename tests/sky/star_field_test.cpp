// The star field built from small tables: placement, new stars and duplicates, merged meshes,
// display modes, search visibility, the time notification and the material writes.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "SkyFixture.h"
#include "scratch_dir.h"
#include "sky/StarColorConverter.h"
#include "sky/StarManager.h"
#include <unistd.h>

namespace skymap::testing_sky {
namespace {

class StarField : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        SetAstroModel(AstroModel::Classic);  // the expected places are the classic routines'
        DataConstellationManager::Instance().SetRows({
            Legacy("天狼星B", 6.75f, -16.7f, "8.4", "DA2"),  // duplicate of the new 天狼星
            Legacy("", 5.0f, 10.0f, "5.1?", "K0III", "48915"),
            Legacy("参宿四", 5.92f, 7.4f, "0.5", "M1Ia"),
            Legacy("织女星", 18.6f, 38.8f, "0.03", "A0V"),    // duplicate, and a lighting star
            Legacy("Vega", 18.6f, 38.8f, "bright", "A0V"),    // not a duplicate of "Veg"
        });
        DataNewConstellationManager::Instance().SetRows({
            NewStar("天狼星B", 6.75f, -16.7f, 8.4f, "DA2", "白矮星"),
            NewStar("天狼星A", 6.75f, -16.7f, -1.46f, "A1V", "主序星"),
            NewStar("织女星", 18.6f, 38.8f, 0.03f, "A0V"),
            NewStar("", 1, 1, -5, "G2V"),                      // unnamed: never placed
            NewStar("大角星", 14.26f, 19.2f, 3.0f, "K1.5III", "红巨星"),
        });
    }
    StarManager& Started(SolarSystemMode mode) {
        Global::m_solarSystemMode = mode;
        StarManager& sm = StarManager::singleton();
        sm.Start();
        return sm;
    }
    static const StarObject* Named(const StarManager& sm, std::string_view name, bool isNew) {
        for (const auto& s : sm.Stars)
            if (s->name == name && s->isNewConstellationStar == isNew) return s.get();
        return nullptr;
    }
    static std::vector<std::string> Names(const std::vector<StarObject*>& stars) {
        std::vector<std::string> out;
        for (const StarObject* s : stars) out.push_back(s->name + (s->isNewConstellationStar ? "*" : ""));
        return out;
    }
};

TEST_F(StarField, PlacesLegacyThenNewStarsWithNormalisedNamesAndDuplicates) {
    StarManager& sm = Started(SolarSystemMode::Legacy);
    using V = std::vector<std::string>;
    std::vector<StarObject*> all;
    for (const auto& s : sm.Stars) all.push_back(s.get());
    // Brightest first: 天狼星A takes "天狼星", so 天狼星B collapses onto it and is dropped.
    EXPECT_EQ(Names(all), (V{"天狼星B", "HD 48915", "参宿四", "织女星", "Vega", "天狼星*", "织女星*", "大角星*"}));
    EXPECT_EQ(sm.topNewStarDataList.size(), 3u);
    EXPECT_EQ(sm.topNewStarDataList[0].Data->FixedName, "天狼星A");

    struct Flags {
        const char* name;
        bool duplicate;
    };
    for (const Flags& f : {Flags{"天狼星B", true}, {"织女星", true}, {"参宿四", false}, {"Vega", false}, {"HD 48915", false}}) {
        SCOPED_TRACE(f.name);
        const StarObject* s = Named(sm, f.name, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isLegacyDuplicate, f.duplicate);
        EXPECT_NE(s->data, nullptr);
        EXPECT_EQ(s->dataNew, nullptr);
        EXPECT_FALSE(s->trans->gameObject()->activeSelf());  // drawn by the merged meshes only
        EXPECT_EQ(s->trans->parent(), sm.StarsParentsTrans);
    }
    const StarObject* sirius = Named(sm, "天狼星", true);
    ASSERT_NE(sirius, nullptr);
    EXPECT_TRUE(sirius->trans->gameObject()->activeSelf());
    EXPECT_NEAR(sirius->scale, -1.46f, 1e-5f);
    EXPECT_NEAR(sirius->trans->localScale.x, 8.96f, 1e-4f);
    EXPECT_NEAR(sirius->fontSize, 68.5714f, 1e-3f);
    // Its front faces outwards from the centre.
    EXPECT_NEAR(Vector3::Angle(sirius->trans->forward(), sirius->pos), 0.f, 0.05f);

    // An unreadable magnitude takes the faintest size.
    const StarObject* vega = Named(sm, "Vega", false);
    EXPECT_NEAR(vega->scale, 45.f, 1e-4f);
    EXPECT_NEAR(vega->trans->localScale.x, 1.f, 1e-6f);
}

TEST_F(StarField, PositionsFollowTheObserverOnTheSphere) {
    StarManager& sm = Started(SolarSystemMode::Legacy);
    // The celestial pole stands at the latitude's altitude, due north.
    const float lat = 39.9f * Mathf::Deg2Rad;
    const Vector3 pole = sm.GetPosByRaDec(3.0f, 90.f);
    EXPECT_NEAR(pole.x, 0.f, 0.05f);
    EXPECT_NEAR(pole.y, 777.f * std::sin(lat), 0.05f);
    EXPECT_NEAR(pole.z, 777.f * std::cos(lat), 0.05f);
    for (const auto& s : sm.Stars) EXPECT_NEAR(s->pos.magnitude(), 777.f, 0.01f);
    // Betelgeuse on a January evening in Beijing: high in the south-east.
    const Vector3 b = Named(sm, "参宿四", false)->pos;
    const float alt = std::asin(b.y / 777.f) * Mathf::Rad2Deg;
    const float az = std::atan2(b.x, b.z) * Mathf::Rad2Deg;
    EXPECT_NEAR(alt, 43.4f, 0.3f);
    EXPECT_NEAR(az, 124.0f, 0.3f);

    sm.StarsParentsTrans->localRotation = Quaternion::AngleAxis(30, Vector3(0, 1, 0));
    const Vector3 turned = sm.GetPosByVec(Vector3(0, 0, 777));
    EXPECT_NEAR(turned.x, 777 * 0.5f, 1e-2f);
}

TEST_F(StarField, MergedMeshesCarryTheTintsAndFollowTheMode) {
    StarManager& sm = Started(SolarSystemMode::Legacy);
    ASSERT_NE(sm.legacyUniqueCombinedObject, nullptr);
    ASSERT_NE(sm.legacyDuplicateCombinedObject, nullptr);
    EXPECT_EQ(sm.legacyUniqueCombinedObject->name, "Combined Mesh Legacy Unique");
    EXPECT_EQ(sm.legacyUniqueCombinedObject->transform()->parent(), sm.StarsParentsTrans);
    EXPECT_EQ(sm.legacyUniqueMeshFilters.size(), 3u);
    EXPECT_EQ(sm.legacyDuplicateMeshFilters.size(), 2u);
    EXPECT_EQ(sm.legacyCombinedMaterial->shader()->name(), "Unlit/LegacyStarSpectral");

    const Mesh& unique = *sm.legacyUniqueCombinedObject->GetComponent<MeshFilter>()->sharedMesh;
    const int perStar = sm.legacyUniqueMeshFilters[0]->sharedMesh->vertexCount();
    // Bright stars stay sprites in the merged mesh; small ones (HD 48915 at 5.1, and Vega, whose
    // unreadable magnitude gives the faintest size) become points of a child mesh.
    ASSERT_EQ(unique.vertexCount(), perStar);
    ASSERT_EQ(int(unique.colors32().size()), unique.vertexCount());
    // The one sprite left is 参宿四 (M1Ia): every one of its vertices carries its tint.
    const Color32 tint = Color32::FromColor(StarColorConverter::GetColorFromSpectralType("M1Ia", 1.5f));
    for (int i = 0; i < perStar; ++i) EXPECT_TRUE(unique.colors32()[size_t(i)] == tint);
    // Vertices are the star's own, placed in world space.
    const StarObject* b = Named(sm, "参宿四", false);
    const Mesh& piece = *sm.legacyUniqueMeshFilters[1]->sharedMesh;
    for (int i = 0; i < perStar; ++i)
        EXPECT_NEAR(Vector3::Distance(unique.vertices()[size_t(i)], b->trans->TransformPoint(piece.vertices()[size_t(i)])),
                    0.f, 1e-3f);
    // Each vertex also carries its star's centre, so the shader can size the sprite by the field.
    ASSERT_EQ(int(unique.normals().size()), unique.vertexCount());
    for (int i = 0; i < perStar; ++i)
        EXPECT_NEAR(Vector3::Distance(unique.normals()[size_t(i)], b->trans->position()), 0.f, 1e-3f);
    // The points: one per small star at its centre, with its sprite's half-diagonal and tint.
    ASSERT_NE(sm.legacyUniquePointRenderer, nullptr);
    EXPECT_EQ(sm.legacyUniquePointRenderer->sharedMaterial->shader()->name(), "Unlit/LegacyStarPoint");
    const Mesh& points = *sm.legacyUniquePointRenderer->gameObject()->GetComponent<MeshFilter>()->sharedMesh;
    ASSERT_EQ(points.topology(), MeshTopology::Points);
    ASSERT_EQ(points.vertexCount(), 2);
    const StarObject* small[2] = {Named(sm, "HD 48915", false), Named(sm, "Vega", false)};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(small[k]->name);
        EXPECT_NEAR(Vector3::Distance(points.vertices()[size_t(k)], small[k]->trans->position()), 0.f, 1e-3f);
        // A square sprite of side s has a half-diagonal of s / √2.
        const float side = sm.legacyUniqueMeshFilters[size_t(k == 0 ? 0 : 2)]->sharedMesh->bounds().extents.x * 2 *
                           small[k]->trans->lossyScale().x;
        EXPECT_NEAR(points.uv()[size_t(k)].x, side / std::sqrt(2.f), 1e-3f);
    }
    const Color32 hdTint = Color32::FromColor(StarColorConverter::GetColorFromSpectralType("K0III", 1.5f));
    EXPECT_TRUE(points.colors32()[0] == hdTint);

    struct ModeCase {
        SolarSystemMode mode;
        bool duplicate, fresh;
    };
    for (const ModeCase& c : {ModeCase{SolarSystemMode::New, false, true}, {SolarSystemMode::Legacy, true, false}}) {
        SCOPED_TRACE(int(c.mode));
        sm.SetDisplayMode(c.mode);
        EXPECT_TRUE(sm.legacyUniqueCombinedRenderer->enabled());
        EXPECT_TRUE(sm.legacyUniquePointRenderer->enabled());
        EXPECT_EQ(sm.legacyDuplicateCombinedRenderer->enabled(), c.duplicate);
        if (sm.legacyDuplicatePointRenderer) {
            EXPECT_EQ(sm.legacyDuplicatePointRenderer->enabled(), c.duplicate);
        }
        ASSERT_FALSE(sm.newStarRenderers.empty());
        for (MeshRenderer* r : sm.newStarRenderers) EXPECT_EQ(r->enabled(), c.fresh);
    }
}

TEST_F(StarField, SearchSeesTheStarsOfTheCurrentMode) {
    StarManager& sm = Started(SolarSystemMode::Legacy);
    using V = std::vector<std::string>;
    const auto& legacy = sm.GetSearchStars();
    EXPECT_EQ(Names(legacy), (V{"天狼星B", "HD 48915", "参宿四", "织女星", "Vega"}));
    sm.SetDisplayMode(SolarSystemMode::New);
    const auto& fresh = sm.GetSearchStars();
    EXPECT_EQ(&fresh, &legacy);  // one list, refilled
    EXPECT_EQ(Names(fresh), (V{"HD 48915", "参宿四", "Vega", "天狼星*", "织女星*", "大角星*"}));
    EXPECT_FALSE(sm.IsStarVisibleInCurrentMode(nullptr));

    // Lighting stars from both generations; readers filter by mode.
    EXPECT_EQ(Names(StarObject::starList), (V{"织女星", "天狼星*", "织女星*"}));
}

// Templates from a folder that holds only "巨星" and, when asked, "Custom".
void TemplatesOnly(bool withCustom) {
    static testing_support::ScratchDir scratch("sky-templates");  // gone at exit
    const std::filesystem::path& dir = scratch.path();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "NewStarPrefab");
    const std::filesystem::path src = std::filesystem::path(SKYMAP_TEST_ASSETS) / "NewStarPrefab";
    std::filesystem::copy_file(src / "巨星.json", dir / "NewStarPrefab" / "巨星.json");
    if (withCustom) std::filesystem::copy_file(src / "Custom.json", dir / "NewStarPrefab" / "Custom.json");
    Resources::UnloadAll();
    Resources::SetRoots(dir.string(), "");
}

TEST_F(StarField, NewStarTemplatesWalkTheChainAndSetTheirMaterials) {
    TemplatesOnly(true);
    StarManager& sm = Started(SolarSystemMode::New);
    Resources::UnloadAll();
    struct Lookup {
        const char* name;
        bool asked, found;
    };
    // 大角星 (红巨星, magnitude 3): "巨星3" is missing, "巨星" serves. 天狼星 (主序星, −1.46):
    // "主序星1", "主序星", then "Custom"; 织女星 (no class) walks the same names through the cache.
    const Lookup lookups[] = {{"巨星3", true, false}, {"巨星", true, true},    {"主序星3", false, false},
                              {"主序星1", true, false}, {"主序星", true, false}, {"Custom", true, true}};
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        ASSERT_EQ(sm.newStarPrefabCache.count(l.name) != 0, l.asked);
        if (l.asked) {
            EXPECT_EQ(sm.newStarPrefabCache.at(l.name) != nullptr, l.found);
        }
    }
    // The second texture lookup is cached, failures included.
    EXPECT_TRUE(sm.addStarTexCache.count("大角星"));
    EXPECT_EQ(sm.addStarTexCache.at("大角星"), nullptr);

    const StarObject* arcturus = Named(sm, "大角星", true);
    ASSERT_NE(arcturus, nullptr);
    const Color tint = StarColorConverter::GetColorFromSpectralType("K1.5III", 1.5f);
    for (MeshRenderer* r : arcturus->trans->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
        Material* m = r->sharedMaterial.get();
        EXPECT_EQ(m->renderQueue(), StarManager::NewStarRenderQueue);
        EXPECT_TRUE(m->GetColor("_SpectralColor") == tint);
        EXPECT_EQ(m->GetFloat("_UseOriginalColor"), 0.f);  // no second texture
        EXPECT_EQ(m->GetFloat("_SpectralShiftMultiplier"), Global::StarSpectralShiftMultiplier);
    }
}

TEST_F(StarField, NewStarWithoutAnyTemplateIsLeftOut) {
    TemplatesOnly(false);
    StarManager& sm = Started(SolarSystemMode::New);
    Resources::UnloadAll();
    std::vector<StarObject*> all;
    for (const auto& s : sm.Stars) all.push_back(s.get());
    EXPECT_EQ(Names(all), (std::vector<std::string>{"大角星*"}));  // no levels either: no legacy star
}

TEST_F(StarField, TimeNotificationTurnsTheFieldInBothGenerations) {
    StarManager& sm = Started(SolarSystemMode::New);
    for (SolarSystemMode mode : {SolarSystemMode::New, SolarSystemMode::Legacy}) {
        SCOPED_TRACE(mode == SolarSystemMode::New ? "New" : "Legacy");
        sm.SetDisplayMode(mode);
        sm.StarsParentsTrans->SetRotation(Quaternion::identity);
        const Quaternion earth = Quaternion::AngleAxis(30, Vector3(0, 0.64f, 0.77f).normalized());
        _Cele::EarchQuaternion = earth;
        SkyTime::Invoke(Global::GetNow());
        EXPECT_NEAR(Quaternion::Angle(sm.StarsParentsTrans->rotation(), earth), 0.f, 1e-2f);
        _Cele::EarchQuaternion = Quaternion::identity;
        sm.SyncSnapshotAtCurrentTime();
        EXPECT_NEAR(Quaternion::Angle(sm.StarsParentsTrans->rotation(), Quaternion::identity), 0.f, 1e-2f);
    }
}

TEST_F(StarField, SpectralShiftIsWrittenOnlyWhenItChanges) {
    StarManager& sm = Started(SolarSystemMode::Legacy);
    Material& legacy = *sm.legacyCombinedMaterial;
    Material& fresh = *sm.newStarRenderers.front()->sharedMaterial;
    // Marks that a repeated write would overwrite.
    legacy.SetFloat("_SpectralShiftMultiplier", 9);
    fresh.SetFloat("_SpectralShiftMultiplier", 9);
    sm.TimeUpdate(Global::GetNow());
    EXPECT_EQ(legacy.GetFloat("_SpectralShiftMultiplier"), 9.f);
    EXPECT_EQ(fresh.GetFloat("_SpectralShiftMultiplier"), 9.f);

    Global::LegacyStarSpectralShiftMultiplier = -2;  // written as 0
    Global::StarSpectralShiftMultiplier = 1.5f;
    sm.TimeUpdate(Global::GetNow());
    EXPECT_EQ(legacy.GetFloat("_SpectralShiftMultiplier"), 0.f);
    EXPECT_EQ(fresh.GetFloat("_SpectralShiftMultiplier"), 1.5f);
}

TEST_F(StarField, MissingLevelsAndEmptyNewCatalogue) {
    DataNewConstellationManager::Instance().SetRows({});
    {
        StarManager& sm = Started(SolarSystemMode::Legacy);
        EXPECT_EQ(sm.legacyDuplicateMeshFilters.size(), 0u);  // all unique
        EXPECT_EQ(sm.legacyUniqueMeshFilters.size(), 5u);
        EXPECT_EQ(sm.legacyDuplicateCombinedObject, nullptr);
    }
    ResetAllSingletons();
    std::vector<DataStarLevel> broken = SevenLevels();
    for (auto& l : broken) l.Path = "NoSuchLevel";
    DataStarLevelManager::Instance().SetRows(broken);
    StarManager& sm = Started(SolarSystemMode::Legacy);
    EXPECT_TRUE(sm.m_ListStarLevel.empty());
    EXPECT_TRUE(sm.Stars.empty());
    EXPECT_EQ(sm.legacyUniqueCombinedObject, nullptr);
}

TEST_F(StarField, CombineMeshesSkipsMissingPiecesAndDefaultsToWhite) {
    StarManager& sm = StarManager::singleton();
    auto material = std::make_shared<Material>(Shader::Find("Unlit/LegacyStarSpectral"));
    EXPECT_EQ(sm.CombineMeshes({}, material, "none", {}), nullptr);
    SceneObject* a = Scene::Current().CreateObject("a");
    MeshFilter* fa = a->AddComponent<MeshFilter>();
    EXPECT_EQ(sm.CombineMeshes({fa, nullptr}, material, "no mesh", {}), nullptr);
    fa->sharedMesh = Mesh::Quad();
    EXPECT_EQ(sm.CombineMeshes({fa}, nullptr, "no material", {}), nullptr);

    SceneObject* b = Scene::Current().CreateObject("b");
    b->transform()->localPosition = Vector3(10, 0, 0);
    MeshFilter* fb = b->AddComponent<MeshFilter>();
    fb->sharedMesh = Mesh::Quad();
    SceneObject* merged = sm.CombineMeshes({fa, nullptr, fb}, material, "m", {{fb, Color32(1, 2, 3, 255)}});
    ASSERT_NE(merged, nullptr);
    const Mesh& mesh = *merged->GetComponent<MeshFilter>()->sharedMesh;
    ASSERT_EQ(mesh.vertexCount(), 8);
    EXPECT_EQ(mesh.indices().size(), 2 * fa->sharedMesh->indices().size());
    EXPECT_TRUE(mesh.colors32()[0] == Color32(255, 255, 255, 255));
    EXPECT_TRUE(mesh.colors32()[4] == Color32(1, 2, 3, 255));
    EXPECT_NEAR(mesh.vertices()[4].x, fb->sharedMesh->vertices()[0].x + 10, 1e-5f);
    EXPECT_EQ(merged->GetComponent<MeshRenderer>()->sharedMaterial, material);
}

TEST_F(StarField, CommittedCatalogueBuildsOneDrawPerMergedMesh) {
    ASSERT_TRUE(LoadBundle());
    StarManager& sm = Started(SolarSystemMode::Legacy);
    const size_t legacyRows = DataConstellationManager::Instance().DataList().size();
    EXPECT_GT(legacyRows, 1000u);
    EXPECT_EQ(sm.legacyUniqueMeshFilters.size() + sm.legacyDuplicateMeshFilters.size(), legacyRows);
    EXPECT_GT(sm.topNewStarDataList.size(), 80u);
    EXPECT_LE(sm.topNewStarDataList.size(), 100u);
    EXPECT_FALSE(sm.legacyDuplicateMeshFilters.empty());
    // Every name among the famous stars survives normalisation whole.
    for (const char* name : {"天狼星", "织女星", "参宿四", "参宿七"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(sm.newTopStarFixedNameSet.count(name));
    }
    // Most legacy stars have a readable magnitude and so a real level.
    int readable = 0;
    for (const auto& s : sm.Stars)
        if (s->data && s->scale < 45.f) ++readable;
    EXPECT_GT(readable, int(legacyRows) / 2);
}

}  // namespace
}  // namespace skymap::testing_sky
