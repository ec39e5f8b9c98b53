/*
 * Runs coroutine tasks through an engine that steps 0.1 s a frame and checks in which frame they
 * resume and where their results, errors and cancellations end up. A task runs at the call until
 * its first wait; Frames then moves it on, while a completion source resumes its waiters directly.
 * The coroutines report through captured locals or through g_log, stamped with the frame number.
 * The fixture resets the engine around each test, because engine, scheduler and time are shared by
 * the whole program.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

using namespace skymap;

namespace {

std::vector<std::string> g_log;

class TaskTest : public testing::Test {
protected:
    void SetUp() override {
        Engine::Get().Reset();
        Engine::Get().UseFixedStep(0.1);
        g_log.clear();
    }
    void TearDown() override { Engine::Get().Reset(); }
    void Frames(int n) { Engine::Get().RunFrames(n); }
};

std::string Stamp(const std::string& what) { return what + "@" + std::to_string(Time::frameCount); }

// name is taken by value so that it lives in the coroutine frame. The temporary string built from
// "a" is gone once the caller's statement ends, and a reference to it would dangle at the later
// stamps.
Task YieldTwice(std::string name) {
    g_log.push_back(Stamp(name + ".start"));
    co_await NextFrame();
    g_log.push_back(Stamp(name + ".1"));
    co_await NextFrame();
    g_log.push_back(Stamp(name + ".2"));
}

TaskOf<int> Add(int a, int b) {
    co_await NextFrame();
    co_return a + b;
}

}  // namespace

TEST_F(TaskTest, NextFrameRunsSynchronouslyThenInYieldOrder) {
    Task a = YieldTwice("a");
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.start@0"}));  // ran up to its first wait
    YieldTwice("b").Forget();
    // Within a frame the entry update comes before the waiting tasks, which is why c.start@1 is
    // logged ahead of a.1@1.
    Engine::Get().SetEntryUpdate([] {
        if (Time::frameCount == 1) YieldTwice("c").Forget();  // yields inside frame 1: resumes in frame 2
    });
    Frames(3);
    // c yielded in frame 1 before a and b yielded again, so it goes first in frame 2.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.start@0", "b.start@0", "c.start@1", "a.1@1", "b.1@1", "c.1@2",
                                              "a.2@2", "b.2@2", "c.2@3"}));
    EXPECT_TRUE(a.IsCompletedSuccessfully());
    EXPECT_EQ(TaskScheduler::Get().PendingCount(), 0);
}

TEST_F(TaskTest, EndOfFrameComesAfterNextFrameTasks) {
    auto eof = []() -> Task {
        co_await EndOfFrame();
        g_log.push_back(Stamp("eof"));
        co_await EndOfFrame();
        g_log.push_back(Stamp("eof2"));
    };
    auto next = []() -> Task {
        co_await NextFrame();
        g_log.push_back(Stamp("next"));
    };
    // eof starts in frame 1 and its first wait ends in that same frame, while next has to wait for
    // frame 2. The second wait, begun at the end of frame 1, lasts until the end of frame 2, so
    // eof2@2 follows next@2.
    Engine::Get().SetEntryUpdate([&] {
        if (Time::frameCount == 1) {
            eof().Forget();
            next().Forget();
        }
    });
    Frames(3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"eof@1", "next@2", "eof2@2"}));
}

TEST_F(TaskTest, WaitUntilIsCheckedOncePerFrame) {
    int checks = 0;
    bool open = false;
    // The coroutine reaches checks and open through the lambda object, not through copies in its
    // own frame. The lambda must therefore outlive the task; called as a temporary, it would be
    // gone by the first resume.
    auto waiter = [&]() -> Task {
        co_await WaitUntil([&] {
            ++checks;
            return open;
        });
        g_log.push_back(Stamp("open"));
    };
    Task t = waiter();
    Frames(3);
    // Three frames give three checks, so awaiting does not itself call the predicate. Frame 4
    // finds open true and resumes the task, and frame 5 checks no more, which leaves the count at
    // 4.
    EXPECT_EQ(checks, 3);
    open = true;
    Frames(2);
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"open@4"}));

    // An error in the predicate goes to the task.
    auto bad = []() -> Task { co_await WaitUntil([]() -> bool { throw std::runtime_error("bad predicate"); }); };
    Task b = bad();
    Frames(1);
    EXPECT_TRUE(b.IsFaulted());
    EXPECT_THROW(b.GetResult(), std::runtime_error);
}

TEST_F(TaskTest, DelayFollowsScaledOrUnscaledTime) {
    // frame is the frame count at which the task must resume. At half speed a 0.1 s frame adds
    // 0.05 s of scaled time, so 0.3 s takes 6 frames, while the unscaled delay still takes 3. A
    // zero delay does not return at once but waits for frame 1.
    struct Case { const char* name; double seconds; bool unscaled; float scale; int frame; };
    // Frames last 0.1 s.
    const Case cases[] = {{"scaled", 0.3, false, 1.f, 3}, {"half speed", 0.3, false, 0.5f, 6},
                          {"unscaled at half speed", 0.3, true, 0.5f, 3}, {"zero", 0.0, false, 1.f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Get().Reset();
        Engine::Get().UseFixedStep(0.1);
        Time::timeScale = c.scale;
        int resumedAt = -1;
        auto wait = [&]() -> Task {
            co_await Delay(c.seconds, c.unscaled);
            resumedAt = Time::frameCount;
        };
        Task t = wait();
        Frames(10);
        EXPECT_EQ(resumedAt, c.frame);
    }
}

TEST_F(TaskTest, CompletionSourceResultsErrorsAndCancel) {
    CompletionSource<int> source;
    int got = 0;
    auto user = [&]() -> Task { got = co_await source.Task(); };
    Task t = user();
    EXPECT_FALSE(t.IsCompleted());
    EXPECT_TRUE(source.TrySetResult(41 + 1));
    EXPECT_FALSE(source.TrySetResult(7));
    EXPECT_EQ(got, 42);  // resumed inside TrySetResult
    EXPECT_TRUE(t.IsCompleted());

    CompletionSource<> failing;
    std::string caught;
    auto catcher = [&]() -> Task {
        try {
            co_await failing.Task();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    Task c = catcher();
    // The exception is rethrown at the co_await inside catcher, within this call, so caught is
    // filled without running a frame.
    failing.TrySetException(std::make_exception_ptr(std::runtime_error("no server")));
    EXPECT_EQ(caught, "no server");

    CompletionSource<std::string> canceled;
    LogCapture cap;
    bool after = false;
    auto quiet = [&]() -> Task {
        co_await canceled.Task();
        after = true;
    };
    quiet().Forget();
    canceled.TrySetCanceled();
    EXPECT_FALSE(after);
    EXPECT_TRUE(cap.lines().empty());  // a cancelled task ends quietly
    EXPECT_TRUE(canceled.IsCompleted());
}

TEST_F(TaskTest, DroppedSourceCancelsItsWaiters) {
    // The last copy going away pending ends every waiter as cancelled (a waiter left suspended
    // would never be freed); dropping one of two copies ends nothing.
    int resumed = 0, canceled = 0;
    auto waiter = [&](TaskOf<int> wait) -> Task {
        try {
            co_await wait;
            ++resumed;
        } catch (const OperationCanceled&) {
            ++canceled;
        }
    };
    auto source = std::make_unique<CompletionSource<int>>();
    CompletionSource<int> copy = *source;
    Task a = waiter(source->Task());
    Task b = waiter(copy.Task());
    source.reset();
    EXPECT_FALSE(a.IsCompleted());
    EXPECT_EQ(canceled, 0);
    // Overwriting copy releases the last hold on the old pending result, and both waiters end
    // inside the assignment, whichever copy they got their task from.
    copy = CompletionSource<int>();
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_EQ(canceled, 2);
    EXPECT_EQ(resumed, 0);

    CompletionSource<int> done;
    Task c = waiter(done.Task());
    done.TrySetResult(1);
    done = CompletionSource<int>();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(canceled, 2);
}

TEST_F(TaskTest, CancellationEndsWaitsQuietly) {
    CancellationTokenSource cts;
    bool after = false;
    LogCapture cap;
    auto longWait = [&](CancellationToken token) -> Task {
        co_await Delay(100.0, token);
        after = true;
    };
    Task t = longWait(cts.Token());
    Frames(2);
    cts.Cancel();
    Frames(1);
    EXPECT_TRUE(t.IsCanceled());
    EXPECT_FALSE(after);

    // An already-cancelled token ends the wait at once; a linked source follows its parent.
    Task u = longWait(cts.Token());
    EXPECT_TRUE(u.IsCanceled());
    CancellationTokenSource parent;
    auto linked = CancellationTokenSource::CreateLinkedTokenSource(parent.Token());
    Task v = longWait(linked.Token());
    parent.Cancel();
    EXPECT_TRUE(linked.IsCancellationRequested());
    Frames(1);
    EXPECT_TRUE(v.IsCanceled());
    t = Task();
    u = Task();
    v = Task();
    EXPECT_TRUE(cap.lines().empty());

    // The object's destroy token stops a task working on it.
    SceneObject* obj = Scene::Current().CreateObject("target");
    // The token is fetched before the first wait, while the object still exists. After Destroy the
    // cancelled wait leaves the loop at the co_await, so o is not touched again.
    auto follow = [](SceneObject* o) -> Task {
        CancellationToken token = o->GetCancellationTokenOnDestroy();
        for (;;) {
            co_await NextFrame(token);
            o->name = "still here";
        }
    };
    Task f = follow(obj);
    Frames(1);
    Scene::Current().Destroy(obj);
    Frames(2);
    EXPECT_TRUE(f.IsCanceled());
}

TEST_F(TaskTest, DetachedErrorIsLoggedAndOthersGoOn) {
    LogCapture cap;
    auto failing = []() -> Task {
        co_await NextFrame();
        throw std::runtime_error("catalogue missing");
    };
    failing().Forget();
    Task other = YieldTwice("other");
    Frames(3);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "catalogue missing"));
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_TRUE(other.IsCompletedSuccessfully());

    // An awaited error goes to the awaiter instead of the log.
    cap.Clear();
    std::string caught;
    auto outer = [&]() -> Task {
        try {
            co_await failing();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    outer().Forget();
    Frames(1);
    EXPECT_EQ(caught, "catalogue missing");
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(TaskTest, ValuesWhenAllAndReset) {
    int sum = 0;
    // The inner Add takes one frame and gives 1 + 2 = 3. The outer one can start only then, with 3
    // and 10, and ends a frame later with 13, hence two frames in all.
    auto chain = [&]() -> Task { sum = co_await Add(co_await Add(1, 2), 10); };
    Task t = chain();
    Frames(2);
    EXPECT_EQ(sum, 13);

    auto after = [](double s) -> Task { co_await Delay(s); };
    bool all = false;
    auto both = [&]() -> Task {
        // Both delays start when they are called and run side by side, so the wait lasts as long
        // as the longer one: 0.5 s is 5 frames, not yet over after 4 and done after 1 more.
        co_await WhenAll(after(0.2), after(0.5));
        all = true;
    };
    Task w = both();
    Frames(4);
    EXPECT_FALSE(all);
    Frames(1);
    EXPECT_TRUE(all);

    std::vector<TaskOf<int>> parts;
    parts.push_back(Add(1, 1));
    parts.push_back(Add(2, 2));
    std::vector<int> results;
    auto gather = [&]() -> Task { results = co_await WhenAll(std::move(parts)); };
    Task g = gather();
    Frames(1);
    EXPECT_EQ(results, (std::vector<int>{2, 4}));

    // Reset ends every waiting task; its frame unwinds.
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    bool unwound = false;
    auto forever = [&]() -> Task {
        Guard guard{&unwound};
        for (;;) co_await NextFrame();
    };
    forever().Forget();
    // Called here and not left to TearDown, because unwound must still exist when the guard, a
    // local of the endless task, writes to it.
    TaskScheduler::Get().Reset();
    EXPECT_TRUE(unwound);
    EXPECT_EQ(TaskScheduler::Get().PendingCount(), 0);
}
