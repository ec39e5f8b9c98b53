// The whole module with the committed catalogue on a winter evening in Beijing (2026-01-15 22:00
// at UTC + 8), the phone without a gyroscope so the view is aimed by hand, started until loading
// is complete. Aim() turns the view like the render command does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Global.h"
#include "core/Module.h"
#include "labels/DlgStarTips.h"
#include "labels/LabelsLinks.h"
#include "labels/LookAtManager.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"
#include "sky/ConstellationLine.h"
#include "sky/StarManager.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap::testing_labels {

inline Vector3 Direction(float alt, float az) {
    const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
    return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
}

class LabelsModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLinks = GetLabelsLinks();
        ModuleOptions o = testing_support::TestModuleOptions("2026-01-15T14:00:00Z", &host);
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(false);
        for (int i = 0; i < 300 && !Global::LoadReady; ++i) module->Frame();
        ASSERT_TRUE(Global::LoadReady);
        Frames(10);
    }
    void TearDown() override {
        module.reset();
        GetLabelsLinks() = savedLinks;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    // Turns the view to the altitude and azimuth at once, sets the field, and lets the tracker
    // and the labels settle (a pass, the star labels a frame later, the figures' half second).
    void Aim(float alt, float az, float fov, int settle = 25) {
        InputManager::singleton().SetLookAt(Direction(alt, az) * Global::SphereRadius, true);
        InputManager::singleton().SetView(fov);
        Frames(settle);
    }
    static ConstellationObject* Constellation(const std::string& name) {
        for (const auto& c : ConstellationLine::singleton().Stars)
            if (c->name == name) return c.get();
        return nullptr;
    }
    static bool Contains(const std::vector<ConstellationObject*>& list, const std::string& name) {
        for (const ConstellationObject* c : list)
            if (c->name == name) return true;
        return false;
    }
    // A star of our own at a direction (a new-generation-like star: no legacy row).
    StarObject* AddStar(const std::string& name, Vector3 worldDir, float fontSize = 40, float scale = 5) {
        auto s = std::make_unique<StarObject>();
        s->name = name;
        s->fontSize = fontSize;
        s->scale = scale;
        Transform* parent = Scene::Current().Find("Stars")->transform();
        SceneObject* obj = Scene::Current().CreateObject("TestStar " + name, parent);
        obj->transform()->SetPosition(worldDir.normalized() * Global::SphereRadius);
        s->trans = obj->transform();
        s->pos = obj->transform()->localPosition;
        StarObject* raw = s.get();
        StarManager::singleton().Stars.push_back(std::move(s));
        return raw;
    }

    RecordingHost host;
    std::unique_ptr<Module> module;
    LabelsLinks savedLinks;
};

}  // namespace skymap::testing_labels
