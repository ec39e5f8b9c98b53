// A booted module with the committed catalogue in the observe generation, the observe dialog shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Global.h"
#include "core/Module.h"
#include "hud/DlgCompass.h"
#include "observe/DlgSimulation.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap {

class ObserveFixture : public ::testing::Test {
protected:
    void Boot(bool gyro) {
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T12:00:00Z", &host);  // 20:00 in Beijing
        o.model = model;
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(gyro);
        module->Device().SetAttitude(180, 30, 0);
        Frames(8);
        Global::SetSolarSystemMode(SolarSystemMode::New);
        sim().SetVisible(true);
        ASSERT_TRUE(sim().Prepared);
        Frames(2);
        if (gyro) Frames(120);  // the view settles on the phone's attitude
    }
    // The astronomical model to boot with (empty: the default); "classic" where an expectation
    // rests on the classic routines' places.
    std::string model;
    void TearDown() override { module.reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    // Runs frames until the transition ends (at most `limit`), returning how many it took.
    int FramesUntilIdle(int limit = 600) {
        int n = 0;
        while (sim().m_observeTransitionRunning && n < limit) {
            module->Frame();
            ++n;
        }
        return n;
    }
    static DlgSimulation& sim() { return DlgSimulation::singleton(); }
    static InputManager& input() { return InputManager::singleton(); }
    static Transform* root() { return Global::GetCameraRoot(); }
    // A point of the sphere at altitude alt, azimuth az.
    static Vector3 SkyPoint(float alt, float az) {
        const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
        return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z)) * 777.0f;
    }
    RecordingHost host;
    std::unique_ptr<Module> module;
};

}  // namespace skymap
