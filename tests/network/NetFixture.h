// The whole module with the committed catalogue, its server address pointing at a loopback
// server, and helpers to run frames until something happened (real HTTP takes real time).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/AppEntry.h"
#include "core/Global.h"
#include "core/Module.h"
#include "hud/AutoPositionManager.h"
#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/services/kvstore.h"
#include "platform/services/web.h"
#include "sky/StarJsonParse.h"
#include "sky/StarManager.h"
#include "module_options.h"

namespace skymap::testing {

class NetFixture : public ::testing::Test {
protected:
    // Boots the module against `serverUrl` (empty: no address) and runs it until start-up ends.
    void Boot(const std::string& serverUrl, const std::string& startUtc = "2026-01-15T11:00:00Z") {
        if (serverUrl.empty()) unsetenv("SKYMAP_SERVER_URL");
        else setenv("SKYMAP_SERVER_URL", serverUrl.c_str(), 1);
        ModuleOptions o = testing_support::TestModuleOptions(startUtc, &host);
        o.model = model;
        module = std::make_unique<Module>(o);
        for (int i = 0; i < 120 && !Global::LoadReady; ++i) module->Frame();
        ASSERT_TRUE(Global::LoadReady);
    }
    // The astronomical model to boot with (empty: the default). Tests whose expected places come
    // from the classic routines set "classic".
    std::string model;
    void TearDown() override {
        module.reset();
        unsetenv("SKYMAP_SERVER_URL");
        WebRequest::SetTimeSource(nullptr);
    }

    // Frames (a little apart, so loopback replies arrive) until done() or a few wall seconds.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            module->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // sendUid from the host, then frames until the overlay released the search wait.
    bool SendUid(const std::string& uid) {
        module->PostHostMessage("sendUid", uid);
        module->Frame();
        return RunUntil([] { return !AppEntry::needWaitAddStar; });
    }

    static std::vector<StarObject*> Placed() { return StarManager::singleton().StarsAdd; }
    static StarObject* UserStar(const std::string& name) {
        for (StarObject* s : StarManager::singleton().StarsAdd)
            if (s->name == name) return s;
        return nullptr;
    }

    RecordingHost host;
    std::unique_ptr<Module> module;
};

}  // namespace skymap::testing
