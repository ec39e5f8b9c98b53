// The view's per-frame work: a drag frame (two screen-to-world turns and two look-ats), a pinch
// frame in the new generation (digital zoom), an attitude frame, and one filter step.
#include <benchmark/benchmark.h>

#include "core/Global.h"
#include "core/Singleton.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "view/CompassManager.h"
#include "view/DlgBG.h"
#include "view/InputManager.h"
#include "view/MadgwickAHRS.h"
#include "view/MainCameraManager.h"

namespace skymap {
namespace {

// Fixture for the view benchmarks below: it puts the global scene, input, clock step and
// singletons into a known state, so no benchmark inherits what the one before it left behind.
struct ViewScene {
    SimulatedDevice device;
    explicit ViewScene(SolarSystemMode mode) {
        ResetAllSingletons();
        Global::ResetForTests();
        Scene::Current().Clear();
        Input::Reset();
        Device::SetCurrent(&device);
        Application::platform = RuntimePlatform::Android;
        Time::deltaTime = 1.0f / 30.0f;
        Transform* root = Scene::Current().CreateObject("CameraRoot")->transform();
        SceneObject* cam = Scene::Current().CreateObject("Main Camera", root);
        cam->transform()->localPosition = Vector3(0, 0, -700);
        cam->AddComponent<Camera>()->SetTargetSize(1920, 1080);
        Global::m_solarSystemMode = mode;
        InputManager::singleton().Start();
        MainCameraManager::singleton().Start();
        CompassManager::singleton().Start();
        DlgBG::singleton().PointerState = true;
    }
    ~ViewScene() {
        // This body runs before the device member is destroyed, so the global device pointer is
        // cleared while its target still exists.
        ResetAllSingletons();
        Scene::Current().Clear();
        Device::SetCurrent(nullptr);
        Input::Reset();
    }
    // Runs one frame by hand. Touches and attitude are fed before the call, and input is advanced
    // before the two managers update.
    void Frame() {
        ++Time::frameCount;
        Input::BeginFrame();
        InputManager::singleton().Update();
        CompassManager::singleton().Update();
    }
};

void BM_DragFrame(benchmark::State& state) {
    ViewScene s(SolarSystemMode::Legacy);
    InputFeed::TouchBegin(0, {960, 540});
    // Takes the touch-down outside the timed loop, so the loop measures moves only.
    s.Frame();
    float x = 960;
    for (auto _ : state) {
        // Steps 3 pixels a frame; the first sweep runs from 963 to 1503, then x jumps back to 400,
        // and that jump is timed as a frame too.
        x = x > 1500 ? 400 : x + 3;
        InputFeed::TouchMove(0, {x, 540});
        s.Frame();
    }
}
BENCHMARK(BM_DragFrame);

void BM_NewPinchFrame(benchmark::State& state) {
    ViewScene s(SolarSystemMode::New);
    InputManager::singleton().SetView(0.5f);
    InputFeed::TouchBegin(0, {860, 540});
    InputFeed::TouchBegin(1, {1060, 540});
    s.Frame();
    float d = 200;
    for (auto _ : state) {
        // The gap grows from 201 to 801, then restarts at 100. Both fingers stay centred on x =
        // 960: a gap of 200 gives the starting 860 and 1060.
        d = d > 800 ? 100 : d + 1;
        InputFeed::TouchMove(0, {960 - d / 2, 540});
        InputFeed::TouchMove(1, {960 + d / 2, 540});
        s.Frame();
    }
}
BENCHMARK(BM_NewPinchFrame);

void BM_AttitudeFrame(benchmark::State& state) {
    ViewScene s(SolarSystemMode::Legacy);
    CompassManager::singleton().Enable();
    float az = 0;
    for (auto _ : state) {
        // Whole degrees, wrapping from 359 to 0, so the azimuth stays below 360.
        az = az >= 359 ? 0 : az + 1;
        s.device.SetAttitude(az, 20, 0);
        s.Frame();
    }
}
BENCHMARK(BM_AttitudeFrame);

void BM_MadgwickStep(benchmark::State& state) {
    MadgwickAHRS f(1.0f / 30.0f, 1.0f);
    float g = 0.01f;
    for (auto _ : state) {
        // Alternates the first argument between -0.01 and 0.01, so successive steps differ while
        // the filter's state carries over.
        g = -g;
        f.Update(g, 0.02f, -0.01f, 0.1f, 0.2f, 0.97f, 0.3f, -0.1f, -0.6f);
        benchmark::DoNotOptimize(f.Quaternion);
    }
}
BENCHMARK(BM_MadgwickStep);

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
