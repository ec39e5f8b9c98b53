// The frame loop's own cost: behaviours, waiting tasks, world placement and rotation maths.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

using namespace skymap;

namespace {

struct Spinner : Behaviour {
    void Update() override { transform()->Rotate(Vector3(0, 1, 0), 0.5f); }
};

Task Waiter() {
    for (;;) co_await NextFrame();
}

// One frame with `n` updating behaviours and `n` tasks waiting for the next frame.
void BM_FrameStep(benchmark::State& state) {
    Engine::Get().Reset();
    Engine::Get().UseFixedStep();
    const int n = static_cast<int>(state.range(0));
    SceneObject* root = Scene::Current().CreateObject("root");
    for (int i = 0; i < n; ++i) {
        Scene::Current().CreateObject("s", root->transform())->AddComponent<Spinner>();
        Waiter().Forget();
    }
    for (auto _ : state) Engine::Get().Step();
    state.SetItemsProcessed(state.iterations() * n);
    Engine::Get().Reset();
}
BENCHMARK(BM_FrameStep)->Arg(100)->Arg(1000)->Arg(5000);

// World position of an object five levels deep (labels and trackers read it for every star).
void BM_WorldPositionDepth5(benchmark::State& state) {
    Engine::Get().Reset();
    Transform* t = nullptr;
    for (int i = 0; i < 5; ++i) {
        t = Scene::Current().CreateObject("level", t)->transform();
        t->localPosition = Vector3(1, 2, 3);
        t->localRotation = Quaternion::Euler(10.f * i, 20, 5);
    }
    for (auto _ : state) benchmark::DoNotOptimize(t->position());
    Engine::Get().Reset();
}
BENCHMARK(BM_WorldPositionDepth5);

void BM_EulerRoundTrip(benchmark::State& state) {
    float a = 0.f;
    for (auto _ : state) {
        a += 0.37f;
        benchmark::DoNotOptimize(Quaternion::Euler(a, 2 * a, 3 * a).eulerAngles());
    }
}
BENCHMARK(BM_EulerRoundTrip);

}  // namespace

BENCHMARK_MAIN();
