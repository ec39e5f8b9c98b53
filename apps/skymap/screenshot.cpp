// Screenshots of a headless session: one offscreen context kept for the whole run, sized to
// the screen, drawing the scene exactly as a frame would be drawn.
#include <memory>
#include <string>

#include "apps/skymap/uitools.h"
#include "core/Global.h"
#include "platform/core/engine.h"
#include "platform/render/png.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"
#include "platform/core/scene.h"

namespace skymap::app {

namespace {
struct Offscreen {
    std::unique_ptr<RenderBackend> backend;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
    int width = 0, height = 0;
};

Offscreen* Ensure(std::string* why) {
    static Offscreen off;
    if (off.renderer && off.width == Screen::width && off.height == Screen::height) return &off;
    off = Offscreen();
    off.backend = CreateHeadlessBackend(Screen::width, Screen::height, why);
    if (!off.backend) return nullptr;
    off.device = RenderDevice::Create(*off.backend, why);
    if (!off.device) return nullptr;
    off.renderer = std::make_unique<SceneRenderer>(*off.device);
    off.width = Screen::width;
    off.height = Screen::height;
    return &off;
}
}  // namespace

bool SaveScreenshot(const std::string& file, std::string* why) {
    Offscreen* off = Ensure(why);
    if (!off) return false;
    off->device->SetTime(Time::time);
    off->device->BeginFrame(Screen::width, Screen::height);
    off->renderer->Render(Scene::Current(), Global::GetCamera());
    // Read in bands as the file is written: the whole frame is never copied out at once.
    RenderDevice& device = *off->device;
    const bool ok = WritePngRows(file, device.width(), device.height(),
                                 [&](int top, int count, std::uint8_t* out) {
                                     device.ReadPixelRows(top, count, out);
                                     return true;
                                 },
                                 why);
    device.EndFrame();
    return ok;
}

}  // namespace skymap::app
