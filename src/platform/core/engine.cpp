/*
 * Turns measured or fixed time into frames. Step() settles the frame's length, publishes it in the
 * static Time fields, drives the hooks, scene, tweens and tasks, and finally moves a simulated
 * clock on. RunFrames() and Run() repeat Step() until the quitting flag is set, and Run() also
 * sleeps off what is left of a real-time frame. All of them work on one shared Engine and on
 * global settings, so Reset() has to restore both before an independent run can start.
 */
#include "platform/core/engine.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"
#include "platform/core/tween.h"

namespace skymap {

namespace {
double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A failing hook is logged; the frame goes on.
void RunHook(const Engine::Hook& hook, const char* what) {
    if (!hook) return;
    try {
        hook();
    } catch (const std::exception& e) {
        Log::Error(std::string(what) + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(what) + " failed");
    }
}
}  // namespace

Engine& Engine::Get() {
    static Engine engine;
    return engine;
}

// Real time counts from the first Get(), which constructs the engine, until Reset() takes a new
// origin.
Engine::Engine() : startReal_(MonotonicSeconds()) {}

void Engine::Step() {
    double dt;
    // Fixed mode takes no clock reading, so repeated runs get identical times.
    if (fixedStep_ > 0.0) {
        dt = fixedStep_;
        Time::realtimeSinceStartupAsDouble += dt;
    } else {
        double now = MonotonicSeconds();
        // A negative lastReal_ means there is no earlier frame to measure from, so a nominal
        // length is used: 1/60 s at a target of 60, 1/30 s without a target.
        dt = lastReal_ < 0.0 ? (Application::targetFrameRate > 0 ? 1.0 / Application::targetFrameRate : 1.0 / 30.0)
                             : now - lastReal_;
        lastReal_ = now;
        // With the default cap, a 5 s stall advances game time by only 1/3 s, while
        // realtimeSinceStartup still takes in all 5 s.
        if (dt > Time::maximumDeltaTime) dt = Time::maximumDeltaTime;
        if (dt < 0.0) dt = 0.0;
        Time::realtimeSinceStartupAsDouble = now - startReal_;
    }
    Time::frameCount += 1;
    Time::unscaledDeltaTime = static_cast<float>(dt);
    Time::deltaTime = static_cast<float>(dt * Time::timeScale);
    // Totals build up in double and the floats are copied from them, so float rounding does not
    // accumulate.
    Time::unscaledTimeAsDouble += dt;
    Time::timeAsDouble += dt * Time::timeScale;
    Time::unscaledTime = static_cast<float>(Time::unscaledTimeAsDouble);
    Time::time = static_cast<float>(Time::timeAsDouble);
    Time::realtimeSinceStartup = static_cast<float>(Time::realtimeSinceStartupAsDouble);

    Scene& scene = Scene::Current();
    RunHook(input_, "input");
    RunHook(entry_, "entry update");
    scene.RunStart();
    scene.RunUpdate();
    Tween::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime, Time::frameCount);
    scene.RunLateUpdate();
    TaskScheduler::Get().RunNextFramePass();
    TaskScheduler::Get().RunEndOfFramePass();
    RunHook(render_, "render");
    RunHook(present_, "present");
    scene.ProcessDestroys();

    // The simulated device clock moves on after the frame, so a frame sees the moment it began at.
    // Whole ticks from the running total, so 1/30 s steps add up to exact seconds.
    simSeconds_ += dt;
    // At 10,000,000 ticks a second, 1/30 s steps hand out 333333, 333334 and 333333 ticks, exactly
    // 1,000,000 after three frames.
    const auto ticks = static_cast<std::int64_t>(std::llround(simSeconds_ * TimeSpan::TicksPerSecond));
    if (auto* sim = dynamic_cast<SimulatedClock*>(&Clock::Current())) sim->Advance(TimeSpan(ticks - simTicks_));
    // Updated even when the clock is not simulated, so one installed later gets no backlog.
    simTicks_ = ticks;
}

void Engine::RunFrames(int frames) {
    // Quitting is tested between frames, so the frame that calls Quit() still completes.
    for (int i = 0; i < frames && !Application::isQuitting; ++i) Step();
}

void Engine::Run() {
    while (!Application::isQuitting) {
        const double start = MonotonicSeconds();
        Step();
        if (fixedStep()) continue;
        double period = 0.0;
        if (Application::targetFrameRate > 0) {
            period = 1.0 / Application::targetFrameRate;
        } else if (QualitySettings::vSyncCount > 0) {
            // Counts refreshes of a 60 Hz display: 2 gives 1/30 s. With neither setting positive
            // the period stays zero and nothing sleeps.
            period = QualitySettings::vSyncCount / 60.0;
        }
        const double left = start + period - MonotonicSeconds();
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
}

void Engine::Reset() {
    TaskScheduler::Get().Reset();
    Tween::KillAll();
    Scene::Current().Clear();
    TaskScheduler::Get().Reset();  // tasks that were waiting on destroyed objects
    input_ = entry_ = render_ = present_ = nullptr;
    fixedStep_ = 0.0;
    lastReal_ = -1.0;
    simSeconds_ = 0.0;
    simTicks_ = 0;
    startReal_ = MonotonicSeconds();
    Time::frameCount = 0;
    Time::deltaTime = Time::unscaledDeltaTime = 0.f;
    Time::time = Time::unscaledTime = Time::realtimeSinceStartup = 0.f;
    Time::timeAsDouble = Time::unscaledTimeAsDouble = Time::realtimeSinceStartupAsDouble = 0.0;
    Time::timeScale = 1.f;
    Time::maximumDeltaTime = 1.f / 3.f;
    Application::targetFrameRate = -1;
    Application::isQuitting = false;
    Application::platform = RuntimePlatform::Android;
    QualitySettings::vSyncCount = 0;
    Screen::width = 1920;
    Screen::height = 1080;
    Screen::dpi = 160.f;
    Screen::orientation = ScreenOrientation::LandscapeLeft;
    Screen::autorotateToPortrait = Screen::autorotateToPortraitUpsideDown = true;
    Screen::autorotateToLandscapeLeft = Screen::autorotateToLandscapeRight = true;
    Screen::sleepTimeoutNever = false;
    Clock::Set(nullptr);  // a test's clock must not outlive it
}

}  // namespace skymap
