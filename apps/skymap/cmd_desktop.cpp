// skymap desktop: the module in a window as a simulated phone. The mouse is one finger, the wheel
// or a right-button drag pinches, the arrow keys (and Q/E for roll) turn the simulated device,
// G switches the attitude mode (the view following the device) on and off;
// host messages come as JSON lines on stdin and host calls go out on stdout.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "apps/skymap/aim.h"
#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "apps/skymap/session.h"
#include "core/Global.h"
#include "platform/services/device.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/services/host.h"
#include "platform/ui/input.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/core/scene.h"
#include "hud/DlgMenu_landscape.h"
#include "timepanel/DlgTimePanel.h"
#include "view/InputManager.h"

namespace skymap::app {
namespace {

struct DesktopArgs {
    AimArgs aim;
    std::optional<long> width, height, frames, fps;
    std::optional<std::string> profile;
};

// The options, one block per feature: add new ones in a block of their own.
void Declare(Options& o, DesktopArgs& a) {
    DeclareAim(o, a.aim);
    o.Whole("--width", "N", 64, kMaxScreenSide, a.width, "window width in pixels (default 1280)")
        .Whole("--height", "N", 64, kMaxScreenSide, a.height, "window height in pixels (default 720)");
    o.Whole("--fps", "N", 0, 1000, a.fps, "frames per second (default 30, the module's rate; 0: as fast as it can)")
        .Whole("--frames", "N", 1, 100000000, a.frames, "end after N frames (default: when the window closes)");
    o.Choice("--profile", {"phone", "desktop"}, a.profile, "touch and the phone's code paths, or mouse and wheel (default phone)");
    o.Note(
        "Mouse: drag to look around; wheel or right-drag to zoom. Keys: arrows turn the simulated phone,\n"
        "Q/E roll it, G lets its attitude drive the view, T opens the time panel, C shows the frame rate,\n"
        "Escape goes home.\n"
        "Host messages come as JSON lines on stdin ({\"method\":\"getFocus\",\"arg\":\"...\"}); host calls\n"
        "go out as JSON lines on stdout.\n"
        "exit status: 0 the window was closed, the module quit or the frames ran out; 1 no window could\n"
        "be opened; 64 bad arguments.");
}

// A display to open the window on: SDL would otherwise fall back to an invisible driver and run
// for ever with nothing on screen.
bool HaveDisplay(std::string* why) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;  // chosen on purpose
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wayland && *wayland)) return true;
    *why = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); "
           "skymap render draws without one";
    return false;
}

KeyCode FromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    switch (k) {
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_PLUS: case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_COMMA: return KeyCode::Comma;
        default: return KeyCode::None;
    }
}

// A pinch made from the wheel: two fingers down, moved apart (or together) over a few frames, lifted.
struct WheelPinch {
    int frame = -1;     // -1: idle
    float notches = 0;
    Vector2 centre;
    static constexpr int kSteps = 4;
    static constexpr float kStart = 120;

    void Start(float n, Vector2 c) {
        if (frame >= 0) { notches += n; return; }
        frame = 0;
        notches = n;
        centre = c;
    }
    // Feeds this frame's part of the gesture.
    void Step() {
        if (frame < 0) return;
        auto at = [&](float d, int finger) { return centre + Vector2(finger == 0 ? -d / 2 : d / 2, 0); };
        float end = kStart * std::pow(1.25f, notches);
        float d = kStart + (end - kStart) * float(std::min(frame, kSteps)) / kSteps;
        if (frame == 0) {
            InputFeed::TouchBegin(10, at(kStart, 0));
            InputFeed::TouchBegin(11, at(kStart, 1));
        } else if (frame <= kSteps) {
            InputFeed::TouchMove(10, at(d, 0));
            InputFeed::TouchMove(11, at(d, 1));
        } else {
            InputFeed::TouchEnd(10, at(d, 0));
            InputFeed::TouchEnd(11, at(d, 1));
            frame = -1;
            return;
        }
        ++frame;
    }
};

int RunDesktop(int argc, char** argv) {
    DesktopArgs a;
    Options o("desktop", "The module in a window as a simulated phone.");
    Declare(o, a);
    if (auto rc = o.Parse(argc, argv)) return *rc;
    if (int rc = CheckAim(o, a.aim)) return rc;
    const int width = int(a.width.value_or(1280)), height = int(a.height.value_or(720));
    const long frameLimit = a.frames.value_or(-1);
    const long fps = a.fps.value_or(30);
    const std::string profile = a.profile.value_or("phone");

    std::string error;
    if (!HaveDisplay(&error)) {
        std::fprintf(stderr, "skymap desktop: %s\n", error.c_str());
        return kExitFailure;
    }
    auto backend = CreateWindowBackend("skymap", width, height, &error);
    if (!backend) {
        std::fprintf(stderr, "skymap desktop: %s\n", error.c_str());
        return kExitFailure;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "skymap desktop: no display to open a window on (SDL found only its %s driver)\n", driver);
        return kExitFailure;
    }
    // Unpaced runs must not wait for the display's vertical blank either.
    if (fps == 0) SDL_GL_SetSwapInterval(0);
    auto device = RenderDevice::Create(*backend, &error);
    if (!device) {
        std::fprintf(stderr, "skymap desktop: %s\n", error.c_str());
        return kExitFailure;
    }

    JsonLinesHost host(stdout);
    ModuleOptions options;
    options.fixedFrameStep = false;              // a window runs in real time
    options.simulatedClock = a.aim.time.has_value();  // the device clock, unless a moment is given
    if (a.aim.time) {
        options.startUtc = a.aim.time->utc;
        options.zoneOffsetMinutes = int(a.aim.time->offset.ticks / TimeSpan::TicksPerMinute);
    }
    options.screenWidth = backend->width();
    options.screenHeight = backend->height();
    options.desktopProfile = profile == "desktop";
    ApplySkyModel(a.aim.sky, options);
    Session session(&host, options);
    session.SetScreen(backend->width(), backend->height());
    if (a.aim.time)
        if (SimulatedClock* clock = session.module().Clock()) clock->Set(a.aim.time->utc, a.aim.time->offset);
    // Without --lat/--lon the default place is the phone's fix all the same.
    session.SetLocation(a.aim.lat.value_or(39.9), a.aim.lon.value_or(116.3));
    SimulatedDevice& phone = session.module().Device();
    // The phone starts pointing where the view is aimed, so the first frames of the sky already
    // show (and fetch the pictures of) what the aimed view will.
    float azimuth = float(a.aim.az.value_or(0)), altitude = float(a.aim.alt.value_or(30)), roll = 0;
    phone.SetAttitude(azimuth, altitude, roll);
    host.StartReader(stdin, HostBridge::Current());

    SceneRenderer renderer(*device);
    // Drawing and presenting happen in the frame's own render and present steps.
    Engine::Get().SetRenderHook([&] {
        device->BeginFrame(backend->width(), backend->height());
        // Black until the module has loaded and placed the sky: the start-up frames would show it
        // from the camera's unplaced pose (and fetch pictures of objects never in view).
        renderer.Render(Scene::Current(), Global::GetCamera(), Global::LoadReady);
    });
    Engine::Get().SetPresentHook([&] { device->EndFrame(); });
    WheelPinch wheel;
    bool handsFirst = false;
    bool leftDown = false, rightDown = false;
    Vector2 rightStart;
    // Frames are paced against a running deadline, so a slow frame is made up by the next ones.
    const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
    const Uint64 frameTicks = fps > 0 ? ticksPerSecond / Uint64(fps) : 0;
    Uint64 deadline = SDL_GetPerformanceCounter();
    for (long frame = 0; frameLimit < 0 || frame < frameLimit; ++frame) {
        const int h = backend->height();
        auto toScreen = [h](int x, int y) { return Vector2(float(x), float(h - 1 - y)); };
        bool quit = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: quit = true; break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) session.SetScreen(backend->width(), backend->height());
                    break;
                case SDL_MOUSEBUTTONDOWN: {
                    Vector2 p = toScreen(e.button.x, e.button.y);
                    InputFeed::MouseMove(p);
                    InputFeed::MouseButton(e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2, true);
                    if (e.button.button == SDL_BUTTON_LEFT && !rightDown) {
                        leftDown = true;
                        InputFeed::TouchBegin(0, p);
                    } else if (e.button.button == SDL_BUTTON_RIGHT && !leftDown) {
                        // A right drag pinches about the press point: horizontal movement spreads the fingers.
                        rightDown = true;
                        rightStart = p;
                        InputFeed::TouchBegin(0, p - Vector2(100, 0));
                        InputFeed::TouchBegin(1, p + Vector2(100, 0));
                    }
                    break;
                }
                case SDL_MOUSEMOTION: {
                    Vector2 p = toScreen(e.motion.x, e.motion.y);
                    InputFeed::MouseMove(p);
                    if (leftDown) InputFeed::TouchMove(0, p);
                    if (rightDown) {
                        float d = std::max(10.f, 200 + (p.x - rightStart.x) * 2);
                        InputFeed::TouchMove(0, rightStart - Vector2(d / 2, 0));
                        InputFeed::TouchMove(1, rightStart + Vector2(d / 2, 0));
                    }
                    break;
                }
                case SDL_MOUSEBUTTONUP: {
                    Vector2 p = toScreen(e.button.x, e.button.y);
                    InputFeed::MouseButton(e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2, false);
                    if (e.button.button == SDL_BUTTON_LEFT && leftDown) {
                        leftDown = false;
                        InputFeed::TouchEnd(0, p);
                    } else if (e.button.button == SDL_BUTTON_RIGHT && rightDown) {
                        rightDown = false;
                        float d = std::max(10.f, 200 + (p.x - rightStart.x) * 2);
                        InputFeed::TouchEnd(0, rightStart - Vector2(d / 2, 0));
                        InputFeed::TouchEnd(1, rightStart + Vector2(d / 2, 0));
                    }
                    break;
                }
                case SDL_MOUSEWHEEL:
                    InputFeed::Wheel(float(e.wheel.y));
                    if (profile == "phone") {
                        int mx = 0, my = 0;
                        SDL_GetMouseState(&mx, &my);
                        wheel.Start(float(e.wheel.y), toScreen(mx, my));
                    }
                    break;
                case SDL_KEYDOWN: {
                    SDL_Keycode k = e.key.keysym.sym;
                    // The simulated phone turns with the arrows (5° a press) and rolls with Q and E.
                    if (k == SDLK_LEFT) azimuth -= 5;
                    else if (k == SDLK_RIGHT) azimuth += 5;
                    else if (k == SDLK_UP) altitude = std::min(90.f, altitude + 5);
                    else if (k == SDLK_DOWN) altitude = std::max(-90.f, altitude - 5);
                    else if (k == SDLK_q) roll -= 5;
                    else if (k == SDLK_e) roll += 5;
                    else if (k == SDLK_g && DlgMenu_landscape::Exists()) {
                        // G flips the attitude mode, as the display's gyroscope button does.
                        DlgMenu_landscape& menu = DlgMenu_landscape::singleton();
                        menu.SetGyroState(!menu.IsGyroActive, true);
                    }
                    else if (k == SDLK_t && DlgTimePanel::Exists()) {
                        // T opens and closes the time panel, which no control of the module opens.
                        DlgTimePanel& panel = DlgTimePanel::singleton();
                        panel.SetVisible(!panel.IsVisible());
                    }
                    phone.SetAttitude(azimuth, altitude, roll);
                    if (KeyCode kc = FromSdl(k); kc != KeyCode::None && !e.key.repeat) InputFeed::KeyDown(kc);
                    break;
                }
                case SDL_KEYUP:
                    if (KeyCode kc = FromSdl(e.key.keysym.sym); kc != KeyCode::None) InputFeed::KeyUp(kc);
                    break;
                case SDL_TEXTINPUT: InputFeed::Text(e.text.text); break;
                default: break;
            }
            // A press ends this frame's events: the release of a quick click, queued with it, comes
            // a frame later, as a press and a release in one frame make no tap.
            if (e.type == SDL_MOUSEBUTTONDOWN) break;
        }
        if (quit || session.Quitting()) break;
        wheel.Step();
        session.Frames(1);
        if (!handsFirst && DlgMenu_landscape::Exists() && DlgMenu_landscape::singleton().IsVisible()) {
            // At a desk the mouse comes first: start in the hands, with no telescope record
            // locking the field; G hands the view to the simulated phone.
            handsFirst = true;
            DlgMenu_landscape::singleton().SetGyroState(false, true);
            InputManager::singleton().SetView(60);
            ApplyAim(a.aim);
            std::fprintf(stderr, "skymap desktop: drag to look around, wheel to zoom; G lets the arrow keys turn the phone; T opens the time panel\n");
        }

        if (frameTicks > 0) {
            deadline += frameTicks;
            const Uint64 now = SDL_GetPerformanceCounter();
            if (now < deadline) {
                SDL_Delay(Uint32((deadline - now) * 1000 / ticksPerSecond));
            } else if (now - deadline > frameTicks * 4) {
                deadline = now;  // far behind (a stall): start pacing afresh rather than rush
            }
        }
    }
    host.StopReader();
    Engine::Get().SetRenderHook(nullptr);
    Engine::Get().SetPresentHook(nullptr);
    return 0;
}

}  // namespace

SKYMAP_COMMAND("desktop", RunDesktop, "the module in a window as a simulated phone; host messages as JSON lines on stdin");

}  // namespace skymap::app
