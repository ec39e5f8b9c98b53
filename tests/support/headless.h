// One headless rendering context (EGL surfaceless, 320×240) for a whole test binary; tests
// render into it and read pixels back. `error` says why there is none.
#pragma once

#include <memory>
#include <string>

#include "platform/render/render_backend.h"
#include "platform/render/render_device.h"

namespace skymap::testing_support {

struct Headless {
    std::unique_ptr<RenderBackend> backend;
    std::unique_ptr<RenderDevice> device;
    std::string error;
    static Headless& Get() {
        static Headless h = [] {
            Headless x;
            x.backend = CreateHeadlessBackend(320, 240, &x.error);
            if (x.backend) x.device = RenderDevice::Create(*x.backend, &x.error);
            return x;
        }();
        return h;
    }
};

}  // namespace skymap::testing_support
