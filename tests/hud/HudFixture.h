// The whole module with the committed catalogue on a winter evening in Beijing (2026-01-15 22:00
// at UTC + 8), a phone without a gyroscope, started until loading is complete, with the
// first-use guide put away as a user would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Global.h"
#include "core/Module.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"
#include "module_options.h"

namespace skymap::testing_hud {

class HudTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { module.reset(); }

    void Start(const std::string& dataDir = {}) {
        module.reset();
        host.calls.clear();
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T14:00:00Z", &host);
        o.dataDir = dataDir;
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(false);
        for (int i = 0; i < 300 && !Global::LoadReady; ++i) module->Frame();
        ASSERT_TRUE(Global::LoadReady);
        Frames(5);
        Menu().OnClickGuide2();
        host.calls.clear();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    void Host(const std::string& method, const std::string& arg = {}) {
        module->PostHostMessage(method, arg);
        Frames(1);
    }
    static DlgMenu_landscape& Menu() { return DlgMenu_landscape::singleton(); }
    static bool Shown(const Transform* t) { return t && t->gameObject()->activeInHierarchy(); }
    template <class C>
    static bool Shown(const C* c) {
        return c && c->gameObject()->activeInHierarchy();
    }
    std::vector<std::string> CallNames() const { return host.names(); }

    RecordingHost host;
    std::unique_ptr<Module> module;
};

}  // namespace skymap::testing_hud
