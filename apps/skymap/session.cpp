#include "apps/skymap/session.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "apps/skymap/jsonline.h"
#include "apps/skymap/options.h"
#include "apps/skymap/uitools.h"
#include "core/AppEntry.h"
#include "core/Dumps.h"
#include "core/Global.h"
#include "platform/core/clock.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/core/scene.h"
#include "platform/services/settings.h"
#include "hud/DlgCompass.h"
#include "view/CompassManager.h"
#include "view/InputManager.h"

namespace skymap::app {

std::string AssetsDir() {
    const char* assets = std::getenv("SKYMAP_ASSETS");
    return assets && *assets ? assets : SKYMAP_DEFAULT_ASSETS;
}

Session::Session(IHost* host, ModuleOptions options) : host_(host), options_(std::move(options)) {
    options_.host = host_;
    // The command runs from the build: the source tree's assets (SKYMAP_ASSETS overrides) and the
    // build's generated textures. The installed library never knows either.
    if (options_.assetsDir.empty()) options_.assetsDir = AssetsDir();
    if (options_.generatedAssetsDir.empty()) options_.generatedAssetsDir = SKYMAP_DEFAULT_GENERATED_ASSETS;
    if (options_.startUtc == DateTime{}) {
        // A fixed default moment keeps scripts without a "time" line reproducible.
        options_.startUtc = *DateTime::ParseIso8601("2026-01-15T12:00:00Z");
    }
    module_ = std::make_unique<Module>(options_);
}

Session::~Session() = default;

Module& Session::module() { return *module_; }

// Safe to repeat: the wake-up happens once, and later calls find the module awake.
void Session::EnsureModule() {
    if (!module_->Awake()) module_->WakeUp();
}

void Session::Step() {
    EnsureModule();
    module_->Frame();
}

bool Session::SetCatalog(const std::string& path) {
    // Refused after waking, because a changed path would come too late for the loader.
    if (module_->Awake()) return false;
    // The loader reads the bundle's path from the settings when the entry wakes.
    Settings settings = Settings::Get();
    settings.SetString("catalog", path);
    Settings::SetCurrent(std::move(settings));
    return true;
}

// Requires a zone and throws std::invalid_argument with the parser's reason when the text is
// refused. Without a simulated clock, a valid time has no effect.
void Session::SetTime(const std::string& iso8601) {
    std::string why;
    std::optional<Moment> m = ParseMoment(iso8601, true, &why);
    if (!m) throw std::invalid_argument(why);
    if (SimulatedClock* clock = module_->Clock()) clock->Set(m->utc, m->offset);
}

void Session::SetLocation(double lat, double lon) {
    module_->Device().SetLocationFix(static_cast<float>(lat), static_cast<float>(lon));
}

void Session::SetGyro(bool on) { module_->Device().SetHasGyro(on); }

void Session::SetAttitude(double azimuth, double altitude, double roll) {
    module_->Device().SetAttitude(static_cast<float>(azimuth), static_cast<float>(altitude), static_cast<float>(roll));
}

// Only the globals change here; SaveScreenshot compares them with its offscreen context and
// rebuilds that when the size differs.
void Session::SetScreen(int width, int height) {
    Screen::width = width;
    Screen::height = height;
}

void Session::SetProfile(bool desktop) {
    Application::platform = desktop ? RuntimePlatform::Desktop : RuntimePlatform::Android;
}

void Session::SetPermission(const std::string& name, bool grant) {
    module_->Device().SetPermissionAnswer(name, grant ? PermissionAnswer::Granted : PermissionAnswer::Refused);
}

void Session::Frames(int n) {
    // Quitting is checked before each frame, so the run ends early once the module asks to quit.
    for (int i = 0; i < n && !Quitting(); ++i) Step();
}

// Wakes the module so that it can receive the message, but runs no frame afterwards.
void Session::Host(const std::string& method, const std::string& arg) {
    EnsureModule();
    module_->PostHostMessage(method, arg);
}

// Takes two frames: one with the finger down and one with it lifted.
void Session::Tap(double x, double y) {
    const Vector2 p(static_cast<float>(x), static_cast<float>(y));
    InputFeed::TouchBegin(0, p);
    Step();
    InputFeed::TouchEnd(0, p);
    Step();
}

// Takes n + 2 frames: the press, n moves and the release. From x 0 to 100 with n = 4 the moves
// land on 25, 50, 75 and 100, so the last one already reaches the end point.
void Session::Drag(double x1, double y1, double x2, double y2, int n) {
    const Vector2 a(static_cast<float>(x1), static_cast<float>(y1));
    const Vector2 b(static_cast<float>(x2), static_cast<float>(y2));
    InputFeed::TouchBegin(0, a);
    Step();
    for (int i = 1; i <= n; ++i) {
        InputFeed::TouchMove(0, Vector2::LerpUnclamped(a, b, static_cast<float>(i) / n));
        Step();
    }
    InputFeed::TouchEnd(0, b);
    Step();
}

// Both fingers lie on a horizontal line, half the distance either side of the centre: cx 500 and d
// 100 give x 450 and 550. From d1 100 to d2 200 with n = 4 the distances are 125, 150, 175 and
// 200.
void Session::Pinch(double cx, double cy, double d1, double d2, int n) {
    auto fingers = [&](double d, Vector2& left, Vector2& right) {
        left = Vector2(static_cast<float>(cx - d / 2), static_cast<float>(cy));
        right = Vector2(static_cast<float>(cx + d / 2), static_cast<float>(cy));
    };
    Vector2 l, r;
    fingers(d1, l, r);
    InputFeed::TouchBegin(0, l);
    InputFeed::TouchBegin(1, r);
    Step();
    for (int i = 1; i <= n; ++i) {
        fingers(d1 + (d2 - d1) * i / n, l, r);
        // Both fingers move before the step, so no frame sees one moved without the other.
        InputFeed::TouchMove(0, l);
        InputFeed::TouchMove(1, r);
        Step();
    }
    InputFeed::TouchEnd(0, l);
    InputFeed::TouchEnd(1, r);
    Step();
}

bool Session::Key(const std::string& name) {
    KeyCode k = KeyCodeFromName(name);
    // An unknown key name is refused before any event is fed or frame run.
    if (k == KeyCode::None) return false;
    InputFeed::KeyDown(k);
    Step();
    InputFeed::KeyUp(k);
    Step();
    return true;
}

void Session::Wheel(double notches) {
    InputFeed::Wheel(static_cast<float>(notches));
    Step();
}

bool Session::Click(const std::string& path) {
    EnsureModule();
    Vector2 p;
    // The centre is looked up before any new frame runs, so the element must already be on screen
    // from earlier steps.
    if (!ElementScreenCentre(path, &p)) return false;
    Tap(p.x, p.y);
    return true;
}

bool Session::Type(const std::string& path, const std::string& text) {
    EnsureModule();
    // Sets the field's text directly instead of feeding key events, and runs no frame.
    return SetInputFieldText(path, text);
}

bool Session::Screenshot(const std::string& file, std::string* why) {
    EnsureModule();
    return SaveScreenshot(file, why);
}

// Writes to out only on success; false means an unknown dump, an element that was not found, or a
// path given to a dump other than "ui".
bool Session::Dump(const std::string& what, const std::string& path, std::string* out) {
    EnsureModule();
    if (what == "ui") {
        std::string tree;
        if (!DumpUiTree(path, &tree)) return false;
        // The root element's own fields follow the dump's name: {"dump":"ui","name":…,"children":[…]}.
        *out = "{\"dump\":\"ui\"," + tree.substr(1);
        return true;
    }
    if (!path.empty()) return false;
    bool found = false;
    std::string fields = RunDump(what, &found);
    // With no dump registered under "labels", the answer is three empty lists instead of a
    // failure, so readers always find the same keys.
    if (what == "labels" && !found) {
        fields = "\"stars\":[],\"constellations\":[],\"bodies\":[]";
        found = true;
    }
    if (what == "state") {
        JsonLine s;
        s.Str("mode", Global::IsNewSolarSystemActive() ? "New" : "Legacy");
        s.Bool("load_ready", Global::LoadReady);
        s.Int("frame", Time::frameCount);
        // These objects may not exist yet; their keys are then left out rather than given a
        // made-up value.
        if (CompassManager::Exists()) s.Bool("compass_state", CompassManager::singleton().CompassState);
        if (DlgCompass::Exists()) s.Bool("dlg_compass_state", DlgCompass::singleton().GetCompassState());
        if (InputManager::Exists()) {
            InputManager& input = InputManager::singleton();
            s.Bool("drag_blocked", input.m_dragBlocked);
            s.Bool("new_mode_fov_lock", input.m_hasNewModeFovLock);
            s.Float("locked_view", input.view);
        }
        // Fields drops the opening brace so the two parts can be joined, with a comma only when
        // the registered dump added something. Alone, the result looks like
        // {"dump":"state","mode":"New","load_ready":true,"frame":12}.
        fields = fields.empty() ? s.Fields() : s.Fields() + "," + fields;
        found = true;
    }
    if (!found) return false;
    *out = "{\"dump\":\"" + what + "\"" + (fields.empty() ? "" : "," + fields) + "}";
    return true;
}

bool Session::Quitting() const { return module_->Quitting(); }

}  // namespace skymap::app
