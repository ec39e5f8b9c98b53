// The C interface behind include/skymap/skymap.h.
#include "skymap/skymap.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "core/Module.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/ui/input.h"
#include "platform/core/log.h"
#include "platform/services/settings.h"

struct skymap_module {
    std::unique_ptr<skymap::CallbackHost> host;
    std::unique_ptr<skymap::Module> module;
};

namespace {
skymap_module* g_module = nullptr;

// Nothing may escape into C: an error is logged and the call reports failure.
template <class F>
bool Guard(const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        skymap::Log::Error(std::string(what) + ": " + e.what());
    } catch (...) {
        skymap::Log::Error(std::string(what) + ": unknown error");
    }
    return false;
}

bool Usable(skymap_module* m) { return m && m == g_module && m->module; }
}  // namespace

extern "C" {

skymap_module* skymap_create(const skymap_options* options) {
    if (g_module) return nullptr;
    auto* m = new skymap_module();
    bool ok = Guard("skymap_create", [&] {
        skymap::ModuleOptions o;
        if (options) {
            if (options->assets_dir) o.assetsDir = options->assets_dir;
            if (options->catalog_path) o.catalogPath = options->catalog_path;
            if (options->data_dir) o.dataDir = options->data_dir;
            if (options->screen_width > 0) o.screenWidth = options->screen_width;
            if (options->screen_height > 0) o.screenHeight = options->screen_height;
        }
        // The app's preferences live on across runs: its data folder, else the user's.
        if (o.dataDir.empty())
            o.dataDir = skymap::Settings::Load([](const char* n) -> const char* { return std::getenv(n); }).DataDir();
        // A real device: its own clock and frame timing.
        o.simulatedClock = false;
        o.fixedFrameStep = false;
        o.simulatedDevice = false;
        m->module = std::make_unique<skymap::Module>(std::move(o));
    });
    if (!ok) {
        delete m;
        return nullptr;
    }
    g_module = m;
    return m;
}

void skymap_destroy(skymap_module* module) {
    if (!module || module != g_module) return;
    Guard("skymap_destroy", [&] { module->module.reset(); });
    g_module = nullptr;
    delete module;
}

int skymap_frame(skymap_module* module) {
    if (!Usable(module)) return 0;
    Guard("skymap_frame", [&] { module->module->Frame(); });
    return module->module->Quitting() ? 0 : 1;
}

int skymap_send_message(skymap_module* module, const char* method, const char* arg) {
    if (!Usable(module) || !method || !*method) return 0;
    return Guard("skymap_send_message", [&] { module->module->PostHostMessage(method, arg ? arg : ""); }) ? 1 : 0;
}

void skymap_set_host_callback(skymap_module* module, skymap_host_fn fn, void* user) {
    if (!Usable(module)) return;
    module->host = fn ? std::make_unique<skymap::CallbackHost>(fn, user) : nullptr;
    skymap::HostBridge::Current().SetHost(module->host.get());
}

void skymap_feed_touch(skymap_module* module, int finger_id, int phase, float x, float y) {
    if (!Usable(module) || !std::isfinite(x) || !std::isfinite(y)) return;
    const skymap::Vector2 p(x, y);
    switch (phase) {
        case SKYMAP_TOUCH_BEGAN: skymap::InputFeed::TouchBegin(finger_id, p); break;
        case SKYMAP_TOUCH_MOVED: skymap::InputFeed::TouchMove(finger_id, p); break;
        case SKYMAP_TOUCH_ENDED: skymap::InputFeed::TouchEnd(finger_id, p); break;
        case SKYMAP_TOUCH_CANCELED: skymap::InputFeed::TouchCancel(finger_id); break;
        default: break;
    }
}

void skymap_feed_key(skymap_module* module, int key_code, int down) {
    if (!Usable(module) || key_code <= 0 || key_code >= static_cast<int>(skymap::KeyCode::Count)) return;
    if (down) skymap::InputFeed::KeyDown(static_cast<skymap::KeyCode>(key_code));
    else skymap::InputFeed::KeyUp(static_cast<skymap::KeyCode>(key_code));
}

void skymap_feed_screen_size(skymap_module* module, int width, int height) {
    if (!Usable(module) || width <= 0 || height <= 0) return;
    skymap::Screen::width = width;
    skymap::Screen::height = height;
}

void skymap_feed_attitude(skymap_module* module, float x, float y, float z, float w) {
    if (!Usable(module)) return;
    skymap::Device::Current().gyro.attitude = skymap::Quaternion(x, y, z, w);
}

void skymap_feed_heading(skymap_module* module, float magnetic_heading, float accuracy) {
    if (!Usable(module)) return;
    auto& c = skymap::Device::Current().compass;
    c.magneticHeading = magnetic_heading;
    c.trueHeading = magnetic_heading;
    c.headingAccuracy = accuracy;
}

void skymap_feed_location(skymap_module* module, double latitude, double longitude) {
    if (!Usable(module) || std::fabs(latitude) > 90 || std::fabs(longitude) > 180) return;
    skymap::LocationInfo fix;
    fix.latitude = static_cast<float>(latitude);
    fix.longitude = static_cast<float>(longitude);
    auto& loc = skymap::Device::Current().location;
    loc.SetLastData(fix);
    loc.SetStatus(skymap::LocationServiceStatus::Running);
}

}  // extern "C"
