// The C interface as an embedding app uses it: the life cycle, every refusal, the platform calls
// both ways, and drawing into the app's own GL context (state kept, objects released, context loss).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <EGL/egl.h>

#include "platform/core/engine.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_gl.h"
#include "platform/services/device.h"
#include "skymap/skymap.h"

namespace {

using skymap::Device;

// Host calls in the order the module makes them. The fixture owns this log and gives its address
// to the module as the callback's user pointer, so it must live at least as long as the module.
struct Calls {
    std::vector<std::string> seen;
};

// Flattens one call into one string so that a test can compare a whole sequence at once: method
// "a" with argument "b" becomes "a(b)", and a null argument leaves the bare method name. Without
// the null check, the string concatenation would read through a null pointer.
void OnHostCall(const char* method, const char* arg, void* user) {
    auto* calls = static_cast<Calls*>(user);
    calls->seen.push_back(std::string(method) + (arg ? std::string("(") + arg + ")" : ""));
}

constexpr const char* kFine = "android.permission.ACCESS_FINE_LOCATION";
constexpr const char* kCoarse = "android.permission.ACCESS_COARSE_LOCATION";

// Boots one module per test and logs its host calls. TearDown destroys whatever handle m holds at
// that moment, so a test that destroys the module itself must leave a replacement or null in m.
class CInterface : public ::testing::Test {
protected:
    // The process id keeps test processes that run side by side out of each other's folder, which
    // matters because TearDown removes the whole tree.
    std::string dataDir = ::testing::TempDir() + "skymap-capi-" + std::to_string(getpid());
    skymap_options options{};
    skymap_module* m = nullptr;
    Calls calls;

    void SetUp() override {
        options.assets_dir = SKYMAP_TEST_ASSETS;
        options.catalog_path = SKYMAP_TEST_SOURCE_DIR "/examples/empty-catalogue.byte";
        std::filesystem::create_directories(dataDir);
        // The option borrows the string's buffer. dataDir must stay unmodified while options is in
        // use, and some tests pass the same options to skymap_create a second time.
        options.data_dir = dataDir.c_str();
        m = skymap_create(&options);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(skymap_set_host_callback(m, &OnHostCall, &calls), 1);
    }
    // Google Test runs this even when SetUp failed an assertion, so m can be null here;
    // skymap_destroy ignores null. The module goes before the folder, so its data folder exists
    // until it has shut down.
    void TearDown() override {
        skymap_destroy(m);
        std::filesystem::remove_all(dataDir);
    }
};

TEST_F(CInterface, BootsGreetsTheHostAndQuits) {
    // The fixture's module is still alive, so this second create has to return null instead of a
    // second handle.
    EXPECT_EQ(skymap_create(&options), nullptr);  // one module per process
    for (int i = 0; i < 12; ++i) EXPECT_EQ(skymap_frame(m), 1);
    // The location permissions are asked for once each until the app answers.
    EXPECT_EQ(calls.seen, (std::vector<std::string>{std::string("requestPermission(") + kFine + ")",
                                                    std::string("requestPermission(") + kCoarse + ")",
                                                    "startLocation", "getFocus", "onInit"}));
    // Posting the message just reports that it was accepted. The 0 from the next skymap_frame is
    // how the app learns that the run is over.
    EXPECT_EQ(skymap_send_message(m, "quit", nullptr), 1);
    EXPECT_EQ(skymap_frame(m), 0);
}

// Present only in leak-checking builds. The module the child never destroys is, by design, all
// still allocated at exit: check for leaks while it is reachable, which also skips the check at exit.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

// An app may leave without skymap_destroy (killed activity, exit() from elsewhere): the process
// must still end cleanly while the module's statics go down in whatever order.
TEST_F(CInterface, ExitWithoutDestroyEndsCleanly) {
    // The block runs in a child process, so its exit leaves the parent's module in place for
    // TearDown. The leak check is a weak symbol that is null when no sanitizer provides it, hence
    // the test before the call.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 12; ++i) skymap_frame(m);
            if (__lsan_do_leak_check) __lsan_do_leak_check();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Tries three wrong handles against the entry points: one from an earlier create, a pointer to an
// unrelated object, and null. They must be refused while a live module exists that the calls could
// reach by mistake.
TEST_F(CInterface, HandlesOfAnotherCreateAreRefused) {
    skymap_destroy(m);
    skymap_module* old = m;
    m = skymap_create(&options);
    ASSERT_NE(m, nullptr);
    // If the second create returned the old address, a stale handle could not be told from the
    // live one, and the loop below would act on the live module.
    ASSERT_NE(m, old);
    // Points at readable memory that is not a module, so a mere null check in the interface would
    // not catch it.
    skymap_module* fake = reinterpret_cast<skymap_module*>(&calls);
    for (skymap_module* bad : {old, fake, static_cast<skymap_module*>(nullptr)}) {
        EXPECT_EQ(skymap_frame(bad), 0);
        EXPECT_EQ(skymap_render(bad, 0, 64, 64), 0);
        EXPECT_EQ(skymap_context_lost(bad), 0);
        EXPECT_EQ(skymap_send_message(bad, "quit", nullptr), 0);
        EXPECT_EQ(skymap_set_host_callback(bad, nullptr, nullptr), 0);
        EXPECT_EQ(skymap_feed_touch(bad, 0, SKYMAP_TOUCH_BEGAN, 1, 1), 0);
        EXPECT_EQ(skymap_feed_key(bad, 32, 1), 0);
        EXPECT_EQ(skymap_feed_screen_size(bad, 800, 600), 0);
        EXPECT_EQ(skymap_feed_attitude(bad, 0, 0, 0, 1), 0);
        EXPECT_EQ(skymap_feed_heading(bad, 10, 5), 0);
        EXPECT_EQ(skymap_feed_location(bad, 10, 10), 0);
        EXPECT_EQ(skymap_feed_gyroscope(bad, 0), 0);
        EXPECT_EQ(skymap_feed_location_status(bad, SKYMAP_LOCATION_FAILED), 0);
        // This query signals a refused handle with -1, unlike the calls around it, which use 0.
        EXPECT_EQ(skymap_location_status(bad), -1);
        EXPECT_EQ(skymap_feed_permission(bad, kFine, 1), 0);
        const unsigned char px[4] = {1, 2, 3, 4};
        // One pixel of 4 bytes matches the stride of 4, with no rotation and no mirroring. The
        // frame itself is well formed, so the refusal has to come from the handle.
        EXPECT_EQ(skymap_feed_camera_frame(bad, px, 1, 1, 4, 0, 0), 0);
        EXPECT_EQ(skymap_feed_camera_texture(bad, 7, 1, 1, 0, 0), 0);
        skymap_destroy(bad);  // ignored
    }
    // Had one of the "quit" messages from the loop got through to the live module, this frame
    // would return 0.
    EXPECT_EQ(skymap_frame(m), 1);  // the live module is untouched
}

// One thread, no re-entry: calls from another thread are refused, and so are frame, render and
// destroy from inside the host callback (feeding is fine there).
struct Reentry {
    skymap_module* m;
    // -1 is neither 0 for refused nor 1 for accepted, so a callback that did not run cannot pass
    // for a refusal. The test's loop also reads frame < 0 as "not called back yet".
    int frame = -1, render = -1, feed = -1;
};
// Re-enters the module from inside a host call. Results are stored in the Reentry and judged after
// the outer frame has returned; skymap_destroy returns nothing, so its refusal shows only in the
// module still running afterwards.
void CallBackIn(const char* method, const char*, void* user) {
    auto* r = static_cast<Reentry*>(user);
    // Other host calls, such as the permission requests, pass by, so the re-entry happens at one
    // known point of the start.
    if (std::string(method) != "getFocus") return;
    r->frame = skymap_frame(r->m);
    r->render = skymap_render(r->m, 0, 64, 64);
    r->feed = skymap_feed_heading(r->m, 10, 5);
    skymap_destroy(r->m);
}

TEST_F(CInterface, OtherThreadsAndCallsFromInsideAFrameAreRefused) {
    int fromThread = -1;
    // The two results are added up, so 0 means that both calls were refused. The join comes before
    // the read of fromThread, so the two threads do not race on it.
    std::thread([&] { fromThread = skymap_feed_heading(m, 10, 5) + skymap_frame(m); }).join();
    EXPECT_EQ(fromThread, 0);
    Reentry r{m};
    // Takes the place of the fixture's callback, so from here on calls.seen records nothing.
    ASSERT_EQ(skymap_set_host_callback(m, &CallBackIn, &r), 1);
    // Steps until the getFocus call has filled in r.frame, at most 12 frames. The outer frames
    // must still return 1, including the one inside which frame, render and destroy were tried.
    for (int i = 0; i < 12 && r.frame < 0; ++i) ASSERT_EQ(skymap_frame(m), 1);
    EXPECT_EQ(r.frame, 0);
    EXPECT_EQ(r.render, 0);
    EXPECT_EQ(r.feed, 1);
    EXPECT_EQ(skymap_frame(m), 1);  // the destroy from inside was ignored
}

// Every bad value is refused and leaves what the module reads as it was.
TEST_F(CInterface, BadArgumentsAreRefusedWithTheStateUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Sets a known baseline for the refused calls to be measured against. Four components of 0.5
    // give a length of sqrt(4 × 0.25) = 1, so this passes as a unit quaternion.
    ASSERT_EQ(skymap_feed_attitude(m, 0.5f, 0.5f, 0.5f, 0.5f), 1);
    ASSERT_EQ(skymap_feed_heading(m, 90, 5), 1);
    ASSERT_EQ(skymap_feed_location(m, 31.2, 121.5), 1);
    ASSERT_EQ(skymap_feed_screen_size(m, 1280, 720), 1);
    const Device& d = Device::Current();
    // Reads the device state behind the C interface, so it catches a call that returned 0 but had
    // already written part of its arguments.
    auto unchanged = [&] {
        EXPECT_FLOAT_EQ(d.gyro.attitude.x, 0.5f);
        EXPECT_FLOAT_EQ(d.gyro.attitude.w, 0.5f);
        EXPECT_FLOAT_EQ(d.compass.magneticHeading, 90);
        EXPECT_FLOAT_EQ(d.compass.headingAccuracy, 5);
        // The fix is fed as doubles but read back as floats, so it is compared with float
        // literals.
        EXPECT_FLOAT_EQ(d.location.lastData().latitude, 31.2f);
        EXPECT_FLOAT_EQ(d.location.lastData().longitude, 121.5f);
        EXPECT_EQ(skymap::Screen::width, 1280);
        EXPECT_EQ(skymap::Screen::height, 720);
        EXPECT_TRUE(d.supportsGyroscope);
        // The refused permission calls, with a null name, an empty name or the answer 2, must not
        // end up counting as a grant.
        EXPECT_FALSE(d.HasUserAuthorizedPermission(kFine));
        // No status was fed in this test: accepting the fix above is what put the service into
        // Running, and the refused status values 4 and -1 must leave it there.
        EXPECT_EQ(d.location.status(), skymap::LocationServiceStatus::Running);
    };
    const double dnan = std::nan(""), dinf = HUGE_VAL;
    // The calls run while the table is being initialised, from the top row down, and the loop
    // afterwards only compares stored results. In the "not unit" row, (0, 0, 90, 1) is finite but
    // has a length of about 90, so a check for NaN and infinity alone would let it through.
    const struct {
        const char* what;
        int result;
    } refused[] = {
        {"attitude NaN", skymap_feed_attitude(m, nan, 0, 0, 1)},
        {"attitude inf", skymap_feed_attitude(m, 0, inf, 0, 1)},
        {"attitude -inf", skymap_feed_attitude(m, 0, 0, -inf, 1)},
        {"attitude w NaN", skymap_feed_attitude(m, 0, 0, 0, nan)},
        {"attitude zero", skymap_feed_attitude(m, 0, 0, 0, 0)},
        {"attitude not unit", skymap_feed_attitude(m, 0, 0, 90, 1)},
        {"heading NaN", skymap_feed_heading(m, nan, 5)},
        {"heading inf", skymap_feed_heading(m, inf, 5)},
        {"heading negative", skymap_feed_heading(m, -1, 5)},
        {"heading over 360", skymap_feed_heading(m, 361, 5)},
        {"accuracy NaN", skymap_feed_heading(m, 10, nan)},
        {"accuracy inf", skymap_feed_heading(m, 10, inf)},
        {"latitude NaN", skymap_feed_location(m, dnan, 0)},
        {"longitude NaN", skymap_feed_location(m, 0, dnan)},
        {"latitude inf", skymap_feed_location(m, dinf, 0)},
        {"longitude -inf", skymap_feed_location(m, 0, -dinf)},
        {"latitude 90.5", skymap_feed_location(m, 90.5, 0)},
        {"longitude 200", skymap_feed_location(m, 0, 200)},
        {"screen 0", skymap_feed_screen_size(m, 0, 600)},
        {"screen negative", skymap_feed_screen_size(m, 800, -1)},
        {"screen huge", skymap_feed_screen_size(m, 100000, 600)},
        {"touch NaN", skymap_feed_touch(m, 0, SKYMAP_TOUCH_BEGAN, nan, 1)},
        {"touch inf", skymap_feed_touch(m, 0, SKYMAP_TOUCH_MOVED, 1, inf)},
        {"touch phase", skymap_feed_touch(m, 0, 7, 1, 1)},
        {"touch finger", skymap_feed_touch(m, 32, SKYMAP_TOUCH_BEGAN, 1, 1)},
        {"touch finger negative", skymap_feed_touch(m, -1, SKYMAP_TOUCH_BEGAN, 1, 1)},
        {"key 0", skymap_feed_key(m, 0, 1)},
        {"key huge", skymap_feed_key(m, 100000, 1)},
        {"key down 2", skymap_feed_key(m, 32, 2)},
        {"gyroscope 2", skymap_feed_gyroscope(m, 2)},
        {"gyroscope -1", skymap_feed_gyroscope(m, -1)},
        {"location status", skymap_feed_location_status(m, 4)},
        {"location status negative", skymap_feed_location_status(m, -1)},
        {"permission NULL", skymap_feed_permission(m, nullptr, 1)},
        {"permission empty", skymap_feed_permission(m, "", 1)},
        {"permission answer 2", skymap_feed_permission(m, kFine, 2)},
        {"message NULL", skymap_send_message(m, nullptr, "x")},
        {"message empty", skymap_send_message(m, "", "x")},
        {"render 0 wide", skymap_render(m, 0, 0, 10)},
        {"render huge", skymap_render(m, 0, 10, 20000)},
    };
    for (const auto& r : refused) EXPECT_EQ(r.result, 0) << r.what;
    // Runs after the whole batch, so a row that wrote before it checked is noticed here even
    // though its result was 0.
    unchanged();

    // 16 × 16 pixels of 4 bytes, so a tight row takes 64 bytes. The short stride of 63 misses that
    // by one. The too wide frame has a matching stride, 9000 × 4 = 36000, which leaves the width
    // as the reason for refusal; it has to be refused before any read, as this buffer holds only
    // 1024 bytes.
    const std::vector<unsigned char> px(16 * 16 * 4, 7);
    const struct {
        const char* what;
        const unsigned char* rgba;
        int w, h, stride, rotation, mirrored;
    } frames[] = {{"NULL", nullptr, 16, 16, 64, 0, 0}, {"width 0", px.data(), 0, 16, 64, 0, 0},
                  {"height -1", px.data(), 16, -1, 64, 0, 0}, {"too wide", px.data(), 9000, 1, 36000, 0, 0},
                  {"short stride", px.data(), 16, 16, 63, 0, 0}, {"rotation 45", px.data(), 16, 16, 64, 45, 0},
                  {"mirrored 2", px.data(), 16, 16, 64, 0, 2}};
    for (const auto& f : frames)
        EXPECT_EQ(skymap_feed_camera_frame(m, f.rgba, f.w, f.h, f.stride, f.rotation, f.mirrored), 0) << f.what;
}

// Follows the services in both directions: the module asks through the callback, the app answers
// through the feed calls, and the status query shows the result.
TEST_F(CInterface, PermissionsGyroscopeAndLocationServiceBothWays) {
    ASSERT_EQ(skymap_feed_gyroscope(m, 0), 1);
    EXPECT_FALSE(Device::Current().supportsGyroscope);
    for (int i = 0; i < 3; ++i) skymap_frame(m);
    // front() on an empty vector is undefined, so the test ends here if the host has heard nothing
    // yet.
    ASSERT_FALSE(calls.seen.empty());
    EXPECT_EQ(calls.seen.front(), std::string("requestPermission(") + kFine + ")");
    // The app has not reported any status so far: the module shows INITIALIZING by itself while it
    // waits for the service.
    EXPECT_EQ(skymap_location_status(m), SKYMAP_LOCATION_INITIALIZING);

    // The answer: granted, so it is not asked for again.
    ASSERT_EQ(skymap_feed_permission(m, kFine, 1), 1);
    EXPECT_TRUE(Device::Current().HasUserAuthorizedPermission(kFine));
    // Asking again for a permission already granted must not reach the host. The count below
    // therefore stays at 1, the request made during the first frames.
    Device::Current().RequestUserPermission(kFine);
    EXPECT_EQ(std::count(calls.seen.begin(), calls.seen.end(), std::string("requestPermission(") + kFine + ")"), 1);

    // The app's service fails, then delivers a fix; the module takes it and stops the service.
    ASSERT_EQ(skymap_feed_location_status(m, SKYMAP_LOCATION_FAILED), 1);
    EXPECT_EQ(skymap_location_status(m), SKYMAP_LOCATION_FAILED);
    // A fix alone moves the status from FAILED to RUNNING; the app does not have to report the
    // recovery separately.
    ASSERT_EQ(skymap_feed_location(m, -33.87, 151.21), 1);
    EXPECT_EQ(skymap_location_status(m), SKYMAP_LOCATION_RUNNING);
    // Empties the log so that the stopLocation looked for below must have come after the fix.
    calls.seen.clear();
    // The wait runs on real time, so frames alone would not be enough: 40 rounds of 40 ms give at
    // least 1.6 seconds, more than the one second needed. The loop leaves early once the service
    // has stopped.
    for (int i = 0; i < 40 && skymap_location_status(m) != SKYMAP_LOCATION_STOPPED; ++i) {
        skymap_frame(m);
        usleep(40000);  // the fix is applied a second after the service runs, in real time
    }
    skymap_frame(m);
    EXPECT_EQ(skymap_location_status(m), SKYMAP_LOCATION_STOPPED);
    EXPECT_NE(std::find(calls.seen.begin(), calls.seen.end(), "stopLocation"), calls.seen.end());
}

TEST_F(CInterface, CameraFramesReachAPlayingCameraPicture) {
    skymap::WebCamTexture camera;
    camera.Play();
    // 2 × 2, rows top to bottom with padding: the module keeps rows bottom to top.
    const unsigned char rgba[2 * 12] = {1, 1, 1, 255, 2, 2, 2, 255, 0, 0, 0, 0,
                                        3, 3, 3, 255, 4, 4, 4, 255, 0, 0, 0, 0};
    // Each row is 2 × 4 = 8 bytes of pixels and 4 of padding, which gives the stride of 12.
    ASSERT_EQ(skymap_feed_camera_frame(m, rgba, 2, 2, 12, 90, 1), 1);
    EXPECT_EQ(camera.frameVersion(), 0u);  // delivered at the frame's start
    skymap_frame(m);
    ASSERT_EQ(camera.width(), 2);
    // 2 × 2 × 4 = 16 bytes: the 4 padding bytes of each row have been dropped.
    ASSERT_EQ(camera.pixels().size(), 16u);
    // Offset 0 is the left pixel of the bottom input row, value 3. Offset 12 is the second stored
    // row (8) plus one pixel (4), which is the right pixel of the top input row, value 2. Rows
    // kept in input order would give 1 and 4 instead.
    EXPECT_EQ(camera.pixels()[0], 3);
    EXPECT_EQ(camera.pixels()[12], 2);
    EXPECT_FLOAT_EQ(camera.videoRotationAngle(), 90);
    EXPECT_TRUE(camera.videoVerticallyMirrored());

    // Or the app's own GL texture: the picture refers to it and carries no pixels.
    EXPECT_EQ(skymap_feed_camera_texture(m, 0, 640, 480, 0, 0), 0);
    EXPECT_EQ(skymap_feed_camera_texture(m, 7, 640, 480, 45, 0), 0);
    EXPECT_EQ(skymap_feed_camera_texture(m, 7, 0, 480, 0, 0), 0);
    // This test creates neither a GL context nor a texture: 7 is handed over as a bare name and
    // comes back from externalTexture unchanged.
    ASSERT_EQ(skymap_feed_camera_texture(m, 7, 640, 480, 0, 0), 1);
    skymap_frame(m);
    // The texture replaces the earlier pixel frame entirely: the width goes from 2 to 640, and the
    // 16 stored bytes are gone.
    EXPECT_EQ(camera.externalTexture(), 7u);
    EXPECT_EQ(camera.width(), 640);
    EXPECT_TRUE(camera.pixels().empty());
    camera.Stop();
}

// ---- drawing into the app's context --------------------------------------------------------------

TEST_F(CInterface, RenderWithoutAContextIsRefused) {
    // An earlier test in the same process may have left a context current on this thread. Binding
    // no surfaces and no context makes sure that none is.
    if (EGLDisplay d = eglGetCurrentDisplay(); d != EGL_NO_DISPLAY)
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    skymap_frame(m);
    // Framebuffer and size are the same as in calls that are otherwise well formed, so what
    // refuses this one is the missing context.
    EXPECT_EQ(skymap_render(m, 0, 64, 64), 0);
    EXPECT_EQ(skymap_frame(m), 1);  // the logic goes on without a picture
}

// Stands in for the app's surface: a colour texture behind a framebuffer, cleared to magenta,
// without a depth or stencil attachment. The constructor leaves its bindings and clear colour set,
// so a test that compares GL state has to create the target before it sets up that state.
struct AppTarget {
    GLuint fbo = 0, color = 0;
    int w, h;
    AppTarget(int width, int height) : w(width), h(height) {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glClearColor(1, 0, 1, 1);  // the app's magenta, to see what the module drew over
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // GL names belong to their context, so the context that was current at construction must still
    // be current here.
    ~AppTarget() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
    }
    // Share of pixels that are still the app's magenta.
    double Magenta() const {
        // The cast makes the product a size_t instead of an int. A row is w × 4 bytes, so a pack
        // alignment of 1, 2 or 4 adds no padding and the buffer fits exactly.
        std::vector<unsigned char> px(std::size_t(w) * h * 4);
        GLint prev = 0;
        // The read binding is saved and put back, so measuring leaves the app's state as it was.
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev));
        std::size_t n = 0;
        // Each comparison adds 0 or 1. Alpha is left out, so a pixel with magenta colour values
        // counts whatever its alpha is. An untouched target gives 1, a fully covered one 0.
        for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
        return double(n) / (w * h);
    }
};

// The GL state an app may have set, read back as numbers.
std::vector<GLint> AppState() {
    // The values carry no labels: two readings can be compared because both are collected in the
    // same fixed order.
    std::vector<GLint> s;
    // n must be the number of values GL writes for that query, and v has room for four, so queries
    // that return more do not belong here.
    auto ints = [&](GLenum e, int n) {
        GLint v[4] = {};
        glGetIntegerv(e, v);
        s.insert(s.end(), v, v + n);
    };
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL,
                       GL_DITHER, GL_RASTERIZER_DISCARD})
        s.push_back(glIsEnabled(cap));
    for (GLenum e : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING, GL_DEPTH_FUNC,
                     GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB,
                     GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING,
                     GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ACTIVE_TEXTURE, GL_PACK_ALIGNMENT,
                     GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_DEPTH_WRITEMASK, GL_STENCIL_WRITEMASK})
        ints(e, 1);
    ints(GL_VIEWPORT, 4);
    ints(GL_SCISSOR_BOX, 4);
    ints(GL_COLOR_WRITEMASK, 4);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Scales to thousandths to keep fractions in an integer list: 0.25 becomes 250. Differences
    // smaller than that are cut off.
    for (float c : clear) s.push_back(GLint(c * 1000));
    // The 2D texture binding belongs to the active unit, so reading eight units means switching
    // between them. The active unit is remembered first and set back after the loop; otherwise
    // reading the state would change it.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < 8; ++u) {
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        ints(GL_TEXTURE_BINDING_2D, 1);
    }
    glActiveTexture(GLenum(active));
    GLfloat attr[4];
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, attr);
    for (float a : attr) s.push_back(GLint(a * 1000));
    return s;
}

// Adds a GL context to the running module. The context is a member of the fixture and is destroyed
// after TearDown, so skymap_destroy still runs while the context exists.
class CInterfaceRender : public CInterface {
protected:
    std::unique_ptr<skymap::RenderBackend> context;
    void SetUp() override {
        CInterface::SetUp();
        std::string error;
        context = skymap::CreateHeadlessBackend(64, 64, &error);
        // A machine without headless GL skips these tests instead of failing them. The module from
        // the base SetUp is still destroyed in TearDown.
        if (!context) GTEST_SKIP() << "no headless GL context: " << error;
        for (int i = 0; i < 5; ++i) skymap_frame(m);
    }
};

TEST_F(CInterfaceRender, DrawsIntoTheAppsFramebufferAndKeepsItsState) {
    AppTarget target(160, 90);
    // An app mid-frame with state of its own.
    GLuint vao = 0, buffers[2] = {}, textures[2] = {};
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    glGenTextures(2, textures);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Textures sit on units 3 and 0 while unit 5 ends up active, so a module that restored just
    // the active unit's binding would be caught.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glActiveTexture(GL_TEXTURE5);
    // Much of the state from here on differs from GL's defaults, for example culling front faces
    // where the default is back, or GL_GREATER where it is GL_LESS. A module that reset to
    // defaults instead of restoring would fail the comparison.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glEnable(GL_SCISSOR_TEST);
    // This 5 × 6 box, like the colour mask below, would cut down the module's drawing if it stayed
    // in force. The coverage check at the end thus also shows that the module sets its own state
    // before it draws.
    glScissor(3, 4, 5, 6);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glDisable(GL_DITHER);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glViewport(1, 2, 30, 40);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glVertexAttrib4f(2, 0.5f, 0.25f, 0, 1);
    // The app's binding is framebuffer 0 while the target is passed by name: the module must draw
    // into its argument, not into what is bound, and then bind 0 again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<GLint> before = AppState();

    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    EXPECT_EQ(AppState(), before);
    // GL holds an error until it is read, so this covers the state setup and both AppState
    // readings as well as the render call.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(skymap::Screen::width, 160);  // the drawn size is the screen size
    // 160 × 90 is 14400 pixels, so the limit of 0.01 tolerates at most 143 left in magenta.
    EXPECT_LT(target.Magenta(), 0.01);      // the module's picture covers the framebuffer

    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(2, textures);
}

// Phones and browsers often hand the app a multisampled surface: the picture must land there too.
TEST_F(CInterfaceRender, DrawsIntoAMultisampledFramebuffer) {
    const int w = 120, h = 80;
    GLuint rb = 0, msaa = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    glGenFramebuffers(1, &msaa);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(skymap_render(m, msaa, w, h), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved into a
    // plain target first. That target starts out magenta, so a blit that did nothing would fail
    // the check too.
    AppTarget resolved(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.fbo);
    // Resolving multisampled colour needs source and destination rectangles of the same size,
    // which is why the target was made w × h.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_LT(resolved.Magenta(), 0.01);
    glDeleteFramebuffers(1, &msaa);
    glDeleteRenderbuffers(1, &rb);
}

// Destroy with the context current deletes every GL object the module made on it.
TEST_F(CInterfaceRender, DestroyReleasesItsGlObjects) {
    {
        // The inner scope deletes the test's own texture and framebuffer before the counting
        // starts, so alive() does not find them.
        AppTarget target(96, 64);
        ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    }
    // GL offers no list of live objects, so this probes the names 1 to 1999 for six kinds and adds
    // up the answers of 0 or 1. Objects with higher names would go uncounted.
    auto alive = [] {
        int n = 0;
        for (GLuint name = 1; name < 2000; ++name)
            n += glIsBuffer(name) + glIsTexture(name) + glIsProgram(name) + glIsFramebuffer(name) +
                 glIsVertexArray(name) + glIsRenderbuffer(name);
        return n;
    };
    // Proves that the probe does find the module's objects. Without it, a final count of 0 could
    // just mean that nothing had been made.
    EXPECT_GT(alive(), 10);
    skymap_destroy(m);
    // Keeps TearDown from passing on the handle that was just destroyed.
    m = nullptr;
    EXPECT_EQ(alive(), 0);
}

// A lost context: nothing of the old one is used again; the next call makes everything anew.
TEST_F(CInterfaceRender, ContextLostMakesEverythingAgainOnTheNextCall) {
    {
        // This target must be gone before the old context is, because its destructor makes GL
        // calls.
        AppTarget target(80, 60);
        ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    }
    // The module is told before the old context is torn down and the new one made. Names in a new
    // context start over, so an old name kept by the module could refer to nothing or to somebody
    // else's object.
    ASSERT_EQ(skymap_context_lost(m), 1);
    context.reset();
    std::string error;
    context = skymap::CreateHeadlessBackend(64, 64, &error);
    ASSERT_TRUE(context) << error;
    AppTarget target(80, 60);
    skymap_frame(m);
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A leftover name from the old context would show up as a GL error above or as magenta that
    // was not drawn over.
    EXPECT_LT(target.Magenta(), 0.01);
}

}  // namespace

namespace {

// A module with the whole catalogue at a held moment, drawn into the app's own framebuffer.
class CInterfaceSky : public ::testing::Test {
protected:
    // 2026-01-15T14:00:00Z, held.
    static constexpr double kMoment = 1768485600;
    std::string dataDir = ::testing::TempDir() + "skymap-capi-sky-" + std::to_string(getpid());
    std::unique_ptr<skymap::RenderBackend> context;
    skymap_options options{};
    skymap_module* m = nullptr;
    Calls calls;

    void SetUp() override {
        std::string error;
        context = skymap::CreateHeadlessBackend(64, 64, &error);
        if (!context) GTEST_SKIP() << "no headless GL context: " << error;
        std::filesystem::create_directories(dataDir);
        options.assets_dir = SKYMAP_TEST_ASSETS;
        options.generated_dir = SKYMAP_TEST_GENERATED_ASSETS;
        options.data_dir = dataDir.c_str();
        options.moment_utc = kMoment;
        options.moment_held = 1;
        Create();
    }
    void TearDown() override {
        skymap_destroy(m);
        std::filesystem::remove_all(dataDir);
    }
    void Create() {
        // Each module starts as on a new device: no preferences of an earlier one (view, guide).
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        calls.seen.clear();
        m = skymap_create(&options);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(skymap_set_host_callback(m, &OnHostCall, &calls), 1);
        ASSERT_EQ(skymap_feed_gyroscope(m, 0), 1);  // the view stays where it starts
        // Until the module has started and placed the sky, then two seconds at an app's pace, so
        // the view's easing and the fades have run their course.
        int frames = 0;
        while (frames++ < 3000 && std::find(calls.seen.begin(), calls.seen.end(), "onInit") == calls.seen.end())
            skymap_frame(m);
        ASSERT_LT(frames, 3000) << "no onInit";
        Settle(60);
    }
    void Settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            skymap_frame(m);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }
    // The picture as rows of RGBA, read back from the app's framebuffer.
    static std::vector<unsigned char> Pixels(const AppTarget& t) {
        std::vector<unsigned char> px(std::size_t(t.w) * t.h * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
        glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // Pixels that differ by more than a faint glow between two pictures of the same size.
    static int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
        return n;
    }
    static int BrightPixels(const std::vector<unsigned char>& px) {
        int n = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) n += (299 * px[i] + 587 * px[i + 1] + 114 * px[i + 2]) > 150000;
        return n;
    }
};

// An app with reversed depth clears to 0 (or near 1): the stars must be there all the same, and
// the app's clear values come back as they were.
TEST_F(CInterfaceSky, TheAppsClearDepthDoesNotHideTheSky) {
    AppTarget target(320, 180);
    glClearDepthf(1.0f);
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    const int usual = BrightPixels(Pixels(target));
    ASSERT_GT(usual, 40) << "no stars in the usual case";
    for (float depth : {0.0f, 0.999f}) {
        SCOPED_TRACE(depth);
        glClearDepthf(depth);
        glClearStencil(3);
        glDepthRangef(1.0f, 0.0f);
        ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
        EXPECT_EQ(BrightPixels(Pixels(target)), usual);
        GLfloat clearDepth = -1, range[2] = {-1, -1};
        GLint stencil = -1;
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        glGetFloatv(GL_DEPTH_RANGE, range);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
        EXPECT_FLOAT_EQ(clearDepth, depth);
        EXPECT_EQ(stencil, 3);
        EXPECT_FLOAT_EQ(range[0], 1.0f);
        EXPECT_FLOAT_EQ(range[1], 0.0f);
    }
    glDepthRangef(0.0f, 1.0f);
    glClearStencil(0);
    glClearDepthf(1.0f);
}

// A held moment gives the same picture from two modules; another moment a different one, and
// going back to the first moment the first picture again. "The same": the stars stand where they
// stood; under 1 % of the pixels may differ (a label still fading in, the frame-rate digits).
TEST_F(CInterfaceSky, AHeldMomentGivesTheSamePictureTwice) {
    AppTarget target(320, 180);
    const int same = target.w * target.h / 100;
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    const std::vector<unsigned char> first = Pixels(target);
    skymap_destroy(m);
    m = nullptr;
    Create();
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    EXPECT_LT(Differing(Pixels(target), first), same);

    // Six hours later the sky has turned a quarter of the way round.
    ASSERT_EQ(skymap_set_moment(m, kMoment + 6 * 3600, 1), 1);
    Settle(3);
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    EXPECT_GT(Differing(Pixels(target), first), 5 * same);
    ASSERT_EQ(skymap_set_moment(m, kMoment, 1), 1);
    Settle(3);
    ASSERT_EQ(skymap_render(m, target.fbo, target.w, target.h), 1);
    EXPECT_LT(Differing(Pixels(target), first), same);

    // Moments outside the years 1 to 9999, and a held flag other than 0 or 1, are refused.
    EXPECT_EQ(skymap_set_moment(m, 3e11, 1), 0);
    EXPECT_EQ(skymap_set_moment(m, std::nan(""), 0), 0);
    EXPECT_EQ(skymap_set_moment(m, kMoment, 2), 0);
    EXPECT_EQ(skymap_use_device_clock(m), 1);
}

}  // namespace
