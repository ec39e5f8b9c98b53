// The coordinate grid's lines, density levels and orientations, and the Milky Way sphere's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "SkyFixture.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "sky/Galaxy.h"
#include "sky/MeshGrid.h"
#include "view/InputManager.h"

namespace skymap::testing_sky {
namespace {

namespace fs = std::filesystem;

// Checks the coordinate grid and the Milky Way sphere against angles and pixels that can be worked
// out by hand. The fixture fixes the observer's frame first, since the equatorial orientation and
// the star positions depend on it. Grid tests call Start to build the lines, then drive visibility
// through SetStatus and density through RefreshByView or Update. Milky Way tests follow the
// outline text through BuildTexture to a map, and from the map through BuildMesh to the triangles
// that are kept. Setup and LoadMap are then checked on the real assets.
class GridTest : public SkyTest {
protected:
    // The base SetUp runs first, then the frame is set for latitude 39.9 and longitude 116.3; the
    // pole height expected further down relies on that latitude.
    void SetUp() override {
        SkyTest::SetUp();
        _Cele::InitFrame(39.9f, 116.3f, Global::SphereRadius);
    }
    // Returns the singleton with its lines built. Tests must go through this before they touch
    // root, the level objects or lineRenderers.
    MeshGrid& Started() {
        MeshGrid& g = MeshGrid::singleton();
        g.Start();
        return g;
    }
};

// The level is the coarsest step that divides the angle: 20° gives 1, 10° gives 2, 5° gives 3, and
// other whole degrees 4. So 340 = 17 × 20 is level 1, while 350 is only level 2. The sign does not
// matter.
TEST_F(GridTest, LevelsOfWholeDegrees) {
    const int cases[][2] = {{0, 1}, {20, 1}, {-20, 1}, {360, 1}, {340, 1}, {10, 2}, {-10, 2}, {350, 2},
                            {5, 3}, {-85, 3}, {15, 3}, {1, 4}, {-89, 4}, {359, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(MeshGrid::LevelOf(c[0]), c[1]);
    }
}

TEST_F(GridTest, LinesAreBuiltOnceInsideTheStarsAndStartHidden) {
    MeshGrid& g = Started();
    // 361 lines of constant azimuth, 0 to 360 with both ends included, plus 179 circles of
    // altitude from −89 to 89, make 540.
    ASSERT_EQ(g.lineRenderers.size(), size_t(361 + 179));
    EXPECT_FALSE(g.root->activeSelf());
    Transform* lv1 = g.lv1->transform();
    Transform* lat0 = lv1->Find("lat0");
    Transform* lat360 = lv1->Find("lat360");
    ASSERT_NE(lat0, nullptr);
    ASSERT_NE(lat360, nullptr);
    auto* a = lat0->gameObject()->GetComponent<LineRenderer>();
    auto* b = lat360->gameObject()->GetComponent<LineRenderer>();
    // The objects named lat run along altitude at a fixed azimuth, one point per degree from −89
    // to 89. Point 89 is therefore altitude 0.
    ASSERT_EQ(a->positionCount(), 179);
    // Azimuth 0 and 360 are the same direction, so the two lines must coincide; every thirtieth
    // point is compared.
    for (int i = 0; i < a->positionCount(); i += 30) EXPECT_LT(Vector3::Distance(a->GetPosition(i), b->GetPosition(i)), 0.01f);
    EXPECT_NEAR(a->GetPosition(89).magnitude(), Global::SphereRadius - 1.0f, 0.001f);  // altitude 0
    // Points are local to the grid, which lets SetStatus turn all lines by rotating the root
    // alone.
    EXPECT_FALSE(a->useWorldSpace());
    ASSERT_NE(g.lv4->transform()->Find("lon-89"), nullptr);
    // The objects named lon hold one altitude and go round in azimuth, 0 to 360 inclusive, so the
    // last point closes the circle.
    EXPECT_EQ(g.lv4->transform()->Find("lon-89")->gameObject()->GetComponent<LineRenderer>()->positionCount(), 361);
    EXPECT_NE(g.lv3->transform()->Find("lon-85"), nullptr);
    EXPECT_NE(g.lv2->transform()->Find("lat350"), nullptr);
    // Altitude h at azimuth 90: (0, r sin h, r cos h).
    const Vector3 p = MeshGrid::GridPoint(90, 30, 776);
    EXPECT_NEAR(p.x, 0, 0.001f);
    EXPECT_NEAR(p.y, 388, 0.01f);
    EXPECT_NEAR(p.z, 672.0357f, 0.01f);
}

// Level 1 stays on throughout; finer levels join as the view narrows. The cases bracket the
// switches: level 2 is off at 25.05 and on at 25, level 3 is off at 12.5 and on at 12, level 4 is
// off at 5.5 and on at 5. The closing 60 shows that levels also switch off again.
TEST_F(GridTest, DensityAndWidthFollowTheFieldOfView) {
    MeshGrid& g = Started();
    struct Case {
        float view;
        bool lv2, lv3, lv4;
    };
    const Case cases[] = {{30, false, false, false}, {25.05f, false, false, false}, {25, true, false, false},
                          {12.5f, true, false, false}, {12, true, true, false}, {5.5f, true, true, false},
                          {5, true, true, true}, {0.5f, true, true, true}, {60, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // Without this the step from 25.05 to 25 would be a move of only 0.05, which RefreshByView
        // ignores, and the case would see the previous state.
        g.curView = 1000;  // each case applies on its own
        g.RefreshByView(c.view);
        EXPECT_TRUE(g.lv1->activeSelf());
        EXPECT_EQ(g.lv2->activeSelf(), c.lv2);
        EXPECT_EQ(g.lv3->activeSelf(), c.lv3);
        EXPECT_EQ(g.lv4->activeSelf(), c.lv4);
        for (LineRenderer* lr : {g.lineRenderers.front(), g.lineRenderers.back()}) {
            // Width is a tenth of the field of view, for example 2.5 at 25°, so lines get thinner
            // in the world as the view zooms in.
            EXPECT_FLOAT_EQ(lr->startWidth(), c.view * 0.1f);
            EXPECT_FLOAT_EQ(lr->endWidth(), c.view * 0.1f);
        }
    }
    // A move within 0.1° changes nothing.
    g.RefreshByView(30);
    // The second call is ignored as a whole: curView stays at 30 and the width at 3.0, not 3.005.
    g.RefreshByView(30.05f);
    EXPECT_FLOAT_EQ(g.curView, 30);
    EXPECT_FLOAT_EQ(g.lineRenderers[7]->startWidth(), 3.0f);
}

TEST_F(GridTest, StatusShowsUprightOrOnTheEarthsAxis) {
    MeshGrid& g = Started();
    g.SetStatus(GridStatus::HorizonCoordinate);
    EXPECT_TRUE(g.root->activeSelf());
    // Horizon coordinates are the frame in which the lines were built, so no rotation is applied.
    EXPECT_LT(Quaternion::Angle(g.root->transform()->rotation(), Quaternion::identity), 0.01f);

    g.SetStatus(GridStatus::EquatorialCoordinate);
    const Quaternion r = g.root->transform()->rotation();
    EXPECT_LT(Vector3::Angle(r * Vector3::up, _Cele::EarthAxis), 0.05f);
    // Matching the axis alone would leave the grid free to spin about it; the forward direction
    // fixes that remaining turn.
    EXPECT_LT(Vector3::Angle(r * Vector3::forward, _Cele::EarthForward), 0.05f);
    // At latitude 39.9 the pole stands 39.9° above the northern horizon.
    EXPECT_NEAR(90 - Vector3::Angle(_Cele::EarthAxis, Vector3::up), 39.9f, 0.05f);

    g.SetStatus(GridStatus::Hide);
    EXPECT_FALSE(g.root->activeSelf());
}

// Update does its work only on frame numbers divisible by 3: frame 4 leaves curView alone, frame 6
// picks up the new view.
TEST_F(GridTest, RefreshesEveryThirdFrameWhileShown) {
    MeshGrid& g = Started();
    g.SetStatus(GridStatus::HorizonCoordinate);
    InputManager::singleton().SetView(8);
    const float before = g.curView;
    Time::frameCount = 4;
    g.Update();
    EXPECT_FLOAT_EQ(g.curView, before);
    Time::frameCount = 6;
    g.Update();
    EXPECT_FLOAT_EQ(g.curView, InputManager::singleton().GetView());
    Time::frameCount = 1;
}

// The Milky Way's texture coordinates name right ascension and declination: a point of the mesh
// lands where the star field puts that direction.
TEST_F(GridTest, MilkyWayMeshLinesUpWithTheStars) {
    SceneObject* galaxy = Galaxy::Setup();
    ASSERT_NE(galaxy, nullptr);
    EXPECT_EQ(galaxy, Scene::Current().Find("Stars/Galaxy"));
    const Mesh& mesh = *galaxy->GetComponent<MeshFilter>()->sharedMesh;
    // The loop reads uv by vertex index, so the two arrays must have the same length.
    ASSERT_EQ(mesh.uv().size(), mesh.vertices().size());
    const Transform* stars = galaxy->transform()->parent();
    for (size_t i = 0; i < mesh.vertices().size(); i += 397) {
        const Vector2 uv = mesh.uv()[i];
        // u covers 24 hours and v runs from the south pole to the north: (0.25, 0.75) is 6 h,
        // +45°.
        const double ra = uv.x * 24.0, dec = uv.y * 180.0 - 90.0;
        if (std::fabs(dec) > 89) continue;
        SCOPED_TRACE(testing::Message() << "ra " << ra << " dec " << dec);
        // Both directions are taken through their own transforms and normalised, so only the
        // direction counts and the sphere's radius may differ from that of the stars.
        const Vector3 expected = stars->TransformPoint(_Cele::PlacedPosition(ra, dec)).normalized();
        const Vector3 actual = galaxy->transform()->TransformPoint(mesh.vertices()[i]).normalized();
        EXPECT_LT(Vector3::Angle(actual, expected), 0.1f);
    }
    auto* renderer = galaxy->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer->sharedMaterial, nullptr);
    EXPECT_TRUE(renderer->material()->HasProperty("_Alpha"));
}

// The outline's rings fill by the even-odd rule: two rings round the whole sky make a band
// (however they cross 0h), a small ring a patch; nothing else is lit.
TEST_F(GridTest, MilkyWayMapFromTheOutline) {
    // Writes a closed ring at one declination, starting at ra0. fmod wraps the angles, so a start
    // of 350 gives 350, 355, 0, 5 and so on, with the jump across 0h inside the ring. The step
    // must divide 360 for the last point to repeat the first.
    auto ring = [](float dec, float ra0, int step) {
        std::string r = "[";
        for (int i = 0; i <= 360; i += step) r += (i ? "," : "") + std::string("[") + std::to_string(std::fmod(ra0 + i, 360.0f)) + "," + std::to_string(dec) + "]";
        return r + "]";
    };
    const std::string doc = "{\"levels\":[{\"level\":\"ol5\",\"rings\":[" + ring(20, 350, 5) + "," + ring(-20, 17, 3) +
                            ",[[100,60],[140,60],[140,70],[100,70]]]}]}";
    // At 360 × 180 one pixel is one degree, which lets the cases below name pixels by sky
    // position.
    auto tex = Galaxy::BuildTexture(doc, 360, 180);
    ASSERT_NE(tex, nullptr);
    // Pixel (x, y): right ascension x°, declination 90 − y°.
    auto alpha = [&](int ra, int dec) { return int(tex->GetPixel(ra, 90 - dec).a); };
    struct Case {
        const char* where;
        int ra, dec;
        bool lit;
    };
    const Case cases[] = {{"band at 0h", 0, 0, true}, {"band at 6h", 90, 5, true}, {"band at 23h", 345, -5, true},
                          {"north of the band", 200, 45, false}, {"south of the band", 10, -60, false},
                          {"north pole", 0, 89, false}, {"patch", 120, 65, true}, {"beside the patch", 170, 65, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Lit places only need to exceed a threshold, while places outside the rings must be
        // exactly 0.
        if (c.lit) EXPECT_GT(alpha(c.ra, c.dec), 60);
        else EXPECT_EQ(alpha(c.ra, c.dec), 0);
    }
    // Text that does not parse and a document without levels both give null rather than a blank
    // map.
    EXPECT_EQ(Galaxy::BuildTexture("not json", 16, 8), nullptr);
    EXPECT_EQ(Galaxy::BuildTexture("{\"rings\":[]}", 16, 8), nullptr);
}

// The map the build drew is, byte for byte, the one the module draws from the committed outline;
// a tree without it, or with a broken one, still gets that map, with a warning.
TEST_F(GridTest, MilkyWayMapOfTheBuildIsTheOutlines) {
    std::string outline;
    ASSERT_TRUE(Resources::ReadText(GalaxyMap::OutlineFile, outline));
    // The reference is drawn at the module's own size; a different size could not be compared byte
    // for byte.
    const auto drawn = Galaxy::BuildTexture(outline, Galaxy::MapWidth, Galaxy::MapHeight);
    ASSERT_NE(drawn, nullptr);
    const fs::path broken = fs::path(::testing::TempDir()) / "skymap-broken-generated";
    fs::create_directories(broken / "Galaxy");
    std::ofstream(broken / GalaxyMap::GeneratedFile) << "not a picture";
    struct Case {
        const char* tree;
        std::string generated;
        bool warned;
    };
    // The three trees differ only in the generated root. The committed assets stay reachable in
    // each case, so the outline is there to fall back on.
    const Case cases[] = {{"the build's", SKYMAP_TEST_GENERATED_ASSETS, false},
                          {"none generated", "", true},
                          {"a broken picture", broken.string(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        Resources::SetRoots(c.generated, SKYMAP_TEST_ASSETS);
        // A fresh capture per case keeps a warning from one tree from counting for the next.
        LogCapture log;
        const auto map = Galaxy::LoadMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(log.Contains(LogLevel::Warning, "drawing the Milky Way map from the outline"), c.warned);
        EXPECT_EQ(map->name, "MilkyWay");
        EXPECT_EQ(map->format(), TextureFormat::R8);
        EXPECT_EQ(map->wrapMode, TextureWrapMode::Repeat);
        EXPECT_EQ(map->filterMode, FilterMode::Bilinear);
        // Must hold before the loop below, which uses one index for both pixel arrays.
        ASSERT_EQ(map->pixels().size(), drawn->pixels().size());
        size_t differ = 0;
        // Differences are counted so that a mismatch is reported once instead of once per byte.
        for (size_t i = 0; i < drawn->pixels().size(); ++i) differ += map->pixels()[i] != drawn->pixels()[i];
        EXPECT_EQ(differ, 0u);
    }
    fs::remove_all(broken);
}

// The sphere carries triangles only where the map has light to add: the band and the patch
// are covered, the dark sky between them is not drawn at all, and a faded-out Milky Way is not
// drawn either.
TEST_F(GridTest, MilkyWaySphereOnlyWhereTheMapShows) {
    std::string doc = "{\"levels\":[{\"level\":\"ol5\",\"rings\":[[";
    // These rings run from 0 to 360 without wrapping, unlike those in the outline test; together
    // they enclose declinations −10 to 10.
    for (int i = 0; i <= 360; i += 5) doc += (i ? ",[" : "[") + std::to_string(i) + ",10]";
    doc += "],[";
    for (int i = 0; i <= 360; i += 5) doc += (i ? ",[" : "[") + std::to_string(i) + ",-10]";
    doc += "],[[100,60],[140,60],[140,70],[100,70]]]}]}";
    auto map = Galaxy::BuildTexture(doc, 512, 256);
    ASSERT_NE(map, nullptr);
    auto mesh = Galaxy::BuildMesh(Galaxy::Radius, 96, 48, true, map.get());
    // A cell is 3.75° square; which cells keep their two triangles, by the centre of each triangle.
    std::vector<bool> kept(96 * 48, false);
    const auto& idx = mesh->indices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // The centre of a triangle lies strictly inside its cell. Its corners lie on borders
        // shared with neighbouring cells, where rounding down could pick the wrong one.
        Vector2 c = (mesh->uv()[idx[t]] + mesh->uv()[idx[t + 1]] + mesh->uv()[idx[t + 2]]) / 3.0f;
        kept[size_t(std::floor(c.y * 48)) * 96 + size_t(std::floor(c.x * 96))] = true;
    }
    // Finds the cell that contains a sky position. The patch at 120°, 65° gives column 120 / 3.75
    // = 32 and row floor(155 / 3.75) = 41, so index 41 × 96 + 32 = 3968.
    auto cell = [&](float raDeg, float dec) {
        return kept[size_t(std::floor((dec + 90) / 3.75f)) * 96 + size_t(std::floor(raDeg / 3.75f))];
    };
    struct Case {
        const char* where;
        float ra, dec;
        bool drawn;
    };
    // The soft edge case at declination 11 falls in row 26, which spans 7.5° to 11.25°. The band
    // reaches 10° and so enters that cell, which must be kept.
    const Case cases[] = {{"band at 0h", 1, 0.5f, true},          {"band at 12h", 181, -5, true},
                          {"band's soft edge", 60, 11, true},     {"patch", 120, 65, true},
                          {"between band and patch", 120, 40, false}, {"south", 200, -50, false},
                          {"north pole", 10, 88, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(cell(c.ra, c.dec), c.drawn);
    }
    // Without a map nothing is left out: two triangles, or six indices, for each of the 96 × 48
    // cells.
    EXPECT_EQ(Galaxy::BuildMesh(Galaxy::Radius, 96, 48, true)->indices().size(), size_t(96 * 48 * 6));

    SceneObject* galaxy = Galaxy::Setup();
    auto* renderer = galaxy->GetComponent<MeshRenderer>();
    renderer->material()->SetFloat("_Alpha", 0);
    // LateUpdate is called by hand, as the test runs no frame loop; it turns the renderer off when
    // _Alpha is 0.
    galaxy->GetComponent<Galaxy>()->LateUpdate();
    EXPECT_FALSE(renderer->enabled());
    renderer->material()->SetFloat("_Alpha", 0.5f);
    galaxy->GetComponent<Galaxy>()->LateUpdate();
    // The object must keep being updated while hidden, so that raising _Alpha brings the sphere
    // back.
    EXPECT_TRUE(renderer->enabled());
}

}  // namespace
}  // namespace skymap::testing_sky
