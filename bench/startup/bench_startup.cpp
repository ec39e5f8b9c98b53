// Start-up and peak memory.
//
// BM_StartToFirstFrame: in this process, from nothing to the first drawn frame of a ready sky —
// the headless GL context and its shaders, the module (catalogue, star field, figures, nebulae,
// the Milky Way map, the display), frames until it is ready, and one frame drawn and finished.
// BM_RenderCommand: `skymap render` of the winter view as a child process, timed from its start
// to its exit (the picture written), with its peak resident memory as the system accounts it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/bench_world.h"
#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/services/device.h"
#include "platform/ui/resources.h"

extern char** environ;

namespace skymap {
namespace {

bool renderer_name_reported = false;

void BM_StartToFirstFrame(benchmark::State& state) {
    Log::SetSink([](LogLevel, std::string_view) {});  // missing optional pictures are expected
    int frames = 0;
    for (auto _ : state) {
        Resources::UnloadAll();  // nothing decoded by an earlier iteration
        std::string error;
        auto backend = CreateHeadlessBackend(1280, 720, &error);
        auto device = backend ? RenderDevice::Create(*backend, &error) : nullptr;
        if (!device) {
            state.SkipWithError(("no headless renderer: " + error).c_str());
            break;
        }
        auto renderer = std::make_unique<SceneRenderer>(*device);
        ModuleOptions o = bench::WinterEvening();
        o.screenWidth = 1280;
        o.screenHeight = 720;
        auto module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(false);
        for (frames = 0; frames < 300 && !Global::LoadReady; ++frames) module->Frame();
        device->BeginFrame(1280, 720);
        renderer->Render(Scene::Current(), Global::GetCamera());
        device->Finish();
        state.PauseTiming();
        module.reset();
        renderer.reset();
        device.reset();
        backend.reset();
        state.ResumeTiming();
    }
    if (!renderer_name_reported) {
        std::string error;
        auto backend = CreateHeadlessBackend(64, 64, &error);
        auto device = backend ? RenderDevice::Create(*backend, &error) : nullptr;
        if (device) state.SetLabel(device->RendererName());
        renderer_name_reported = true;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["frames_to_ready"] = frames;
    state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
    Log::SetSink(nullptr);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef SKYMAP_BENCH_BINARY
void BM_RenderCommand(benchmark::State& state) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("skymap-bench-startup-" + std::to_string(getpid()) + ".png")).string();
    std::vector<std::string> args{SKYMAP_BENCH_BINARY, "render", "--lat", "39.9", "--lon", "116.4",
                                  "--time", "2026-01-15T14:00:00Z", "--az", "157.83", "--alt", "30.43",
                                  "--span", "60", "-o", out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    double peak = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start skymap");
            break;
        }
        int status = 0;
        rusage u{};
        wait4(pid, &status, 0, &u);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("skymap render failed");
            break;
        }
        peak = std::max(peak, double(u.ru_maxrss) / 1024.0);
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::remove(out.c_str());
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

}  // namespace
}  // namespace skymap

BENCHMARK_MAIN();
