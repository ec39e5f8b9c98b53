// A rendered frame of the star field from the committed catalogue: the brightest stars show
// where the camera projects them, in their spectral colours, in both generations.
#include <algorithm>
#include <cmath>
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

// Faint legacy stars are points: one shows where the camera puts it, in its tint, and as wide as
// its sprite would be on screen (the soft edge of the glow leaves the lit part a little narrower).
TEST_F(StarPixels, FaintStarsAsPointsKeepPlaceTintAndSize) {
    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    StarManager& sm = StarManager::singleton();
    sm.Start();
    ASSERT_NE(sm.legacyUniquePointRenderer, nullptr);
    const StarObject* faint = nullptr;
    for (const auto& star : sm.Stars) {
        float m = 0;
        if (star->data && !star->isLegacyDuplicate && StarManager::ParseMagnitude(star->data->ApparentMagnitude, m) &&
            m > 4.8f && m < 5.3f && star->data->Spectrum.rfind("M", 0) == 0) {
            faint = star.get();
            break;
        }
    }
    ASSERT_NE(faint, nullptr);
    SCOPED_TRACE(faint->name);
    const Px p = BrightestNear(faint->trans->position());
    EXPECT_GT(p.r, 100);
    EXPECT_GT(p.r, p.b + 20);  // a red giant stays red as a point

    // The lit run through the star's row.
    const Vector3 c = camera->WorldToScreenPoint(faint->trans->position());
    ImageRGBA img;
    Headless::Get().device->ReadPixels(img);
    const int y = img.height - 1 - int(c.y);
    int lit = 0;
    for (int x = std::max(0, int(c.x) - 30); x < std::min(img.width, int(c.x) + 30); ++x) {
        const std::uint8_t* q = img.At(x, y);
        if (q[0] + q[1] + q[2] > 60) ++lit;
    }
    // The sprite's side in world units (its template quad times the star's scale), seen at the
    // star's depth straight ahead through the 20° field.
    const float side = faint->trans->lossyScale().x * 2 *
                       faint->trans->gameObject()->GetComponent<MeshFilter>()->sharedMesh->bounds().extents.x;
    const float depth = Global::CameraDistance + Global::SphereRadius;
    const float pixels = side * 0.5f * float(kH) / (depth * std::tan(10 * Mathf::Deg2Rad));
    EXPECT_GE(lit, int(pixels * 0.5f));
    EXPECT_LE(lit, int(pixels * 1.2f) + 1);
}

}  // namespace
}  // namespace skymap::testing_sky
