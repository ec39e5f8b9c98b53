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
class IKeyValueStore;

struct ModuleOptions {
    std::string assetsDir;           // empty: SKYMAP_ASSETS or the built-in default
    std::string generatedAssetsDir;  // generated textures (build folder)
    std::string catalogPath;         // empty: the settings decide (SKYMAP_CATALOG, else csv.byte in the assets)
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
    AppEntry* Entry() { return entry_; }

private:
    void LoadScene();

    ModuleOptions options_;
    std::unique_ptr<SimulatedClock> clock_;
    std::unique_ptr<IKeyValueStore> store_;
    AppEntry* entry_ = nullptr;
};

// The asset folders the module was built with (overridable by SKYMAP_ASSETS).
std::string DefaultAssetsDir();
std::string DefaultGeneratedAssetsDir();

}  // namespace skymap
