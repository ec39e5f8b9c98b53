// The observe-mode sky in a booted module: it follows the moment (device clock or time panel) and
// the place as the sky map does, and an observed target stays in the view as under a motorised
// mount. Expected places are what `skymap ephem` and `skymap altaz` print for the module's model
// and the moment its sky was last set to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "astro/CelestialCoordinates.h"
#include "astro/SkyBoxManager.h"
#include "astro/SkyTime.h"
#include "astro/TrueSky.h"
#include "core/Global.h"
#include "core/Module.h"
#include "hud/DlgMenu_landscape.h"
#include "observe/DlgSimulation.h"
#include "platform/core/clock.h"
#include "platform/core/scene.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"
#include "timepanel/DlgTimePanel.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap {
namespace {

constexpr float kLat = 39.9f, kLon = 116.3f;  // Beijing, the phone's fix

// The angle between two directions in degrees, in double precision (a float arc cosine cannot
// tell angles below about 0.02° from 0).
double AngleDeg(const Vector3& a, const Vector3& b) {
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz) * 180 / M_PI;
}

Vector3 Direction(const AltAz& h) {
    const double k = CelestialCoordinates::k, a = h.altitude * k, z = h.azimuth * k;
    return Vector3(float(std::cos(a) * std::sin(z)), float(std::sin(a)), float(std::cos(a) * std::cos(z)));
}
// The module runs the classic model here, so these are what `skymap ephem`/`skymap altaz` print
// with `--model classic --lat 39.9 --lon 116.3` for the moment.
constexpr AstroModel kModel = AstroModel::Classic;
Vector3 EphemDirection(PlanetName body, DateTime utc) {
    PlanetPosData data;
    const AltAzDistance r = BodyHorizontal(kModel, kLon, kLat, body, utc, data);
    return Direction(AltAz{r.altitude, r.azimuth});
}
Vector3 AltAzDirection(float ra, float dec, DateTime utc) {
    return Direction(StarHorizontal(kModel, kLon, kLat, ra, dec, utc));
}

class LiveSkyTest : public ::testing::Test {
protected:
    // 2026-01-15 21:00 in Beijing; the fix lands about a second and a half after start-up.
    void Boot() {
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T13:00:00Z", &host);
        o.model = AstroModelName(kModel);
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(false);
        module->Device().SetLocationFix(kLat, kLon);
        for (int i = 0; i < 300 && !Global::LoadReady; ++i) module->Frame();
        ASSERT_TRUE(Global::LoadReady);
        DlgMenu_landscape::singleton().OnClickGuide2();
    }
    void EnterObserveMode() {
        Host("getFocus", R"({"isObserve":1})");
        ASSERT_TRUE(Global::IsNewSolarSystemActive());
    }
    void TearDown() override { module.reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    void Host(const std::string& method, const std::string& arg) {
        module->PostHostMessage(method, arg);
        Frames(1);
    }
    static DateTime SkyMomentUtc() { return SkyTime::ToUtc(SkyTime::curTime); }
    static PlanetObject* NewBody(PlanetName name) { return SunSystemManager::singleton().newPlanetMap.at(name); }
    static const StarObject* NewSirius() {
        for (const auto& s : StarManager::singleton().Stars)
            if (s->name == "天狼星" && s->isNewConstellationStar) return s.get();
        return nullptr;
    }
    // Angle between the view's centre and a direction, degrees.
    static double OffCentre(const Vector3& direction) {
        return AngleDeg(Global::GetCameraRoot()->forward(), direction);
    }
    // Mars, Jupiter and Sirius (the new star, the one drawn in observe mode) against the routines.
    void ExpectBodiesAndSiriusAt(DateTime utc) {
        for (PlanetName body : {PlanetName::MARS, PlanetName::JUPITER}) {
            SCOPED_TRACE(PlanetNameText(body));
            EXPECT_LT(AngleDeg(NewBody(body)->transform()->position(), EphemDirection(body, utc)), 0.02);
        }
        const StarObject* sirius = NewSirius();
        ASSERT_NE(sirius, nullptr);
        EXPECT_LT(AngleDeg(sirius->trans->position(), AltAzDirection(sirius->ra, sirius->dec, utc)), 0.02);
    }
    RecordingHost host;
    std::unique_ptr<Module> module;
};

TEST_F(LiveSkyTest, ObserveSkyFollowsTheClockAndTheTimePanel) {
    Boot();
    Frames(90);  // the fix is in
    EnterObserveMode();
    Frames(40);
    {
        SCOPED_TRACE("now");
        ExpectBodiesAndSiriusAt(SkyMomentUtc());
    }
    // A simulated hour on the phone's clock.
    const DateTime later = Clock::Current().UtcNow() + TimeSpan::FromSeconds(3600);
    module->Clock()->AdvanceSeconds(3600);
    Frames(31);  // through the next time notification
    ASSERT_FALSE(SkyTime::curTimeIsPanelTime);
    ASSERT_NEAR((SkyMomentUtc() - later).TotalSeconds(), 0.5, 1.0);
    {
        SCOPED_TRACE("an hour later");
        ExpectBodiesAndSiriusAt(SkyMomentUtc());
    }
    // The time panel a year back.
    DlgTimePanel& panel = DlgTimePanel::singleton();
    panel.SetVisible(true);
    ASSERT_TRUE(panel.Prepared);
    const DateTime yearBack = Clock::Current().UtcNow().AddMonths(-12);
    Button* back = panel.ChildComponent<Button>("RectImage/YearUp");
    ASSERT_NE(back, nullptr);
    back->onClick.Invoke();
    Frames(31);
    ASSERT_TRUE(SkyTime::curTimeIsPanelTime);
    ASSERT_NEAR((SkyMomentUtc() - yearBack).TotalDays(), 0, 0.01);
    {
        SCOPED_TRACE("a year back");
        ExpectBodiesAndSiriusAt(SkyMomentUtc());
    }
}

TEST_F(LiveSkyTest, ObservedJupiterStaysInTheViewAsUnderAMotorisedMount) {
    // Observe mode from start-up, before the phone's fix: the bodies are placed for the sky box's
    // own place first and must move when the fix comes, during the observe transition.
    Boot();
    EnterObserveMode();
    ASSERT_FALSE(SkyTime::curTimeIsPanelTime);
    Host("serchByName", "木星");
    Frames(2);  // the search runs a frame after the message
    DlgSimulation& sim = DlgSimulation::singleton();
    ASSERT_TRUE(sim.m_hasObserveTarget);
    ASSERT_NE(SkyBoxManager::singleton().latitude, kLat);  // no fix yet
    sim.OnClickObserveButton();
    // Once zooming, the view keeps the planet (where it is drawn that frame) well inside the field.
    const Transform* jupiter = NewBody(PlanetName::JUPITER)->transform();
    double worst = 0;
    for (int i = 0; i < 600 && sim.m_observeTransitionRunning; ++i) {
        module->Frame();
        const float fov = InputManager::singleton().GetView();
        if (fov < 29.9f) worst = std::max(worst, OffCentre(jupiter->position()) / fov);
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_EQ(SkyBoxManager::singleton().latitude, kLat);  // the fix came meanwhile
    ASSERT_FALSE(sim.m_observeTransitionRunning);
    ASSERT_TRUE(sim.m_isObserving);
    ASSERT_FLOAT_EQ(InputManager::singleton().GetView(), 0.03f);
    // Jupiter where the ephemeris puts it for Beijing now (the sky is at most a tick behind).
    EXPECT_LT(OffCentre(EphemDirection(PlanetName::JUPITER, Clock::Current().UtcNow())), 0.02);
    // A simulated minute later the 0.03° view is still on it.
    Frames(1800);
    ASSERT_TRUE(sim.m_isObserving);
    EXPECT_LT(OffCentre(EphemDirection(PlanetName::JUPITER, SkyMomentUtc())), 0.01);
    EXPECT_LT(OffCentre(EphemDirection(PlanetName::JUPITER, Clock::Current().UtcNow())), 0.01);
}

}  // namespace
}  // namespace skymap
