// The frame loop. One Engine::Step() is one frame:
//   input hook → entry update hook → behaviours (Start, Update), tweens, LateUpdate
//   → tasks waiting for the next frame (yield order) → tasks waiting for the end of the frame
//   → render hook → present hook → pending destroys.
// Time, Application, QualitySettings and Screen are the engine's global state, as plain fields.
#pragma once

#include <functional>

namespace skymap {

struct Time {
    static inline int frameCount = 0;              // 1 during the first frame
    static inline float deltaTime = 0.f;           // scaled
    static inline float unscaledDeltaTime = 0.f;
    static inline float time = 0.f;                // scaled time since start at this frame
    static inline double timeAsDouble = 0.0;
    static inline float unscaledTime = 0.f;
    static inline double unscaledTimeAsDouble = 0.0;
    static inline float realtimeSinceStartup = 0.f;  // the fixed-step mode advances it by the step
    static inline double realtimeSinceStartupAsDouble = 0.0;
    static inline float timeScale = 1.f;
    static inline float maximumDeltaTime = 1.f / 3.f;  // real-time frames are clamped to it
};

enum class RuntimePlatform { Android, IPhonePlayer, WindowsEditor, Desktop };

struct Application {
    static inline int targetFrameRate = -1;
    static inline bool isQuitting = false;
    static inline RuntimePlatform platform = RuntimePlatform::Android;
    static void Quit() { isQuitting = true; }
    static bool isMobilePlatform() {
        return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
    }
    static bool isEditor() { return platform == RuntimePlatform::WindowsEditor; }
};

struct QualitySettings {
    static inline int vSyncCount = 0;
};

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct Screen {
    static inline int width = 1920;
    static inline int height = 1080;
    static inline float dpi = 160.f;
    static inline ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    static inline bool autorotateToPortrait = true;
    static inline bool autorotateToPortraitUpsideDown = true;
    static inline bool autorotateToLandscapeLeft = true;
    static inline bool autorotateToLandscapeRight = true;
    static inline bool sleepTimeoutNever = false;
};

class Engine {
public:
    static Engine& Get();

    using Hook = std::function<void()>;
    void SetInputHook(Hook h) { input_ = std::move(h); }
    void SetEntryUpdate(Hook h) { entry_ = std::move(h); }
    void SetRenderHook(Hook h) { render_ = std::move(h); }
    void SetPresentHook(Hook h) { present_ = std::move(h); }

    // Fixed-step mode: every frame lasts `step` seconds (reproducible runs). Real-time mode (the
    // default): frame time is measured, clamped to Time::maximumDeltaTime.
    void UseFixedStep(double step = 1.0 / 30.0) { fixedStep_ = step; }
    void UseRealTime() { fixedStep_ = 0.0; }
    bool fixedStep() const { return fixedStep_ > 0.0; }
    double step() const { return fixedStep_; }

    // One frame. A SimulatedClock in Clock::Current() advances by the frame's unscaled step.
    void Step();
    // `frames` frames, or fewer when Application::Quit() is called.
    void RunFrames(int frames);
    // Frames until Application::Quit(); in real-time mode paced to targetFrameRate (or vsync).
    void Run();

    // Back to the start: scene cleared, tasks ended, tweens killed, time at zero, hooks removed,
    // settings at their defaults.
    void Reset();

private:
    Engine();
    Hook input_, entry_, render_, present_;
    double fixedStep_ = 0.0;
    double lastReal_ = -1.0;  // monotonic seconds of the previous frame (real-time mode)
    double startReal_ = 0.0;
    double simSeconds_ = 0.0;     // frame time handed to the simulated clock so far
    long long simTicks_ = 0;      // the same, in whole ticks
};

}  // namespace skymap
