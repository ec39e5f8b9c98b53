// The whole module as one object: the platform set up for a headless or windowed run, the
// initial scene, the entry component, and one frame per Frame(). One module per process at a
// time: managers and dialogs are single instances.
#pragma once

#include <memory>
#include <string>

#include "platform/core/datetime.h"

namespace skymap {

class AppEntry;
class IHost;
class SimulatedDevice;
class HostDevice;
class SimulatedClock;
class MomentClock;
class IKeyValueStore;

struct ModuleOptions {
    std::string assetsDir;           // empty: SKYMAP_ASSETS (or the settings file), else the installed data
    std::string generatedAssetsDir;  // build-time textures; empty: generated/ beside or inside the assets
    std::string catalogPath;         // empty: SKYMAP_CATALOG (or the settings file), else csv.byte in the assets
    std::string dataDir;             // key-value store folder; empty: an in-memory store
    // Simulated device clock: start instant and zone offset. Real clock when false.
    bool simulatedClock = true;
    DateTime startUtc{};
    int zoneOffsetMinutes = 480;
    bool fixedFrameStep = true;      // 1/30 s per frame, for reproducible runs
    int screenWidth = 1920;
    int screenHeight = 1080;
    bool desktopProfile = false;     // mouse and wheel instead of touch
    // The simulated phone (scripts, the window, tests); false: the embedding app feeds the sensors.
    bool simulatedDevice = true;
    IHost* host = nullptr;           // not owned
    // "precise" or "classic"; empty: the "model" setting (SKYMAP_MODEL), else precise.
    std::string model;
    // Refraction in the drawn sky: -1 the "refraction" setting (default on), 0 off, 1 on.
    int refraction = -1;
};

class Module {
public:
    explicit Module(ModuleOptions options);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Wakes the entry (first call only) and runs one frame.
    void Frame();
    // The entry has woken (the scene exists and Awake has run).
    bool Awake() const { return entry_ != nullptr; }
    void WakeUp();

    void PostHostMessage(const std::string& method, const std::string& arg);
    bool Quitting() const;

    SimulatedDevice& Device();
    // The device an embedding app feeds (the C interface; a module made with simulatedDevice false).
    HostDevice& AppDevice();
    SimulatedClock* Clock() { return clock_.get(); }
    // The sky for another moment (UTC), held there or running on from it; the next frame ticks the
    // sky to it. A module on the device clock moves that clock; a simulated clock jumps (and runs on).
    void SetMoment(DateTime utc, bool held);
    // Back to the device's own clock (a simulated clock stays as it is).
    void UseDeviceClock();
    AppEntry* Entry() { return entry_; }

private:
    void LoadScene();

    ModuleOptions options_;
    std::unique_ptr<SimulatedClock> clock_;
    std::unique_ptr<MomentClock> momentClock_;
    std::unique_ptr<IKeyValueStore> store_;
    AppEntry* entry_ = nullptr;
};

class Settings;

// Fills the folders the options leave empty from the settings and the installed data (see
// ModuleOptions), once, before anything reads them.
void SettleFolders(ModuleOptions& options, const Settings& settings);

}  // namespace skymap
