// What drawing into an app's context costs beyond the renderer itself: saving and restoring the
// app's GL state, and a whole skymap_render (empty catalogue, so mostly the interface and the blit).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/render/render_backend.h"
#include "platform/render/render_gl.h"
#include "platform/render/render_host.h"
#include "skymap/skymap.h"

namespace {

std::unique_ptr<skymap::RenderBackend>& Context() {
    static std::unique_ptr<skymap::RenderBackend> c = skymap::CreateHeadlessBackend(64, 64);
    return c;
}

void BM_GlStateKept(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no headless GL context");
    for (auto _ : state) {
        skymap::GlStateGuard guard;
        benchmark::DoNotOptimize(&guard);
    }
    glFinish();
}
BENCHMARK(BM_GlStateKept);

void BM_SkymapRender(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no headless GL context");
    skymap_options o{};
    o.assets_dir = SKYMAP_BENCH_ASSETS;
    o.catalog_path = SKYMAP_BENCH_SOURCE_DIR "/examples/empty-catalogue.byte";
    skymap_module* m = skymap_create(&o);
    if (!m) return state.SkipWithError("skymap_create failed");
    GLuint fbo = 0, color = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    for (int i = 0; i < 10; ++i) skymap_frame(m);
    skymap_render(m, fbo, 1280, 720);  // makes the GL objects
    for (auto _ : state) {
        skymap_render(m, fbo, 1280, 720);
        glFinish();
    }
    skymap_destroy(m);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
}
BENCHMARK(BM_SkymapRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
