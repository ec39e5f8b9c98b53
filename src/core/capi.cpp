// The C interface behind include/skymap/skymap.h.
#include "skymap/skymap.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Global.h"
#include "core/Module.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_host.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/services/settings.h"
#include "platform/ui/input.h"

namespace {

// Everything one create call owns. Members are destroyed in reverse order, so the renderer goes
// before the module and the callback host outlives both. The thread is taken when the object is
// built, which ties the handle to the thread that called skymap_create.
struct Live {
    std::thread::id thread = std::this_thread::get_id();
    bool inside = false;  // a frame or a render is running (the host callback may call back in)
    bool renderFailing = false;
    std::unique_ptr<skymap::CallbackHost> host;
    std::unique_ptr<skymap::Module> module;
    std::unique_ptr<skymap::HostFramebufferRenderer> renderer;
};

// The handle an app holds is a token, never dereferenced: a stale handle of an earlier create
// cannot match the live one even when the allocator hands out the same address again.
Live* g_live = nullptr;
// Zero while no module is live; Find refuses a null handle before comparing, so zero can never
// match.
std::uintptr_t g_token = 0;
std::uintptr_t g_creates = 0;

// The counter sits above the low four bits, which are fixed: the first create gives 0x15, the
// second 0x25. The value is never zero, so a good handle cannot be mistaken for the null that
// reports failure.
skymap_module* NewToken() {
    ++g_creates;
    g_token = (g_creates << 4) | 0x5;
    return reinterpret_cast<skymap_module*>(g_token);
}

// The live module for its handle, on the thread that made it; null for anything else.
Live* Find(skymap_module* m) {
    // The handle is compared as a number only. The module check also covers teardown:
    // unique_ptr::reset clears the pointer before deleting, so a call that arrives while the
    // module is being destroyed finds nothing.
    if (!g_live || !m || reinterpret_cast<std::uintptr_t>(m) != g_token || !g_live->module) return nullptr;
    return g_live->thread == std::this_thread::get_id() ? g_live : nullptr;
}
// Frame, render and destroy are refused from inside the host callback.
Live* FindOutside(skymap_module* m) {
    Live* l = Find(m);
    return l && !l->inside ? l : nullptr;
}
// Holds the inside flag for one scope and clears it on every way out, an exception included.
// Without that, one failed frame would lock out later frames and destroy. Clearing to false is
// enough because FindOutside refuses a nested use.
struct Inside {
    Live& l;
    explicit Inside(Live& live) : l(live) { l.inside = true; }
    ~Inside() { l.inside = false; }
};

// Nothing may escape into C: an error is logged and the call reports failure.
template <class F>
bool Guard(const char* what, F&& f) {
    // The standard exception branch comes first to keep its message; the catch-all takes anything
    // else thrown. Work done before the throw is not undone, so callers must cope with a
    // half-finished step.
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

bool Finite(double v) { return std::isfinite(v); }
// Both ends count as inside, so 360 passes a range of 0 to 360. NaN and the infinities are
// refused.
bool InRange(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }
// C has no bool in this interface, so switches arrive as int. Values other than 0 and 1 are
// refused rather than read as true.
bool Flag(int v) { return v == 0 || v == 1; }

// Moments a DateTime holds: 0001-01-01 to 9999-12-31, in seconds from the Unix epoch.
constexpr double kFirstMoment = -62135596800.0, kLastMoment = 253402300799.0;

skymap::DateTime MomentFromUnixSeconds(double seconds) {
    const auto ticks = static_cast<std::int64_t>(std::llround(seconds * 1e7));
    return skymap::DateTime(skymap::DateTime::UnixEpochTicks + ticks, skymap::DateTimeKind::Utc);
}

}  // namespace

extern "C" {

skymap_module* skymap_create(const skymap_options* options) {
    if (g_live) return nullptr;
    if (options && (options->screen_width < 0 || options->screen_height < 0 || options->screen_width > 16384 ||
                    options->screen_height > 16384 || !Flag(options->moment_held) ||
                    (options->moment_utc != 0 && !InRange(options->moment_utc, kFirstMoment, kLastMoment))))
        return nullptr;
    auto live = std::make_unique<Live>();
    bool ok = Guard("skymap_create", [&] {
        skymap::ModuleOptions o;
        if (options) {
            if (options->assets_dir) o.assetsDir = options->assets_dir;
            if (options->catalog_path) o.catalogPath = options->catalog_path;
            if (options->data_dir) o.dataDir = options->data_dir;
            if (options->screen_width > 0) o.screenWidth = options->screen_width;
            if (options->screen_height > 0) o.screenHeight = options->screen_height;
            if (options->generated_dir) o.generatedAssetsDir = options->generated_dir;
            if (options->model) o.model = options->model;
        }
        // The app's preferences live on across runs: its data folder, else the user's.
        if (o.dataDir.empty())
            o.dataDir = skymap::Settings::Load([](const char* n) -> const char* { return std::getenv(n); }).DataDir();
        // A real device: its own clock and frame timing.
        o.simulatedClock = false;
        o.fixedFrameStep = false;
        o.simulatedDevice = false;
        // SKYMAP_LOG=1 switches the module's log on, as for the command.
        skymap::CustomDebug::ApplyEnvironment();
        live->module = std::make_unique<skymap::Module>(std::move(o));
        skymap::CustomDebug::Log("skymap: assets " + skymap::Settings::Get().AssetsDir());
        if (options && options->moment_utc != 0) live->module->SetMoment(MomentFromUnixSeconds(options->moment_utc),
                                                                          options->moment_held == 1);
        live->renderer = std::make_unique<skymap::HostFramebufferRenderer>();
    });
    if (!ok) return nullptr;
    g_live = live.release();
    return NewToken();
}

// Takes the module down in a fixed order: the renderer releases its resources, then the module
// goes, and the callback host goes last with the Live object. A stale handle, another thread or a
// call from inside the host callback does nothing.
void skymap_destroy(skymap_module* module) {
    Live* l = FindOutside(module);
    if (!l) return;
    Guard("skymap_destroy", [&] {
        l->renderer->Release();
        l->renderer.reset();
        l->module.reset();
    });
    delete l;
    // Clearing both globals lets a new create succeed and makes the old handle match nothing.
    g_live = nullptr;
    g_token = 0;
}

int skymap_set_moment(skymap_module* module, double utc_seconds, int held) {
    Live* l = Find(module);
    if (!l || !InRange(utc_seconds, kFirstMoment, kLastMoment) || !Flag(held)) return 0;
    l->module->SetMoment(MomentFromUnixSeconds(utc_seconds), held == 1);
    return 1;
}

int skymap_use_device_clock(skymap_module* module) {
    Live* l = Find(module);
    if (!l) return 0;
    l->module->UseDeviceClock();
    return 1;
}

// Returns 0 when the module wants to quit or the handle is refused, else 1. A frame that throws is
// logged and still gives 1, so the app keeps calling.
int skymap_frame(skymap_module* module) {
    Live* l = FindOutside(module);
    if (!l) return 0;
    Inside inside(*l);
    Guard("skymap_frame", [&] { l->module->Frame(); });
    return l->module->Quitting() ? 0 : 1;
}

int skymap_render(skymap_module* module, unsigned int framebuffer, int width, int height) {
    Live* l = FindOutside(module);
    // Unlike in skymap_create, zero is refused here: the size describes a real framebuffer and has
    // no default.
    if (!l || width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
    Inside inside(*l);
    bool drawn = false;
    Guard("skymap_render", [&] {
        // The module's screen size follows the framebuffer on each render, replacing what
        // skymap_feed_screen_size set.
        skymap::Screen::width = width;
        skymap::Screen::height = height;
        std::string error;
        // The sky stays behind the start-up black until the module has placed it.
        drawn = l->renderer->Render(framebuffer, width, height, skymap::Scene::Current(), skymap::Global::GetCamera(),
                                    skymap::Time::time, &error, skymap::Global::LoadReady);
        // Said once per failing stretch, not 30 times a second.
        if (!drawn && !l->renderFailing) skymap::Log::Error("skymap_render: " + error);
        // One success arms the message again: three failures, a success and another failure give
        // two log lines.
        l->renderFailing = !drawn;
    });
    return drawn ? 1 : 0;
}

// Refused from inside the host callback like a render, so the renderer is not told of a lost
// context in the middle of a draw.
int skymap_context_lost(skymap_module* module) {
    Live* l = FindOutside(module);
    if (!l) return 0;
    l->renderer->ContextLost();
    return 1;
}

// Uses Find, not FindOutside, so the host callback may send a message while a frame is running. A
// null arg is passed on as an empty string. The result 1 means that posting did not throw, not
// that something acted on the message.
int skymap_send_message(skymap_module* module, const char* method, const char* arg) {
    Live* l = Find(module);
    if (!l || !method || !*method) return 0;
    return Guard("skymap_send_message", [&] { l->module->PostHostMessage(method, arg ? arg : ""); }) ? 1 : 0;
}

int skymap_set_host_callback(skymap_module* module, skymap_host_fn fn, void* user) {
    Live* l = Find(module);
    if (!l) return 0;
    // A null fn removes the host: the bridge is then given null. The Live object owns the
    // CallbackHost and the bridge gets a bare pointer, so the two must be changed together.
    l->host = fn ? std::make_unique<skymap::CallbackHost>(fn, user) : nullptr;
    skymap::HostBridge::Current().SetHost(l->host.get());
    return 1;
}

int skymap_feed_touch(skymap_module* module, int finger_id, int phase, float x, float y) {
    // Finger ids run from 0 to 31. The position must be finite for every phase, even for a cancel,
    // which does not use it.
    if (!Find(module) || finger_id < 0 || finger_id > 31 || !Finite(x) || !Finite(y)) return 0;
    const skymap::Vector2 p(x, y);
    switch (phase) {
        case SKYMAP_TOUCH_BEGAN: skymap::InputFeed::TouchBegin(finger_id, p); return 1;
        case SKYMAP_TOUCH_MOVED: skymap::InputFeed::TouchMove(finger_id, p); return 1;
        case SKYMAP_TOUCH_ENDED: skymap::InputFeed::TouchEnd(finger_id, p); return 1;
        case SKYMAP_TOUCH_CANCELED: skymap::InputFeed::TouchCancel(finger_id); return 1;
        default: return 0;
    }
}

int skymap_feed_key(skymap_module* module, int key_code, int down) {
    // Key codes run from 1 to Count - 1, which keeps the cast to KeyCode within the enum's range.
    if (!Find(module) || key_code <= 0 || key_code >= static_cast<int>(skymap::KeyCode::Count) || !Flag(down)) return 0;
    if (down) skymap::InputFeed::KeyDown(static_cast<skymap::KeyCode>(key_code));
    else skymap::InputFeed::KeyUp(static_cast<skymap::KeyCode>(key_code));
    return 1;
}

// Lets the app set the size before a frame lays things out, without waiting for the next render.
int skymap_feed_screen_size(skymap_module* module, int width, int height) {
    if (!Find(module) || width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
    skymap::Screen::width = width;
    skymap::Screen::height = height;
    return 1;
}

int skymap_feed_attitude(skymap_module* module, float x, float y, float z, float w) {
    if (!Find(module) || !Finite(x) || !Finite(y) || !Finite(z) || !Finite(w)) return 0;
    // Summed in double, where even the square of the largest float stays finite.
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (std::fabs(length - 1) > 0.1) return 0;  // not a rotation (degrees, a zero quaternion, …)
    // Removes small rounding errors in the sensor's data. For (0, 0, 0, 1.05) the length is 1.05,
    // within 0.1 of 1, so w is scaled back to 1.
    const auto k = static_cast<float>(1 / length);
    skymap::Device::Current().gyro.attitude = skymap::Quaternion(x * k, y * k, z * k, w * k);
    return 1;
}

int skymap_feed_heading(skymap_module* module, float magnetic_heading, float accuracy) {
    if (!Find(module) || !InRange(magnetic_heading, 0, 360) || !InRange(accuracy, -1e6, 360)) return 0;
    auto& c = skymap::Device::Current().compass;
    // Folds 360 to 0, so the stored heading stays in the range from 0 up to but not including 360.
    c.magneticHeading = magnetic_heading == 360 ? 0 : magnetic_heading;
    // The app feeds one heading only, so no correction between magnetic and true north is applied
    // here.
    c.trueHeading = c.magneticHeading;
    c.headingAccuracy = accuracy;
    // Ticks are 100 nanoseconds, so dividing by 1e7 gives seconds since the Unix epoch: 15,000,000
    // ticks are 1.5 seconds.
    c.timestamp = static_cast<double>(skymap::Clock::Current().UtcNow().Ticks() - skymap::DateTime::UnixEpochTicks) / 1e7;
    return 1;
}

int skymap_feed_location(skymap_module* module, double latitude, double longitude) {
    if (!Find(module) || !InRange(latitude, -90, 90) || !InRange(longitude, -180, 180)) return 0;
    skymap::LocationInfo fix;
    // Narrowed to float after the range check; near 116 degrees neighbouring values lie about
    // 0.0000076 degrees apart.
    fix.latitude = static_cast<float>(latitude);
    fix.longitude = static_cast<float>(longitude);
    fix.timestamp = static_cast<double>(skymap::Clock::Current().UtcNow().Ticks() - skymap::DateTime::UnixEpochTicks) / 1e7;
    auto& device = Find(module)->module->AppDevice();
    // The fix is stored before the status changes, so Running is not set ahead of the data it
    // announces.
    device.location.SetLastData(fix);
    device.location.SetStatus(skymap::LocationServiceStatus::Running);
    device.NoteAppLocationStatus();
    return 1;
}

int skymap_feed_gyroscope(skymap_module* module, int present) {
    if (!Find(module) || !Flag(present)) return 0;
    skymap::Device::Current().supportsGyroscope = present == 1;
    return 1;
}

// Changes the status without touching the last fix. An unknown code returns 0 before the device is
// reached.
int skymap_feed_location_status(skymap_module* module, int status) {
    using S = skymap::LocationServiceStatus;
    if (!Find(module)) return 0;
    S s;
    switch (status) {
        case SKYMAP_LOCATION_STOPPED: s = S::Stopped; break;
        case SKYMAP_LOCATION_INITIALIZING: s = S::Initializing; break;
        case SKYMAP_LOCATION_RUNNING: s = S::Running; break;
        case SKYMAP_LOCATION_FAILED: s = S::Failed; break;
        default: return 0;
    }
    Live* l = Find(module);
    l->module->AppDevice().location.SetStatus(s);
    l->module->AppDevice().NoteAppLocationStatus();
    return 1;
}

int skymap_location_status(skymap_module* module) {
    if (!Find(module)) return -1;
    // Each status is mapped by name, so the C constants and the enum need not share numbers. The
    // result -1 means a refused handle or a value outside the four.
    switch (skymap::Device::Current().location.status()) {
        case skymap::LocationServiceStatus::Stopped: return SKYMAP_LOCATION_STOPPED;
        case skymap::LocationServiceStatus::Initializing: return SKYMAP_LOCATION_INITIALIZING;
        case skymap::LocationServiceStatus::Running: return SKYMAP_LOCATION_RUNNING;
        case skymap::LocationServiceStatus::Failed: return SKYMAP_LOCATION_FAILED;
    }
    return -1;
}

int skymap_feed_permission(skymap_module* module, const char* name, int granted) {
    if (!Find(module) || !name || !*name || !Flag(granted)) return 0;
    skymap::Device::Current().SetPermissionGranted(name, granted == 1);
    return 1;
}

int skymap_feed_camera_frame(skymap_module* module, const unsigned char* rgba, int width, int height, int stride,
                             int rotation, int mirrored) {
    Live* l = Find(module);
    // The stride is in bytes and may exceed width * 4 when rows are padded. Only quarter turns are
    // accepted as rotation.
    if (!l || !rgba || width < 1 || height < 1 || width > 8192 || height > 8192 || stride < width * 4 ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) || !Flag(mirrored))
        return 0;
    return Guard("skymap_feed_camera_frame", [&] {
        // The module's pictures run bottom to top, as textures do.
        const std::size_t row = std::size_t(width) * 4;
        // The pixels are copied, so the app may reuse its buffer once the call returns. If this
        // allocation fails, Guard turns it into a 0 result.
        std::vector<std::uint8_t> pixels(row * std::size_t(height));
        // Writes rows in reverse and drops the padding. With height 3, output row 0 comes from
        // input row 2; with width 2 and stride 12, 8 bytes of each row are kept.
        for (int y = 0; y < height; ++y)
            std::copy_n(rgba + std::size_t(stride) * std::size_t(height - 1 - y), row, pixels.data() + row * y);
        l->module->AppDevice().FeedCameraPicture(width, height, std::move(pixels), float(rotation), mirrored == 1);
    }) ? 1 : 0;
}

int skymap_feed_camera_texture(skymap_module* module, unsigned int texture, int width, int height, int rotation,
                               int mirrored) {
    Live* l = Find(module);
    if (!l || texture == 0 || width < 1 || height < 1 || width > 8192 || height > 8192 ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) || !Flag(mirrored))
        return 0;
    // Only the texture's number is handed over; no rows are copied or flipped here, unlike in
    // skymap_feed_camera_frame.
    l->module->AppDevice().FeedCameraTexture(width, height, texture, float(rotation), mirrored == 1);
    return 1;
}

}  // extern "C"
