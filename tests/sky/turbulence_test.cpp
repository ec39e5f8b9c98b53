// The seeing effect: when it runs, how fast it moves, and when the frame passes unchanged.
#include <gtest/gtest.h>

#include "SkyFixture.h"
#include "platform/render.h"
#include "sky/TurbulenceEffect.h"

namespace skymap::testing_sky {
namespace {

class TurbulenceTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Transform* root = Scene::Current().CreateObject("CameraRoot")->transform();
        SceneObject* cam = Scene::Current().CreateObject("Main Camera", root);
        camera = cam->AddComponent<Camera>();
        Global::m_solarSystemMode = SolarSystemMode::New;
    }
    TurbulenceEffect* Refreshed(float fov) {
        camera->fieldOfView = fov;
        TurbulenceEffect::Refresh();
        return camera->gameObject()->GetComponent<TurbulenceEffect>();
    }
    Camera* camera = nullptr;
};

TEST_F(TurbulenceTest, SpeedGrowsAsTheViewNarrows) {
    struct Case {
        float fov, speed;
    };
    // _Speed = 0.5 × t × 3, t = (1.5 − f) / 1.49 clamped to 0..1.
    const Case cases[] = {{0.755f, 0.75f}, {0.01f, 1.5f}, {0.002f, 1.5f}, {1.2f, 0.5f * (0.3f / 1.49f) * 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        TurbulenceEffect* e = Refreshed(c.fov);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->enabled());
        ASSERT_TRUE(e->PrepareImagePass());
        EXPECT_NEAR(e->turbulenceMaterial->GetFloat("_Speed"), c.speed, 1e-5f);
        EXPECT_FLOAT_EQ(e->turbulenceMaterial->GetFloat("_Strength"), 0.002f);
        EXPECT_FLOAT_EQ(e->turbulenceMaterial->GetFloat("_Scale"), 5.0f);
        EXPECT_FLOAT_EQ(e->turbulenceMaterial->GetFloat("_ChromaShift"), 0.001f);
        EXPECT_FLOAT_EQ(e->turbulenceMaterial->GetFloat("_Flicker"), 0.3f);
        EXPECT_FLOAT_EQ(e->GetCurrentStrength(), 0.002f);
    }
    // At the threshold itself the distortion stands still (run without the field-of-view gate).
    TurbulenceEffect* e = Refreshed(1.0f);
    e->autoControlByFov = false;
    camera->fieldOfView = 1.5f;
    ASSERT_TRUE(e->PrepareImagePass());
    EXPECT_EQ(e->turbulenceMaterial->GetFloat("_Speed"), 0.0f);
}

TEST_F(TurbulenceTest, OffAtWideFieldsAndWithoutStrength) {
    TurbulenceEffect* e = Refreshed(1.0f);
    ASSERT_TRUE(e->enabled());
    EXPECT_NE(e->turbulenceMaterial, nullptr);

    e = Refreshed(1.5f);
    EXPECT_FALSE(e->enabled());
    EXPECT_EQ(e->turbulenceMaterial, nullptr);
    EXPECT_FALSE(e->PrepareImagePass());

    e = Refreshed(0.5f);
    e->strength = 0;
    EXPECT_FALSE(e->PrepareImagePass());
}

TEST_F(TurbulenceTest, LegacyPassesTheFrameAndSwitchesItselfOff) {
    TurbulenceEffect* e = Refreshed(0.5f);
    ASSERT_TRUE(e->enabled());
    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    EXPECT_FALSE(e->PrepareImagePass());
    e->Update();
    EXPECT_FALSE(e->enabled());
    EXPECT_EQ(e->turbulenceMaterial, nullptr);
    // The outside switch in the legacy mode never enables it.
    Refreshed(0.1f);
    EXPECT_FALSE(e->enabled());
}

TEST_F(TurbulenceTest, LegacyRefreshAddsNoEffect) {
    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    EXPECT_EQ(Refreshed(0.5f), nullptr);
}

}  // namespace
}  // namespace skymap::testing_sky
