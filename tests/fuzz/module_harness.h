// One running module for the fuzz targets that drive it from outside: booted once through the C
// interface on the committed catalogue, with its store in a scratch folder and no network (every
// web request is answered by `Reply`, which a target may set). Inputs follow one another into the
// same module, as they would in a long session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/services/web.h"
#include "scratch_dir.h"
#include "skymap/skymap.h"

namespace skymap::fuzz {

struct ModuleHarness {
    skymap_module* module = nullptr;
    testing_support::ScratchDir data{"skymap-fuzz"};
    FakeWebTransport web;
    // The reply to every web request; offline by default.
    std::function<WebResult(const std::string& url)> reply = [](const std::string&) {
        return WebResult{false, 0, "offline", ""};
    };

    static ModuleHarness& Get() {
        static ModuleHarness h;
        if (!h.module) {
            h.Boot();
            // The module goes before the statics it made at boot (libFuzzer ends with exit()).
            static bool once = (std::atexit([] { h.Stop(); }), true);
            (void)once;
        }
        return h;
    }

    void Stop() {
        if (!module) return;
        WebRequest::SetTransport(nullptr);
        skymap_destroy(module);
        module = nullptr;
    }

    void Boot() {
        // Host calls and dumps would flood the fuzzer's output.
        if (!std::freopen("/dev/null", "w", stdout)) std::perror("stdout");
        // Every service has an address, so each kind of reply is asked for (the fake transport
        // answers; nothing leaves the machine).
        setenv("SKYMAP_SERVER_URL", "http://server.fuzz.invalid", 1);
        setenv("SKYMAP_TERRAIN_URL", "http://terrain.fuzz.invalid", 1);
        setenv("SKYMAP_TERRAIN_TOKEN", "fuzz-token", 1);
        setenv("SKYMAP_GEOCODE_URL", "http://geocode.fuzz.invalid", 1);
        setenv("SKYMAP_GEOCODE_KEY", "fuzz-key", 1);
        skymap_options o{};
        o.assets_dir = SKYMAP_FUZZ_ASSETS;
        o.catalog_path = SKYMAP_FUZZ_ASSETS "/csv.byte";
        const std::string dir = data.path().string();
        o.data_dir = dir.c_str();
        o.screen_width = 1280;
        o.screen_height = 720;
        module = skymap_create(&o);
        if (!module) {
            std::fprintf(stderr, "fuzz: the module did not start\n");
            std::abort();
        }
        web.SetHandler([this](const std::string& url) -> std::optional<WebResult> { return reply(url); });
        WebRequest::SetTransport(&web);
        skymap_set_host_callback(module, [](const char*, const char*, void*) {}, nullptr);
        // Start-up: the catalogue, the first stages and the display.
        Frames(20);
    }

    // Runs n frames; a module that was asked to quit is started again.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            if (skymap_frame(module) == 0) {
                Restart();
                return;
            }
        }
    }

    void Restart() {
        Stop();
        Boot();
    }
};

}  // namespace skymap::fuzz
