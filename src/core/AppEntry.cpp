#include "core/AppEntry.h"

#include <cstdlib>

#include "core/DlgLoading.h"
#include "core/Global.h"
#include "core/Slots.h"
#include "core/StartupFailure.h"
#include "astro/Cele.h"
#include "data/DataManager.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/core/log.h"

namespace skymap {

namespace {
constexpr float kStartLatitude = 39.9f;
constexpr float kStartLongitude = 116.3f;

// Runs the catalogue load and, when it ends without completing the source, tells the user
// instead of leaving a blank sky that never starts.
Task LoadCatalogue(AppEntry* entry) {
    Handle<SceneObject> alive(entry->gameObject());
    co_await Game::DataManager::Init(entry->loadCsvSources);
    if (!alive) co_return;
    if (!entry->loadCsvSources.IsCompleted()) StartupFailure::Show("catalogue");
}
}  // namespace

void AppEntry::Awake() {
    // Ask for the location permissions now; nothing here waits for the answer.
    for (const char* perm : {"android.permission.ACCESS_FINE_LOCATION", "android.permission.ACCESS_COARSE_LOCATION"}) {
        if (!Permission::HasUserAuthorizedPermission(perm)) Permission::RequestUserPermission(perm);
    }
    // The celestial frame and its per-frame task, at the start place until a device fix comes.
    _Cele::Init(kStartLatitude, kStartLongitude, Global::SphereRadius);
    // The module is laid out for landscape only.
    Screen::autorotateToPortrait = false;
    Screen::autorotateToPortraitUpsideDown = false;
    Screen::autorotateToLandscapeLeft = true;
    Screen::autorotateToLandscapeRight = true;
    Screen::orientation = ScreenOrientation::AutoRotation;
    Instance = this;
    // 30 frames per second, presenting on every second vertical blank.
    Application::targetFrameRate = 30;
    QualitySettings::vSyncCount = 2;
    // The entry lives for the whole run: nothing in this module unloads scenes.
    // The catalogue loads on its own; Start waits for it.
    LoadCatalogue(this).Forget();
}

void AppEntry::Start() { StartAsync().Forget(); }

Task AppEntry::StartAsync() {
    Handle<SceneObject> alive(gameObject());
    co_await loadCsvSources.Task();
    co_await NextFrame();
    if (!alive) co_return;
    RunSlot(Slot::ClientMain_Start);
    ReadyUpdate = true;
    CustomDebug::Log("ReadyUpdate");
}

void AppEntry::Update() {
    if (ReadyUpdate && !DlgLoading::singleton().IsVisible()) RunSlot(Slot::ClientMain_Update);
    if (Input::GetKeyDown(KeyCode::C)) showFPS("");
}

void AppEntry::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Host messages

void AppEntry::OnHostMessage(const std::string& method, const std::string& arg) {
    using Handler = void (AppEntry::*)(const std::string&);
    struct Route { const char* name; Handler fn; };
    static const Route kRoutes[] = {
        {"getFocus", &AppEntry::getFocus},       {"quit", &AppEntry::quit},
        {"setPortrait", &AppEntry::setPortrait}, {"setLandscape", &AppEntry::setLandscape},
        {"serchByName", &AppEntry::serchByName}, {"voiceDuration", &AppEntry::voiceDuration},
        {"voicePause", &AppEntry::voicePause},   {"voiceEnable", &AppEntry::voiceEnable},
        {"sendUid", &AppEntry::sendUid},         {"settingTips", &AppEntry::settingTips},
        {"onAudioEnd", &AppEntry::onAudioEnd},   {"showFPS", &AppEntry::showFPS},
    };
    for (const Route& r : kRoutes) {
        if (method == r.name) {
            (this->*r.fn)(arg);
            return;
        }
    }
    Log::Warning("host message with unknown method ignored: " + method);
}

namespace {
void RouteOrLog(TextSlot slot, const char* what, const std::string& arg) {
    if (!RunTextSlot(slot, arg)) CustomDebug::Log(std::string(what) + ": no receiver yet");
}
}  // namespace

void AppEntry::getFocus(const std::string& arg) {
    // A record that is not JSON changes nothing; the host's developer must hear of it even with
    // the module's log switched off.
    if (!IsJsonText(arg)) {
        Log::Warning("host message getFocus refused: its argument is not valid JSON");
        return;
    }
    RouteOrLog(TextSlot::TelescopeData, "getFocus", arg);
}

void AppEntry::quit(const std::string&) { Application::Quit(); }

void AppEntry::setPortrait(const std::string&) { Screen::orientation = ScreenOrientation::Portrait; }

void AppEntry::setLandscape(const std::string& arg) {
    Screen::orientation = arg == "right" ? ScreenOrientation::LandscapeRight : ScreenOrientation::LandscapeLeft;
}

void AppEntry::serchByName(const std::string& arg) { SerchByNameAsync(arg).Forget(); }

Task AppEntry::SerchByNameAsync(std::string name) {
    co_await NextFrame();
    co_await WaitUntil([] { return !needWaitAddStar; });
    RouteOrLog(TextSlot::SerchByName, "serchByName", name);
}

void AppEntry::voiceDuration(const std::string& arg) { RouteOrLog(TextSlot::VoiceDuration, "voiceDuration", arg); }
void AppEntry::voicePause(const std::string& arg) { RouteOrLog(TextSlot::VoicePause, "voicePause", arg); }
void AppEntry::voiceEnable(const std::string& arg) { RouteOrLog(TextSlot::VoiceEnable, "voiceEnable", arg); }

void AppEntry::sendUid(const std::string& arg) {
    needWaitAddStar = true;
    if (!RunTextSlot(TextSlot::SendUid, arg)) {
        // Without the overlay nothing would ever clear the flag.
        CustomDebug::Log("sendUid: no user star overlay");
        needWaitAddStar = false;
    }
}

void AppEntry::settingTips(const std::string& arg) { RouteOrLog(TextSlot::SettingTips, "settingTips", arg); }
void AppEntry::onAudioEnd(const std::string& arg) { RouteOrLog(TextSlot::OnAudioEnd, "onAudioEnd", arg); }
void AppEntry::showFPS(const std::string& arg) { RouteOrLog(TextSlot::ShowFPS, "showFPS", arg); }

void AppEntry::OnUserStarFetchEnded(bool) { needWaitAddStar = false; }

}  // namespace skymap
