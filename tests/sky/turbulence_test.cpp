// The seeing effect: when it runs, how fast it moves, and when the frame passes unchanged.
#include <gtest/gtest.h>

#include "headless.h"
#include "SkyFixture.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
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
    // By hand: at 1.2° the view is 0.3 of the 1.49° span into the range, 0.2013 × 0.5 × 3 = 0.30201.
    const Case cases[] = {{0.755f, 0.75f}, {0.01f, 1.5f}, {0.002f, 1.5f}, {1.2f, 0.302013f}};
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

// The real pass: a striped quad filling a 1° view is drawn through the distortion shader in the
// new generation, and passes unchanged in the legacy one.
TEST_F(TurbulenceTest, DistortsTheRenderedFrameOnlyInTheNewGeneration) {
    auto& h = testing_support::Headless::Get();
    ASSERT_TRUE(h.device) << h.error;
    RenderDevice& device = *h.device;
    SceneRenderer renderer(device);
    camera->transform()->localPosition = Vector3(0, 0, -700);
    auto stripes = std::make_shared<Texture2D>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = ((x / 2 + y / 3) % 2) ? 200 : 60;
            stripes->SetPixel(x, y, Color32(v, std::uint8_t(255 - v), 128, 255));
        }
    stripes->Apply();
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    material->SetMainTexture(stripes);
    SceneObject* quad = Scene::Current().CreateObject("quad");
    quad->transform()->localScale = Vector3(40, 40, 1);
    quad->AddComponent<MeshFilter>()->sharedMesh = Mesh::Quad();
    quad->AddComponent<MeshRenderer>()->sharedMaterial = material;

    auto frame = [&] {
        Screen::width = 160;
        Screen::height = 90;
        camera->SetTargetSize(160, 90);
        device.SetTime(1.7f);
        device.BeginFrame(160, 90);
        renderer.Render(Scene::Current(), camera);
        ImageRGBA img;
        device.ReadPixels(img);
        return img;
    };
    auto differing = [](const ImageRGBA& a, const ImageRGBA& b) {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > 2) {
                        ++n;
                        break;
                    }
        return n;
    };
    camera->fieldOfView = 1.0f;
    const ImageRGBA plain = frame();  // no effect on the camera yet
    TurbulenceEffect* e = Refreshed(1.0f);
    ASSERT_TRUE(e->enabled());
    const ImageRGBA seeing = frame();
    EXPECT_GT(differing(plain, seeing), plain.width * plain.height / 10);

    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    EXPECT_EQ(differing(plain, frame()), 0) << "the legacy generation passes the frame unchanged";
}

}  // namespace
}  // namespace skymap::testing_sky
