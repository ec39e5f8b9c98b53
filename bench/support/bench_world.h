// What the module benches share: the winter evening they measure and a headless drawer for the
// module's scene. Each bench target defines SKYMAP_BENCH_ASSETS and SKYMAP_BENCH_GENERATED_ASSETS.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/services/device.h"

namespace skymap::bench {

// This build's assets on the winter evening every module bench starts on (2026-01-15 14:00 UTC).
inline ModuleOptions WinterEvening() {
    ModuleOptions o;
    o.assetsDir = SKYMAP_BENCH_ASSETS;
    o.generatedAssetsDir = SKYMAP_BENCH_GENERATED_ASSETS;
    o.startUtc = *DateTime::ParseIso8601("2026-01-15T14:00:00Z");
    return o;
}

// Frames until the module's sky is ready (at most 300), with no gyro; false when it never is.
inline bool RunUntilReady(Module& module) {
    module.Device().SetHasGyro(false);
    for (int i = 0; i < 300 && !Global::LoadReady; ++i) module.Frame();
    return Global::LoadReady;
}

// The point on the sky sphere at a horizontal direction (degrees; azimuth from north through east).
inline Vector3 HorizonPoint(float altDeg, float azDeg) {
    const float alt = altDeg * Mathf::Deg2Rad, az = azDeg * Mathf::Deg2Rad;
    return Vector3(std::cos(alt) * std::sin(az), std::sin(alt), std::cos(alt) * std::cos(az)) * Global::SphereRadius;
}

// A headless GL context at the screen's size drawing the current scene through the module's camera.
struct HeadlessDrawer {
    std::unique_ptr<RenderBackend> backend;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<SceneRenderer> renderer;

    // Leaves `renderer` empty and says why in `error` when there is no headless renderer.
    void Open(std::string& error) {
        backend = CreateHeadlessBackend(Screen::width, Screen::height, &error);
        if (backend) device = RenderDevice::Create(*backend, &error);
        if (device) renderer = std::make_unique<SceneRenderer>(*device);
    }

    // One frame drawn and finished on the GPU.
    void Draw() {
        device->SetTime(Time::time);
        device->BeginFrame(Screen::width, Screen::height);
        renderer->Render(Scene::Current(), Global::GetCamera());
        device->Finish();
        device->EndFrame();
    }
};

}  // namespace skymap::bench
