/*
 * Runs the frame loop with a fixed time step and checks what happens in a frame and in which
 * order. Hooks, a behaviour and coroutines append to one shared list, which is then compared with
 * the expected sequence. The other tests follow scaled and unscaled time, a simulated clock, heap
 * allocations and tweens over a known number of frames. The engine, scene and time values are
 * global, so the fixture resets the engine around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"
#include "platform/core/tween.h"
#include "counting_new.h"

using namespace skymap;

// Counted by the replacement operator new of tests/support/counting_new.cpp.


namespace {

// Shared by the hooks, tasks and components, which append in the order they run. SetUp clears it
// after the reset, so entries made while old objects are torn down do not reach the next test.
std::vector<std::string> g_order;

class Recorder : public Behaviour {
public:
    void Start() override { g_order.push_back("start"); }
    void Update() override { g_order.push_back("update"); }
    void LateUpdate() override { g_order.push_back("late"); }
    void OnDestroy() override { g_order.push_back("destroy"); }
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        Engine::Get().Reset();
        Engine::Get().UseFixedStep();
        g_order.clear();
    }
    void TearDown() override { Engine::Get().Reset(); }
};

}  // namespace

TEST_F(EngineTest, FrameOrder) {
    Engine& e = Engine::Get();
    SceneObject* obj = Scene::Current().CreateObject("recorder");
    obj->AddComponent<Recorder>();
    // The frame number has already advanced when the input hook runs, so the first entry is
    // "input@1".
    e.SetInputHook([] { g_order.push_back("input@" + std::to_string(Time::frameCount)); });
    e.SetEntryUpdate([obj] {
        g_order.push_back("entry");
        // These coroutine lambdas capture nothing on purpose: the closure is a temporary that dies
        // at the end of the statement, while the coroutine resumes later and would read captures
        // from a dead object.
        [] () -> Task { co_await EndOfFrame(); g_order.push_back("end of frame"); }().Forget();
        [] () -> Task { co_await NextFrame(); g_order.push_back("next frame"); }().Forget();
        // Requested before the updates of frame 2, yet the object still gets "update" and "late"
        // there; "destroy" comes after "present".
        if (Time::frameCount == 2) Scene::Current().Destroy(obj);
    });
    e.SetRenderHook([] { g_order.push_back("render"); });
    e.SetPresentHook([] { g_order.push_back("present"); });
    e.RunFrames(2);
    // A NextFrame() wait begun in frame 1 resumes in frame 2 after "late" and ahead of the
    // end-of-frame waits. The one begun in frame 2 is still waiting when the run stops, so "next
    // frame" appears once.
    EXPECT_EQ(g_order, (std::vector<std::string>{
                           "input@1", "entry", "start", "update", "late", "end of frame", "render", "present",
                           "input@2", "entry", "update", "late", "next frame", "end of frame", "render", "present",
                           "destroy"}));
}

TEST_F(EngineTest, FixedStepTimeAndSimulatedClock) {
    SimulatedClock sim(DateTime(2026, 1, 15, 12, 0, 0, DateTimeKind::Utc), TimeSpan(8, 0, 0));
    Clock::Set(&sim);
    std::vector<DateTime> seen;
    Engine::Get().SetEntryUpdate([&] { seen.push_back(Clock::Current().UtcNow()); });
    // Halves deltaTime and time but leaves the unscaled values and the simulated clock alone: 30
    // frames give 0.5 s of scaled time and 1 s of real time.
    Time::timeScale = 0.5f;
    Engine::Get().RunFrames(30);
    EXPECT_EQ(Time::frameCount, 30);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, 1.f / 30);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.5f / 30);
    EXPECT_NEAR(Time::time, 0.5f, 1e-5f);
    EXPECT_NEAR(Time::realtimeSinceStartup, 1.f, 1e-5f);
    // The first frame sees the moment that was set; each frame moves the clock on by one step.
    EXPECT_EQ(seen.front(), DateTime(2026, 1, 15, 12, 0, 0));
    // A step of 1/30 s is 333,333.3 ticks. Cutting each step to whole ticks would add up to
    // 999.999 ms after 30 frames, so the exact 1000 demands that the remainder is not lost.
    EXPECT_EQ((sim.UtcNow() - seen.front()).TotalMilliseconds(), 1000.0);

    Engine::Get().SetEntryUpdate([] {
        if (Time::frameCount == 33) Application::Quit();
    });
    // Counting goes on from frame 30, so quitting in frame 33 ends the run after three of the 100
    // frames.
    Engine::Get().RunFrames(100);
    EXPECT_EQ(Time::frameCount, 33);
    EXPECT_TRUE(Application::isQuitting);

    // Also puts the system clock back, which must happen while sim still exists; TearDown would
    // come too late for that.
    Engine::Get().Reset();
    EXPECT_EQ(Time::frameCount, 0);
    EXPECT_FALSE(Application::isQuitting);
    EXPECT_EQ(Application::platform, RuntimePlatform::Android);
    EXPECT_NE(dynamic_cast<SystemClock*>(&Clock::Current()), nullptr);
}

TEST_F(EngineTest, WarmFramesDoNotAllocate) {
    SceneObject* obj = Scene::Current().CreateObject("recorder");
    // Only counts, because a behaviour that records strings would allocate by itself and spoil the
    // measurement.
    struct Quiet : Behaviour {
        int n = 0;
        void Update() override { ++n; }
    };
    obj->AddComponent<Quiet>();
    auto loop = []() -> Task {
        for (;;) {
            co_await NextFrame();
            co_await EndOfFrame();
        }
    };
    Task t = loop();
    Engine::Get().RunFrames(5);  // warm up the queues
    // Taken after the coroutine has been created and the warm-up frames have run, so their
    // allocations are not counted.
    long before = testing_support::AllocationCount();
    Engine::Get().RunFrames(50);
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
}

TEST_F(EngineTest, TweensEaseCompleteAndKill) {
    struct Case { Ease ease; float mid; };
    // The ends must be 0 and 1 for these curves, so the middle tells them apart: OutCubic gives 1
    // - 0.5^3 = 0.875, and OutBack is already past 1 there.
    const Case cases[] = {{Ease::Linear, 0.5f}, {Ease::InQuad, 0.25f}, {Ease::OutQuad, 0.75f},
                          {Ease::InOutQuad, 0.5f}, {Ease::OutCubic, 0.875f}, {Ease::InOutSine, 0.5f},
                          {Ease::OutBack, 1.0876975f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_FLOAT_EQ(Evaluate(c.ease, 0.f), 0.f);
        EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.mid, 1e-5f);
        EXPECT_FLOAT_EQ(Evaluate(c.ease, 1.f), 1.f);
    }

    // With steps of 0.1 s, the 0.4 s tween from 10 to 20 writes 12.5, 15, 17.5 and 20. The last
    // two of the six frames must write nothing.
    Engine::Get().UseFixedStep(0.1);
    float value = 10.f;
    int completions = 0;
    std::vector<float> seen;
    Tween tw = Tween::To([&] { return value; }, [&](float v) { value = v; seen.push_back(v); }, 20.f, 0.4f,
                         Ease::Linear)
                   .OnComplete([&] { ++completions; });
    bool awaited = false;
    // Captures by reference, so the closure is kept in a variable that outlives the coroutine.
    auto waiter = [&]() -> Task {
        co_await tw.Await();
        awaited = true;
    };
    Task w = waiter();
    Engine::Get().RunFrames(6);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 12.5f, 1e-4f);
    EXPECT_FLOAT_EQ(seen[3], 20.f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(awaited);
    EXPECT_FALSE(tw.IsActive());

    // Killed: stops where it is, no completion; its awaiter still goes on. Cancelling the token kills it.
    float x = 0.f;
    Tween k = Tween::Value(0, 1, 1.f, [&](float v) { x = v; }).OnComplete([&] { ++completions; });
    Engine::Get().RunFrames(2);
    k.Kill();
    float stopped = x;
    Engine::Get().RunFrames(2);
    EXPECT_EQ(x, stopped);
    // Still 1 from the first tween; the kill did not add a completion.
    EXPECT_EQ(completions, 1);
    CancellationTokenSource cts;
    Tween c = Tween::Value(0, 1, 1.f, [&](float v) { x = v; });
    bool cancelled = false;
    auto cw = [&]() -> Task {
        try {
            co_await c.Await(cts.Token());
        } catch (const OperationCanceled&) {
            cancelled = true;
        }
    };
    Task cwt = cw();
    // No frame runs between this call and the checks, so cancelling has to resume the waiting
    // coroutine at once.
    cts.Cancel();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(c.IsActive());

    // The anchored-position tween stops by itself once its element is gone.
    SceneObject* e = Scene::Current().CreateObject("panel", nullptr, true);
    Tween a = Tween::AnchorPos(e->rectTransform(), Vector2(100, 0), 1.f);
    Engine::Get().RunFrames(1);
    Scene::Current().Destroy(e);
    Engine::Get().RunFrames(2);
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(Tween::ActiveCount(), 0);
}
