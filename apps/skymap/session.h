// A headless session of the module driven by commands: the simulated device, the clock, input
// gestures, host messages, screenshots and dumps. `skymap run` reads it from a script; `render`
// and `desktop` reuse the same set-up.
#pragma once

#include <memory>
#include <string>

#include "core/Module.h"

namespace skymap {
class IHost;
}

namespace skymap::app {

// The assets the command runs on: SKYMAP_ASSETS, else the source tree's.
std::string AssetsDir();

class Session {
public:
    explicit Session(IHost* host, ModuleOptions options = {});
    ~Session();

    // Device set-up: before the first frame these shape the device the module wakes on.
    // The catalogue bundle to load; false once the module has woken.
    bool SetCatalog(const std::string& path);
    void SetTime(const std::string& iso8601);
    void SetLocation(double lat, double lon);
    void SetGyro(bool on);
    void SetAttitude(double azimuth, double altitude, double roll);
    void SetScreen(int width, int height);
    void SetProfile(bool desktop);
    void SetPermission(const std::string& name, bool grant);

    void Frames(int n);
    void Host(const std::string& method, const std::string& arg);
    void Tap(double x, double y);
    void Drag(double x1, double y1, double x2, double y2, int n);
    void Pinch(double cx, double cy, double d1, double d2, int n);
    bool Key(const std::string& name);
    void Wheel(double notches);
    bool Click(const std::string& path);
    bool Type(const std::string& path, const std::string& text);
    bool Screenshot(const std::string& file, std::string* why);
    // One JSON line for "ui" (with an optional path), "labels", "view" or "state".
    bool Dump(const std::string& what, const std::string& path, std::string* out);

    bool Quitting() const;
    Module& module();

private:
    void EnsureModule();
    void Step();

    IHost* host_;
    ModuleOptions options_;
    std::unique_ptr<Module> module_;
};

}  // namespace skymap::app
