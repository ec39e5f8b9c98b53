// The whole module with the committed catalogue: a device fix moves the star field to the new
// place, so a star stands where the fixed-star routine puts it for that place and moment.
#include <gtest/gtest.h>

#include <string>

#include "astro/CelestialCoordinates.h"
#include "core/Global.h"
#include "core/Module.h"
#include "hud/AutoPositionManager.h"
#include "platform/core/clock.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "sky/StarManager.h"
#include "module_options.h"

namespace skymap {
namespace {

Vector3 Direction(float alt, float az) {
    const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
    return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
}

struct Place {
    const char* name;
    float lat, lon;
};

TEST(ModuleIntegration, DeviceFixMovesTheStarsToThePlace) {
    for (const Place& p : {Place{"Sydney", -33.87f, 151.21f}, Place{"Paris", 48.86f, 2.35f}}) {
        SCOPED_TRACE(p.name);
        RecordingHost host;
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T11:00:00Z", &host);
        o.model = "classic";  // the expected place is the classic fixed-star routine's
        Module module(o);
        module.Device().SetLocationFix(p.lat, p.lon);
        for (int i = 0; i < 300 && !AutoPositionManager::singleton().DataState; ++i) module.Frame();
        ASSERT_TRUE(AutoPositionManager::singleton().DataState);
        // The star field turns at the sky-time tick that follows.
        while (Time::frameCount % 30 != 0) module.Frame();
        module.Frame();

        const StarObject* sirius = nullptr;
        for (const auto& s : StarManager::singleton().Stars)
            if (s->name == "天狼星" && s->data) sirius = s.get();
        ASSERT_NE(sirius, nullptr);
        const AltAz expected = CelestialCoordinates::CalculateHorizontalCoordinatesStar(
            p.lon, p.lat, sirius->ra, sirius->dec, Clock::Current().UtcNow());
        const Vector3 at = sirius->trans->position().normalized();
        EXPECT_LT(Vector3::Angle(at, Direction(expected.altitude, expected.azimuth)), 0.1f);
    }
}

}  // namespace
}  // namespace skymap
