// Frames drawn straight into a window (the desktop's path): depth works there, effects still read
// the frame, and the pixels read back are the window's. Needs an X display; skipped without one.
#include "platform/render/png.h"
#include "platform/render/render.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "invert_shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace skymap::test {
namespace {

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetRenderAssetFolders({SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS});
        backend_ = CreateWindowBackend("window test", 96, 64, &error_).release();
        if (backend_) device_ = RenderDevice::Create(*backend_, &error_).release();
    }
    static void TearDownTestSuite() {
        delete device_;
        delete backend_;
        device_ = nullptr;
        backend_ = nullptr;
    }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no window: " << error_;
        ASSERT_TRUE(backend_->drawsToWindow());
        w = backend_->width();
        h = backend_->height();
        cam.pixelWidth = w;
        cam.pixelHeight = h;
        cam.nearClip = 0.3f;
        cam.farClip = 5000;
    }
    struct Px { int r, g, b; };
    Px At(const ImageRGBA& img, int x, int y) const {
        const std::uint8_t* p = img.At(x, img.height - 1 - y);
        return {p[0], p[1], p[2]};
    }
    static std::shared_ptr<Material> Solid(Color c) {
        auto m = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        m->SetColor("_Color", c);
        return m;
    }
    static inline RenderBackend* backend_ = nullptr;
    static inline RenderDevice* device_ = nullptr;
    static inline std::string error_;
    int w = 0, h = 0;
    CameraProjection cam;
};

TEST_F(WindowTest, NearerQuadHidesFartherOneDrawnAfterIt) {
    // Same queue, so the far blue quad is drawn second: only the window's depth buffer keeps the
    // red one in front.
    auto quad = Mesh::Quad(400, 400);
    auto red = Solid(Color(1, 0, 0, 1)), blue = Solid(Color(0, 0, 1, 1));
    std::vector<DrawItem> items{{quad.get(), nullptr, red.get(), Matrix4x4::Translate({0, 0, 50}), 2000},
                                {quad.get(), nullptr, blue.get(), Matrix4x4::Translate({0, 0, 60}), 2000}};
    device_->BeginFrame(w, h);
    device_->DrawCamera(cam, items, Color(0, 1, 0, 1));
    ImageRGBA img;
    device_->ReadPixels(img);
    device_->EndFrame();
    ASSERT_EQ(img.width, w);
    Px p = At(img, w / 2, h / 2);
    EXPECT_GT(p.r, 250);
    EXPECT_LT(p.b, 5);
}

TEST_F(WindowTest, ImageEffectReadsTheWindowsFrame) {
    Material effect(InvertShader());
    // Red on the left half, blue on the right: the inverted frame keeps the halves where they were.
    auto quad = Mesh::Quad(1, 1);
    auto red = Solid(Color(1, 0, 0, 1));
    Vector3 left = cam.ScreenToWorldPoint(Vector3(w * 0.25f, h * 0.5f, 100));
    std::vector<DrawItem> items{
        {quad.get(), nullptr, red.get(), Matrix4x4::TRS(left, Quaternion::identity, Vector3(40, 200, 1)), 2000}};
    for (int frame = 0; frame < 2; ++frame) {  // the second frame reuses the copy target
        SCOPED_TRACE(frame);
        device_->BeginFrame(w, h);
        device_->DrawCamera(cam, items, Color(0, 0, 1, 1));
        device_->ApplyImageEffect(effect);
        ImageRGBA img;
        device_->ReadPixels(img);
        device_->EndFrame();
        Px l = At(img, w / 4, h / 2), r = At(img, w * 3 / 4, h / 2);
        EXPECT_LT(l.r, 5);   // red became cyan
        EXPECT_GT(l.g, 250);
        EXPECT_GT(r.r, 250);  // blue became yellow
        EXPECT_LT(r.b, 5);
    }
}

}  // namespace
}  // namespace skymap::test
