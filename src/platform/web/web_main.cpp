// The page's side of the module: makes the WebGL 2 context on the page's canvas, starts the module
// with the files the page's package put in the browser's memory file system, and forwards the
// module's host calls to the page's JavaScript (web/skymap.js). Everything else the page calls
// through the C interface itself (skymap_frame, skymap_render, the feeds).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "skymap/skymap.h"

namespace {

EM_JS(void, skymap_web_host_call, (const char* method, const char* arg), {
    if (Module.skymapHostCall) Module.skymapHostCall(UTF8ToString(method), arg ? UTF8ToString(arg) : null);
});

void OnHostCall(const char* method, const char* arg, void*) { skymap_web_host_call(method, arg); }

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE g_context = 0;

}  // namespace

extern "C" {

// The WebGL 2 context on the canvas named by `selector` ("#sky"), made current; 0 when the
// browser has none (WebGL 2 off or unsupported).
EMSCRIPTEN_KEEPALIVE int skymap_web_create_context(const char* selector) {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = false;
    a.depth = true;
    a.stencil = true;
    a.antialias = false;  // the module draws into its own targets and copies the frame over
    a.premultipliedAlpha = false;
    a.preserveDrawingBuffer = false;
    a.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
    g_context = emscripten_webgl_create_context(selector, &a);
    if (g_context <= 0) return 0;
    return emscripten_webgl_make_context_current(g_context) == EMSCRIPTEN_RESULT_SUCCESS ? 1 : 0;
}

// The module over the page's package: assets in /skymap/assets, the build-time textures in
// /skymap/generated, the key-value store in localStorage under /skymap/data. moment_utc 0 is
// the device clock.
EMSCRIPTEN_KEEPALIVE skymap_module* skymap_web_start(int width, int height, double momentUtc, int held,
                                                      const char* model, int gyroscope) {
    skymap_options o = {};
    o.assets_dir = "/skymap/assets";
    o.generated_dir = "/skymap/generated";
    o.data_dir = "/skymap/data";
    o.screen_width = width;
    o.screen_height = height;
    o.moment_utc = momentUtc;
    o.moment_held = held;
    o.model = model && *model ? model : nullptr;
    skymap_module* m = skymap_create(&o);
    if (!m) return nullptr;
    skymap_set_host_callback(m, &OnHostCall, nullptr);
    skymap_feed_gyroscope(m, gyroscope ? 1 : 0);
    return m;
}

// A setting the module reads from its environment (the user-star server, the terrain service):
// only SKYMAP_ names, before skymap_web_start. 1 when it was taken.
EMSCRIPTEN_KEEPALIVE int skymap_web_setting(const char* name, const char* value) {
    if (!name || !value || std::strncmp(name, "SKYMAP_", 7) != 0) return 0;
    return setenv(name, value, 1) == 0 ? 1 : 0;
}

}  // extern "C"
