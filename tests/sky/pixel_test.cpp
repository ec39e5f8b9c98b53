// A rendered frame of the star field from the committed catalogue: the brightest stars show
// where the camera projects them, in their spectral colours, in both generations.
#include <algorithm>
#include <memory>

#include "SkyFixture.h"
#include "platform/render/png.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "headless.h"
#include "sky/StarManager.h"

namespace skymap::testing_sky {
namespace {

using testing_support::Headless;

struct Px {
    int r = 0, g = 0, b = 0;
    int sum() const { return r + g + b; }
};

class StarPixels : public SkyTest {
protected:
    static constexpr int kW = 320, kH = 240;

    void SetUp() override {
        SkyTest::SetUp();
        ASSERT_TRUE(Headless::Get().device) << Headless::Get().error;
        ASSERT_TRUE(LoadBundle());
        root = Scene::Current().CreateObject("CameraRoot")->transform();
        SceneObject* cam = Scene::Current().CreateObject("Main Camera", root);
        cam->transform()->localPosition = Vector3(0, 0, -Global::CameraDistance);
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 20;
        camera->SetTargetSize(kW, kH);
    }

    // The brightest pixel within 2 pixels of where the camera puts `world`.
    Px BrightestNear(Vector3 world) {
        root->SetRotation(Quaternion::LookRotation(world.normalized()));
        const Vector3 s = camera->WorldToScreenPoint(world);
        RenderDevice& device = *Headless::Get().device;
        SceneRenderer renderer(device);
        device.BeginFrame(kW, kH);
        renderer.Render(Scene::Current(), camera);
        ImageRGBA img;
        device.ReadPixels(img);
        Px best;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = int(s.x) + dx, y = int(s.y) + dy;
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                const std::uint8_t* p = img.At(x, img.height - 1 - y);
                Px px{p[0], p[1], p[2]};
                if (px.sum() > best.sum()) best = px;
            }
        return best;
    }

    const StarObject* Find(const StarManager& sm, std::string_view name) {
        for (StarObject* s : const_cast<StarManager&>(sm).GetSearchStars())
            if (s->name == name) return s;
        return nullptr;
    }

    Transform* root = nullptr;
    Camera* camera = nullptr;

    void ExpectSpectralColours(SolarSystemMode mode) {
        Global::m_solarSystemMode = mode;
        StarManager& sm = StarManager::singleton();
        sm.Start();
        const StarObject* sirius = Find(sm, "天狼星");
        const StarObject* betelgeuse = Find(sm, "参宿四");
        ASSERT_NE(sirius, nullptr);
        ASSERT_NE(betelgeuse, nullptr);

        const Px s = BrightestNear(sirius->trans->position());
        EXPECT_GT(s.sum(), 3 * 170);
        EXPECT_GE(s.b, s.r);  // bluish white
        EXPECT_GT(std::min(s.r, s.g), 120);

        const Px b = BrightestNear(betelgeuse->trans->position());
        EXPECT_GT(b.r, 150);
        EXPECT_GT(b.r, b.g);  // orange: red over green over blue
        EXPECT_GT(b.g, b.b);
    }
};

TEST_F(StarPixels, LegacyMergedMeshes) { ExpectSpectralColours(SolarSystemMode::Legacy); }
TEST_F(StarPixels, NewStarTemplates) { ExpectSpectralColours(SolarSystemMode::New); }

}  // namespace
}  // namespace skymap::testing_sky
