#include "core/Module.h"

#include <cstdlib>

#include "astro/SkyTime.h"
#include "astro/TrueSky.h"
#include "core/AppEntry.h"
#include "core/DlgBase.h"
#include "core/Global.h"
#include "core/Singleton.h"
#include "core/StartupFailure.h"
#include "data/DataManager.h"
#include "platform/core/clock.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/ui/eventsystem.h"
#include "platform/services/host.h"
#include "platform/services/install_location.h"
#include "platform/ui/input.h"
#include "platform/services/kvstore.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "platform/services/settings.h"
#include "platform/core/task.h"
#include "platform/ui/ui.h"
#include "platform/services/web.h"

namespace skymap {

void SettleFolders(ModuleOptions& options, const Settings& settings) {
    // The assets: the options, else the settings (SKYMAP_ASSETS or the settings file), else the
    // data installed beside the library, else "assets" under the working folder.
    if (options.assetsDir.empty()) options.assetsDir = settings.AssetsDir();
    if (options.assetsDir.empty()) {
        const std::string installed = InstalledDataDir();
        options.assetsDir = installed.empty() ? std::string("assets") : installed + "/assets";
    }
    // The build-time textures go with the assets they were made for.
    if (options.generatedAssetsDir.empty()) options.generatedAssetsDir = GeneratedBesideAssets(options.assetsDir);
    // The catalogue: the options, else one the settings name themselves, else the assets' own.
    if (options.catalogPath.empty()) options.catalogPath = settings.GetString("catalog");
    if (options.catalogPath.empty()) options.catalogPath = options.assetsDir + "/csv.byte";
}

namespace {
// The astronomical model and the refraction of the drawn sky: the module's options win over
// the settings; an unknown model name is logged and the precise model used.
void ApplyAstronomySettings(const ModuleOptions& options, const Settings& settings) {
    const std::string name = !options.model.empty() ? options.model : settings.GetString("model");
    AstroModel model = AstroModel::Precise;
    if (!name.empty() && !ParseAstroModel(name, model))
        CustomDebug::LogWarning("unknown astronomical model \"" + name + "\"; using precise");
    SetAstroModel(model);
    SetSkyRefraction(options.refraction >= 0 ? options.refraction == 1 : settings.GetBool("refraction", true));
}

SimulatedDevice& SharedSimulatedDevice() {
    static SimulatedDevice device;
    return device;
}
// The device of an embedding app: it holds what the app feeds and simulates nothing.
HostDevice& SharedHostDevice() {
    static HostDevice device;
    return device;
}
}  // namespace

Module::Module(ModuleOptions options) : options_(std::move(options)) {
    // Everything global starts afresh: a module restarted in one process sees no old state.
    Engine::Get().Reset();
    ResetAllDialogs();
    ResetAllSingletons();
    Game::DataManager::ResetTablesForTests();
    Global::ResetForTests();
    StartupFailure::ResetForTests();
    AppEntry::Instance = nullptr;
    AppEntry::needWaitAddStar = false;
    HostBridge::Current().Reset();
    Input::Reset();

    // Settings are read afresh for every module: the environment may have changed. The folders
    // are settled once, here, after the options: every later reader sees the same ones.
    {
        Settings settings = Settings::Load([](const char* name) -> const char* { return std::getenv(name); });
        SettleFolders(options_, settings);
        settings.SetString("assets", options_.assetsDir);
        settings.SetString("catalog", options_.catalogPath);
        ApplyAstronomySettings(options_, settings);
        Settings::SetCurrent(std::move(settings));
    }

    if (options_.simulatedClock) {
        clock_ = std::make_unique<SimulatedClock>(options_.startUtc, TimeSpan::FromMinutes(options_.zoneOffsetMinutes));
        Clock::Set(clock_.get());
    } else {
        Clock::Set(nullptr);
    }
    if (options_.fixedFrameStep) Engine::Get().UseFixedStep(1.0 / 30.0);
    else Engine::Get().UseRealTime();

    if (options_.simulatedDevice) {
        SharedSimulatedDevice() = SimulatedDevice();
        Device::SetCurrent(&SharedSimulatedDevice());
    } else {
        SharedHostDevice() = HostDevice();
        Device::SetCurrent(&SharedHostDevice());
    }

    if (options_.dataDir.empty()) {
        store_ = std::make_unique<MemoryKeyValueStore>();
    } else {
        store_ = OpenKeyValueStoreFile(options_.dataDir + "/prefs.db");
        if (!store_) store_ = std::make_unique<MemoryKeyValueStore>();
    }
    PlayerPrefs::SetStore(store_.get());

    HostBridge::Current().SetHost(options_.host);
    HostBridge::Current().SetReceiver([](const HostMessage& m) {
        if (AppEntry::Instance) AppEntry::Instance->OnHostMessage(m.method, m.arg);
    });

    Screen::width = options_.screenWidth;
    Screen::height = options_.screenHeight;
    Application::platform = options_.desktopProfile ? RuntimePlatform::Desktop : RuntimePlatform::Android;
    Resources::SetRoots(options_.generatedAssetsDir, options_.assetsDir);
    SetRenderAssetFolders({options_.generatedAssetsDir, options_.assetsDir});
    RegisterRenderResources();

    // Host messages arrive between frames; then the device and this frame's input.
    Engine::Get().SetInputHook([] {
        HostBridge::Current().Deliver();
        Device::Current().Update(Time::unscaledDeltaTime);
        Input::BeginFrame();
    });
}

Module::~Module() {
    // An open request must not resume a task of a module that is gone.
    WebRequest::CancelAll();
    Engine::Get().Reset();
    ResetAllDialogs();
    ResetAllSingletons();
    HostBridge::Current().Reset();
    PlayerPrefs::SetStore(nullptr);
    Clock::Set(nullptr);
    Device::SetCurrent(nullptr);
    AppEntry::Instance = nullptr;
}

SimulatedDevice& Module::Device() { return SharedSimulatedDevice(); }
HostDevice& Module::AppDevice() { return SharedHostDevice(); }

void Module::LoadScene() {
    Scene& scene = Scene::Current();
    if (SceneObject* tmpl = Resources::LoadScene("scene")) {
        // The scene file is one holder whose children are the scene's roots.
        for (int i = 0, n = tmpl->transform()->childCount(); i < n; ++i)
            scene.Instantiate(*tmpl->transform()->GetChild(i)->gameObject(), nullptr);
    } else {
        Log::Warning("scene.json not found; starting with an empty scene");
    }
    // The interface canvas and its event system are the module's, whatever the scene file holds.
    if (!scene.FindDepthFirst(nullptr, "Canvas")) {
        SceneObject* canvas = scene.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
    }
    if (!scene.FindDepthFirst(nullptr, "EventSystem")) scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
}

void Module::WakeUp() {
    if (entry_) return;
    LoadScene();
    Scene& scene = Scene::Current();
    SceneObject* holder = scene.CreateObject("AppEntry");
    // The entry's fields are the scene's references; set them before it wakes.
    holder->SetActive(false);
    auto* entry = holder->AddComponent<AppEntry>();
    if (SceneObject* canvas = scene.FindDepthFirst(nullptr, "Canvas")) entry->UIRoot = canvas->transform();
    entry->OtherAssets = scene.FindDepthFirst(nullptr, "OtherAssets");
    entry_ = entry;
    holder->SetActive(true);
}

void Module::Frame() {
    if (!entry_) WakeUp();
    Engine::Get().Step();
}

void Module::PostHostMessage(const std::string& method, const std::string& arg) {
    HostBridge::Current().Post(HostMessage{method, arg});
}

void Module::SetMoment(DateTime utc, bool held) {
    if (clock_) {
        clock_->Jump(utc.WithKind(DateTimeKind::Utc));
    } else {
        if (!momentClock_) momentClock_ = std::make_unique<MomentClock>();
        momentClock_->Set(utc, held);
        skymap::Clock::Set(momentClock_.get());
    }
    SkyTime::RequestTick();
}

void Module::UseDeviceClock() {
    if (clock_) return;
    skymap::Clock::Set(nullptr);
    SkyTime::RequestTick();
}

bool Module::Quitting() const { return Application::isQuitting; }

}  // namespace skymap
