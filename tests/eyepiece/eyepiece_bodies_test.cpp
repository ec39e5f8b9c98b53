// The bodies at narrow fields in a booted module: true discs in place of the pictures, Jupiter's
// moons where the theory puts them (and only those the disc and its shadow leave in sight),
// Saturn's rings around Saturn; the pictures come back in the wide view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "astro/PlanetDetail.h"
#include "core/Module.h"
#include "platform/render/render.h"
#include "platform/services/host.h"
#include "sky/EyepieceBodies.h"
#include "sky/PlanetObject.h"
#include "sky/SunSystemManager.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap {
namespace {

class EyepieceView : public ::testing::Test {
protected:
    void Boot(const char* utc) {
        module = std::make_unique<Module>(testing_support::TestModuleOptions(utc, &host));
        Frames(8);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    void Zoom(float fov) {
        InputManager::singleton().SetView(fov);
        Frames(90);  // the zoom eases in
    }
    static PlanetObject* Legacy(PlanetName n) {
        for (PlanetObject* p : SunSystemManager::singleton().planets)
            if (p->name == n) return p;
        return nullptr;
    }
    RecordingHost host;
    std::unique_ptr<Module> module;
};

// 2026-01-18 12:00 UT: Io in front of Jupiter, Europa, Ganymede and Callisto beside it.
TEST_F(EyepieceView, JupitersMoonsStandWhereTheTheoryPutsThem) {
    Boot("2026-01-18T12:00:00Z");
    EyepieceBodies& eye = EyepieceBodies::singleton();
    EXPECT_FALSE(eye.Active());
    Zoom(0.05f);
    ASSERT_TRUE(eye.Active());
    PlanetObject* jupiter = Legacy(PlanetName::JUPITER);
    ASSERT_TRUE(jupiter && jupiter->meshRenderer);
    EXPECT_FALSE(jupiter->meshRenderer->enabled());  // the true disc instead of the picture

    const planetdetail::Disc& disc = eye.disc(PlanetName::JUPITER);
    EXPECT_NEAR(disc.radiusArcsec, 23.2, 0.2);  // 46.4″ across at 4.25 AU, a week after opposition
    const Vector3 centre = jupiter->transform()->position();
    int drawn = 0;
    for (int i = 0; i < planetdetail::kGalileanMoonCount; ++i) {
        const auto& m = eye.moons()[std::size_t(i)];
        drawn += m.drawn;
        // The angle at the observer between Jupiter and the moon is the theory's offset.
        const double offset = std::hypot(m.place.east, m.place.north);
        const double angle = double((m.world - centre).magnitude() / centre.magnitude());
        EXPECT_NEAR(angle * 206264.8, offset, 0.3 + 0.01 * offset) << i;
        EXPECT_EQ(m.drawn, !m.place.behindDisc && !m.place.inShadow);
    }
    EXPECT_EQ(drawn, 4);
    EXPECT_TRUE(eye.moons()[0].place.transit);  // Io crosses the disc

    Zoom(30);
    EXPECT_FALSE(eye.Active());
    EXPECT_TRUE(jupiter->meshRenderer->enabled());
}

// Saturn's rings in 2019 (open, B ≈ +24°) and late 2025 (nearly edge-on): the far half of the
// rings on one side of the globe and the near half drawn after it.
TEST_F(EyepieceView, SaturnsRingsOpenAndCloseWithTheYears) {
    Boot("2019-07-09T15:30:00Z");
    Zoom(0.05f);
    const double open = EyepieceBodies::singleton().disc(PlanetName::SATURN).earthLatitude;
    EXPECT_NEAR(open, 24.0, 0.6);
    module.reset();
    Boot("2025-09-21T15:00:00Z");
    Zoom(0.05f);
    EXPECT_LT(std::abs(EyepieceBodies::singleton().disc(PlanetName::SATURN).earthLatitude), 2.5);
}

}  // namespace
}  // namespace skymap
