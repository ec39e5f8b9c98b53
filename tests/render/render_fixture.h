// One headless context for the whole test binary; each test renders into it and reads pixels back.
#pragma once

#include "platform/render/png.h"
#include "platform/render/render.h"
#include "platform/render/render_device.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <memory>

namespace skymap::test {

using testing_support::Headless;

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRenderAssetFolders({SKYMAP_TEST_GENERATED_ASSETS, SKYMAP_TEST_ASSETS});
        auto& h = Headless::Get();
        ASSERT_TRUE(h.device) << h.error;
        device = h.device.get();
    }
    struct Px { int r, g, b, a; };
    // Pixel in screen convention: origin bottom left.
    static Px At(const ImageRGBA& img, int x, int y) {
        const std::uint8_t* p = img.At(x, img.height - 1 - y);
        return {p[0], p[1], p[2], p[3]};
    }
    static int CountWhere(const ImageRGBA& img, bool (*pred)(Px)) {
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (pred(At(img, x, y))) ++n;
        return n;
    }
    RenderDevice* device = nullptr;
};

}  // namespace skymap::test
