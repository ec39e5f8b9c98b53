// The device fix: wait for the location service, wait one second, move the sky there once.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "core/Singleton.h"
#include "hud/AutoPositionManager.h"
#include "platform/core/clock.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"

namespace skymap {
namespace {

// Runs AutoPositionManager against a simulated device and checks what a location fix changes: the
// sky box's position and the celestial frame, which start at different places. Each test sets the
// device's answers before calling Start, then runs engine frames and reads the singletons back.
// The engine, clock, device and singletons are global, so SetUp installs them and TearDown undoes
// them for the next test.
class LocationFixTest : public ::testing::Test {
protected:
    SimulatedClock clock{DateTime(2026, 1, 15, 4, 0, 0, DateTimeKind::Utc), TimeSpan(8, 0, 0)};
    SimulatedDevice device;
    void SetUp() override {
        Clock::Set(&clock);
        Device::SetCurrent(&device);
        Engine& e = Engine::Get();
        e.Reset();
        e.UseFixedStep(1.0 / 30);
        // The device advances by the engine's own step of 1/30 s, so frame counts are times: the
        // 0.5 s start delay is 15 frames.
        e.SetInputHook([this] { device.Update(1.0f / 30); });
        device.SetLocationStartDelay(0.5f);
        _Cele::InitFrame(39.9f, 116.3f, 777);
    }
    void TearDown() override {
        Engine::Get().Reset();
        _Cele::ResetForTests();
        ResetAllSingletons();
        // The device and clock are fixture members, so the global pointers to them are cleared
        // before they are destroyed.
        Device::SetCurrent(nullptr);
        Clock::Set(nullptr);
    }
};

TEST_F(LocationFixTest, AppliesOneFixASecondAfterTheServiceRuns) {
    device.SetLocationFix(-33.868f, 151.209f);
    AutoPositionManager& apm = AutoPositionManager::singleton();
    apm.Start();
    EXPECT_EQ(apm.latitude, 39.56f);  // the sky box's start position until the fix
    EXPECT_EQ(apm.longitude, 116.2f);

    Engine::Get().RunFrames(36);  // service running after 0.5 s; the second has not passed yet
    EXPECT_EQ(device.location.status(), LocationServiceStatus::Running);
    EXPECT_FALSE(apm.DataState);
    EXPECT_EQ(_Cele::m_latitude, 39.9f);

    // Sixty frames in all make 2 s, past the fix due near 1.5 s.
    Engine::Get().RunFrames(24);
    EXPECT_TRUE(apm.DataState);
    EXPECT_EQ(SkyBoxManager::singleton().latitude, -33.868f);
    EXPECT_EQ(SkyBoxManager::singleton().longitude, 151.209f);
    EXPECT_EQ(_Cele::m_latitude, -33.868f);
    EXPECT_EQ(_Cele::m_longitude, 151.209f);
    EXPECT_NEAR(_Cele::EarthAxis.y, std::sin(-33.868 * CelestialCoordinates::k), 1e-6);
    EXPECT_EQ(device.location.status(), LocationServiceStatus::Stopped);  // no further fixes

    device.SetLocationFix(48.857f, 2.352f);
    Engine::Get().RunFrames(60);
    EXPECT_EQ(_Cele::m_latitude, -33.868f);
}

TEST_F(LocationFixTest, RefusedPermissionLeavesTheSkyWhereItIs) {
    device.SetPermissionAnswer(Permission::FineLocation, PermissionAnswer::Refused);
    device.SetLocationFix(-33.868f, 151.209f);
    AutoPositionManager::singleton().Start();
    // Four seconds, twice the time in which the granted case shows its fix.
    Engine::Get().RunFrames(120);
    EXPECT_FALSE(AutoPositionManager::singleton().DataState);
    EXPECT_EQ(_Cele::m_latitude, 39.9f);
    EXPECT_EQ(SkyBoxManager::singleton().latitude, 39.56f);
}

}  // namespace
}  // namespace skymap
