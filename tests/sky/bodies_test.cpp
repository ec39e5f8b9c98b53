// The solar-system bodies: where both sets stand for a moment of the time panel, the directional
// light, the mode switch, the new-set material values and the new Moon's lit-side angle.
#include <gtest/gtest.h>

#include <cmath>

#include "SkyFixture.h"
#include "astro/CelestialCoordinates.h"
#include "core/DlgBase.h"
#include "labels/DlgStarTips.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "sky/SunSystemManager.h"

namespace skymap::testing_sky {
namespace {

class BodiesTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        SetAstroModel(AstroModel::Classic);  // the expected places are the classic routines'
        ResetAllDialogs();
        Scene& scene = Scene::Current();
        Transform* root = scene.CreateObject("CameraRoot")->transform();
        SceneObject* cam = scene.CreateObject("Main Camera", root);
        cam->transform()->localPosition = Vector3(0, 0, -Global::CameraDistance);
        camera = cam->AddComponent<Camera>();
        scene.CreateObject("Planets");
        scene.CreateObject("DLight")->AddComponent<Light>();
        Time::frameCount = 1;
    }
    void TearDown() override {
        Time::frameCount = 1;
        ResetAllDialogs();
        SkyTest::TearDown();
    }
    SunSystemManager& Started() {
        SunSystemManager& m = SunSystemManager::singleton();
        m.Start();
        return m;
    }
    static Vector3 Expected(PlanetName name, const DateTime& utc) {
        PlanetPosData d;
        const float lon = 116.3f, lat = 39.9f;
        AltAzDistance p = name == PlanetName::MOON
                              ? CelestialCoordinates::CalculateHorizontalCoordinatesMoon(lon, lat, utc, d)
                              : CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(lon, lat, name, utc, d);
        return SunSystemManager::SpherePosition(p.altitude, p.azimuth);
    }
    static void ExpectNear(Vector3 a, Vector3 b, float tol = 0.01f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
    Camera* camera = nullptr;
};

TEST_F(BodiesTest, StartBuildsBothSetsLabelsAndShowsTheLegacySet) {
    SunSystemManager& m = Started();
    ASSERT_EQ(m.planets.size(), size_t(kPlanetCount));
    ASSERT_EQ(m.newPlanets.size(), size_t(kPlanetCount));
    EXPECT_EQ(m.newPlanetMap.size(), size_t(kPlanetCount));
    // Other tests address bodies by index, so the order matters: 0 is the Sun, 3 is Mars and 9 is
    // the Moon.
    EXPECT_EQ(m.planets[3]->transform()->gameObject()->name, "MARS");
    EXPECT_EQ(m.planets[9]->name_ch, "月");
    EXPECT_FLOAT_EQ(m.planets[0]->clickRect, 0.001f);
    EXPECT_FLOAT_EQ(m.planets[4]->clickRect, 0.0f);
    // The fixture makes only "Planets", so this second root has to come from Start().
    SceneObject* newRoot = Scene::Current().Find("Planets_New");
    ASSERT_NE(newRoot, nullptr);
    EXPECT_EQ(m.newPlanets[0]->transform()->parent(), newRoot->transform());
    // Every body stands on the sphere and faces outwards.
    for (PlanetObject* p : m.planets) {
        SCOPED_TRACE(p->name_ch);
        Transform* t = p->transform();
        EXPECT_NEAR(t->position().magnitude(), Global::SphereRadius, 0.01f);
        // A dot product of 0.9999 allows about 0.8 degrees between the facing direction and the
        // outward one.
        EXPECT_GT(Vector3::Dot(t->forward(), t->position().normalized()), 0.9999f);
        EXPECT_TRUE(p->meshRenderer->enabled());
    }
    // The new set is built and placed at once but stays hidden while the legacy mode is on.
    for (PlanetObject* p : m.newPlanets) EXPECT_FALSE(p->meshRenderer->enabled());
    // One permanent label per legacy body.
    EXPECT_EQ(DlgStarTips::singleton().Binding.size(), size_t(kPlanetCount));
}

TEST_F(BodiesTest, PanelTimeIsLocalAndOnlyEveryFifteenthFrameCounts) {
    SunSystemManager& m = Started();
    // The fixture's clock is at UTC + 8, so 20:00 local and 12:00 UTC are the same moment. Reading
    // the panel time as UTC would put every body eight hours off.
    const DateTime local(2026, 3, 1, 20, 0, 0, 0, DateTimeKind::Local);
    const DateTime utc(2026, 3, 1, 12, 0, 0, 0, DateTimeKind::Utc);
    const Vector3 before = m.planets[4]->transform()->position();

    // 16 is not a multiple of 15, so the notification must change nothing, although its date is
    // weeks away from the one Start() used.
    Time::frameCount = 16;
    m.TimeUpdate(local);
    ExpectNear(m.planets[4]->transform()->position(), before, 0.0f);

    Time::frameCount = 30;
    m.TimeUpdate(local);
    for (PlanetObject* p : m.planets) {
        SCOPED_TRACE(p->name_ch);
        ExpectNear(p->transform()->position(), Expected(p->name, utc));
    }
    // The hidden new set is moved by the same notification as the visible one.
    for (PlanetObject* p : m.newPlanets) ExpectNear(p->transform()->position(), Expected(p->name, utc));
}

TEST_F(BodiesTest, LightSitsAtAThousandthOfTheSunAndPointsAtTheOrigin) {
    SunSystemManager& m = Started();
    // Called twice, since the light must follow the Sun on start as well as on later updates. A
    // failed ASSERT_EQ leaves only the lambda, not the test.
    auto expectLightOnSun = [&] {
        Transform* sun = m.planets[0]->transform();
        ASSERT_EQ(m.Sun, sun);
        // The tolerance is tighter than the default because the light stands a thousand times
        // nearer to the origin than the Sun, where 0.01 would hide a real offset.
        ExpectNear(m.DirectLight->position(), sun->position() * 0.001f, 0.0001f);
        EXPECT_GT(Vector3::Dot(m.DirectLight->forward(), -sun->position().normalized()), 0.9999f);
    };
    {
        SCOPED_TRACE("from the start");
        expectLightOnSun();
    }
    Time::frameCount = 15;
    m.TimeUpdate(DateTime(2026, 6, 21, 8, 0, 0, 0, DateTimeKind::Local));
    SCOPED_TRACE("after a time notification");
    expectLightOnSun();
}

TEST_F(BodiesTest, NewModeFollowsTicksAndSwitchingRecomputesAtThePanelMoment) {
    SunSystemManager& m = Started();
    SkyTime::curTime = DateTime(2026, 8, 10, 22, 30, 0, 0, DateTimeKind::Local);
    Global::m_solarSystemMode = SolarSystemMode::New;
    m.SetDisplayMode(SolarSystemMode::New);
    const DateTime utc(2026, 8, 10, 14, 30, 0, 0, DateTimeKind::Utc);
    for (auto* list : {&m.planets, &m.newPlanets})
        for (PlanetObject* p : *list) ExpectNear(p->transform()->position(), Expected(p->name, utc));
    for (PlanetObject* p : m.planets) EXPECT_FALSE(p->meshRenderer->enabled());
    for (PlanetObject* p : m.newPlanets) EXPECT_TRUE(p->meshRenderer->enabled());

    // The observe sky moves with the moment, as the sky map does.
    Time::frameCount = 45;
    m.TimeUpdate(DateTime(2026, 8, 11, 4, 0, 0, 0, DateTimeKind::Local));
    const DateTime later(2026, 8, 10, 20, 0, 0, 0, DateTimeKind::Utc);
    for (auto* list : {&m.planets, &m.newPlanets})
        for (PlanetObject* p : *list) ExpectNear(p->transform()->position(), Expected(p->name, later));
}

TEST_F(BodiesTest, NewSetMaterialValues) {
    SunSystemManager& m = Started();
    Time::frameCount = 30;
    m.TimeUpdate(DateTime(2026, 1, 15, 20, 0, 0, 0, DateTimeKind::Local));
    for (PlanetObject* p : m.newPlanets) {
        SCOPED_TRACE(PlanetNameText(p->name));
        ASSERT_NE(p->material, nullptr);
        const Vector3 w = p->transform()->position();
        const Vector4 wp = p->material->GetVector("_WorldPosition");
        EXPECT_NEAR(wp.x, w.x, 0.001f);
        EXPECT_NEAR(wp.z, w.z, 0.001f);
        EXPECT_EQ(wp.w, 0.0f);
    }
    // Planets are lit along the Sun-to-planet line: Saturn, far beyond the Sun, is seen almost
    // full (its phase angle never exceeds about 6.4°; Jupiter's 12°).
    for (PlanetName name : {PlanetName::SATURN, PlanetName::JUPITER}) {
        PlanetObject& p = *m.newPlanetMap[name];
        const Vector4 d = p.material->GetVector("_SunDirection");
        // The viewer is at the origin, so the direction to it is the planet's position reversed.
        // cos 12° is about 0.978, and a larger dot product means that the lit side faces the
        // viewer almost fully.
        const Vector3 toViewer = -p.transform()->position().normalized();
        EXPECT_GT(Vector3::Dot(Vector3(d.x, d.y, d.z), toViewer), std::cos(12 * Mathf::Deg2Rad)) << PlanetNameText(name);
    }
    Material& sun = *m.newPlanetMap[PlanetName::SUN]->material;
    EXPECT_EQ(sun.GetFloat("_UseShader4Mode"), 0.0f);
    EXPECT_EQ(sun.GetFloat("_Lerp"), 1.0f);
    const float phase = m.newPlanetMap[PlanetName::MOON]->material->GetFloat("_MoonPhase");
    // The phase is kept within 0.03 and 0.97, so these bounds hold whatever the date.
    EXPECT_GE(phase, 0.03f);
    EXPECT_LE(phase, 0.97f);
}

TEST_F(BodiesTest, MissingTemplateLeavesOnlyThatBodyOut) {
    Resources::SetRoots(SKYMAP_TEST_SOURCE_DIR "/tests/sky/no-such-folder", SKYMAP_TEST_SOURCE_DIR "/tests/sky/no-such-folder");
    // Templates already loaded could still be served from the cache after the roots change, so the
    // cache is emptied too. The second call, at the end, keeps this test's state from reaching the
    // next one.
    Resources::UnloadAll();
    LogCapture log;
    // Logging is switched on just around the start, so that the capture receives the messages
    // about missing templates.
    CustomDebug::enableLogging = true;
    SunSystemManager& m = Started();
    CustomDebug::enableLogging = false;
    EXPECT_TRUE(m.planets.empty());
    EXPECT_TRUE(m.newPlanets.empty());
    EXPECT_TRUE(log.Contains("MOON (new)"));
    EXPECT_TRUE(log.Contains("SUN (legacy)"));
    m.RefreshNewMoonAngle();  // without a new Moon and Sun: nothing
    Resources::UnloadAll();
}

// The camera looks along +Z with +Y up; the Moon straight ahead, the Sun to its right on screen.
TEST_F(BodiesTest, LitSideAngle) {
    struct Case {
        const char* what;
        double phase;
        Vector3 moon, sun;
        float angle;
    };
    const Vector3 moon(0, 0, 777);
    // Angles are in degrees, clockwise from up on the screen: Sun above 0, right 90, left -90,
    // below 180. A waxing phase adds 180 and the sum is not wrapped, so the Sun below a waxing
    // Moon gives 180 + 180 = 360. Where Moon and Sun fall on one screen point, or the camera is at
    // the Moon, there is no direction and the result is 0.
    const Case cases[] = {
        {"waning, Sun to the right", 0.6, moon, Vector3(777, 0, 0), 90},
        {"waxing adds 180", 0.2, moon, Vector3(777, 0, 0), 270},
        {"Sun to the left", 0.6, moon, Vector3(-777, 0, 0), -90},
        {"Sun above", 0.7, moon, Vector3(0, 777, 0), 0},
        {"0.995 counts as 0.97 (waning)", 0.995, moon, Vector3(777, 0, 0), 90},
        {"0.01 counts as 0.03 (waxing)", 0.01, moon, Vector3(0, -777, 0), 360},
        {"Sun at the Moon", 0.6, moon, moon, 0},
        {"Sun straight behind the Moon", 0.6, moon, Vector3(0, 0, 1554), 0},
        {"camera at the Moon", 0.6, Vector3(0, 0, -700), Vector3(777, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The phase is not an argument: the function reads it from this shared value, so it must
        // be set before each call.
        _Cele::MoonPhaseData.phase = c.phase;
        EXPECT_NEAR(SunSystemManager::CalculateMoonAngleOffset(c.moon, c.sun), c.angle, 0.01f);
    }
    // Destroy only takes effect once ProcessDestroys has run, and the cached camera has to be
    // dropped as well. The phase is still 0.6 from the last case, so with a camera the same
    // vectors would give 90, as in the first case.
    Scene::Current().Destroy(camera->gameObject());
    Scene::Current().ProcessDestroys();
    Global::m_Camera.reset();
    EXPECT_EQ(SunSystemManager::CalculateMoonAngleOffset(moon, Vector3(777, 0, 0)), 0.0f);
}

TEST_F(BodiesTest, NewMoonAngleFollowsTheCamera) {
    SunSystemManager& m = Started();
    m.RefreshNewMoonAngle();
    Material& moon = *m.newPlanetMap[PlanetName::MOON]->material;
    const float expected = SunSystemManager::CalculateMoonAngleOffset(
        m.newPlanetMap[PlanetName::MOON]->transform()->position(), m.newPlanetMap[PlanetName::SUN]->transform()->position());
    EXPECT_NEAR(moon.GetFloat("_AngleOffset"), expected, 0.001f);
    // Rolling the root turns the screen's up direction without moving the Moon or the Sun. The
    // material holds the angle of the last refresh, so a second refresh is needed to pick up the
    // roll.
    camera->transform()->parent()->localRotation = Quaternion::Euler(0, 0, 40);
    m.RefreshNewMoonAngle();
    EXPECT_GT(std::fabs(moon.GetFloat("_AngleOffset") - expected), 1.0f);
}

// A label sits 90 interface units above its body as seen in the sky, turns with the device's
// roll, and is off while the body is behind the viewer. The parent rectangle is the screen.
TEST_F(BodiesTest, BodyLabelPlacement) {
    // The target has the same size as the parent rectangle, whose centre is put at (960, 540). One
    // interface unit is then one pixel, and label positions can be read as screen pixels.
    camera->SetTargetSize(1920, 1080);
    Scene& scene = Scene::Current();
    auto* parent = static_cast<RectTransform*>(scene.CreateObject("StarParent", nullptr, true)->transform());
    parent->sizeDelta = Vector2(1920, 1080);
    parent->anchoredPosition = Vector2(960, 540);
    Transform* label = scene.CreateObject("label", parent, true)->transform();
    Transform* body = scene.CreateObject("body")->transform();
    Transform* root = Global::GetCameraRoot();
    struct Case {
        const char* what;
        float roll;
        Vector3 body;
        bool shown;
        Vector2 at;  // screen pixels
    };
    // The 90-unit offset turned by 30 degrees: s is 45 and c about 77.9. A roll of 30 thus puts
    // the label near (1005, 617.9), and -30 mirrors it to (915, 617.9).
    const float s = 90 * std::sin(30 * Mathf::Deg2Rad), c = 90 * std::cos(30 * Mathf::Deg2Rad);
    const Case cases[] = {
        {"ahead", 0, Vector3(0, 0, 777), true, Vector2(960, 630)},
        {"rolled by 30", 30, Vector3(0, 0, 777), true, Vector2(960 + s, 540 + c)},
        {"rolled by -30", -30, Vector3(0, 0, 777), true, Vector2(960 - s, 540 + c)},
        {"behind", 0, Vector3(0, 0, -777), false, {}},
        {"beside, just behind", 0, Vector3(777, 0, -1), false, {}},
        {"ahead again", 0, Vector3(0, 0, 777), true, Vector2(960, 630)},
    };
    // The same label goes through all the cases in order, so the last one also checks that a label
    // hidden by the two before it is switched on again.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        root->localRotation = Quaternion::Euler(0, 0, k.roll);
        body->localPosition = k.body;
        DlgStarTips::SetTipsPosition(body, label, 90);
        ASSERT_EQ(label->gameObject()->activeSelf(), k.shown);
        // A hidden label has no expected place, and its `at` is just a filler.
        if (!k.shown) continue;
        EXPECT_NEAR(label->position().x, k.at.x, 0.05f);
        EXPECT_NEAR(label->position().y, k.at.y, 0.05f);
        // DeltaAngle compares around the circle, so an angle read back as 330 matches an expected
        // -30.
        EXPECT_NEAR(Mathf::DeltaAngle(label->rotation().eulerAngles().z, -k.roll), 0, 0.01f);
    }
}

}  // namespace
}  // namespace skymap::testing_sky
