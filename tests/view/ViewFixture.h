// A scene with the camera root and the main camera as the module's scene has them, a
// simulated phone, and frames of the view's own updates.
#pragma once

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Singleton.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/ui/input.h"
#include "platform/render/render.h"
#include "platform/core/scene.h"
#include "view/CompassManager.h"
#include "view/DlgBG.h"
#include "view/InputManager.h"
#include "view/MainCameraManager.h"
#include "view/ViewLinks.h"

namespace skymap::testing_view {

inline bool g_guidanceCompass = false;

class ViewTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 30.0f;
    static constexpr int kWidth = 1920, kHeight = 1080;

    void SetUp() override {
        ResetAllSingletons();
        Global::ResetForTests();
        Scene::Current().Clear();
        Input::Reset();
        Shader::ClearGlobalsForTests();
        Device::SetCurrent(&device);
        Application::platform = RuntimePlatform::Android;
        Time::deltaTime = kDt;
        Time::frameCount = 1;
        g_guidanceCompass = false;
        ModuleLinks();  // keep what the module's own files linked before replacing it
        GetViewLinks() = ViewLinks{};
        GetViewLinks().GuidanceCompassState = [] { return g_guidanceCompass; };

        root = Scene::Current().CreateObject("CameraRoot")->transform();
        SceneObject* cam = Scene::Current().CreateObject("Main Camera", root);
        cam->transform()->localPosition = Vector3(0, 0, -Global::CameraDistance);
        camera = cam->AddComponent<Camera>();
        camera->fieldOfView = 60.0f;
        SetScreen(kWidth, kHeight);
        DlgBG::singleton().PointerState = true;
    }
    void TearDown() override {
        ResetAllSingletons();
        Scene::Current().Clear();
        Global::ResetForTests();
        Device::SetCurrent(nullptr);
        Input::Reset();
    }

    // The links as the module's files filled them at start-up.
    static const ViewLinks& ModuleLinks() {
        static const ViewLinks links = GetViewLinks();
        return links;
    }

    void SetScreen(int w, int h) {
        Screen::width = w;
        Screen::height = h;
        camera->SetTargetSize(w, h);
    }

    void StartView(SolarSystemMode mode = SolarSystemMode::Legacy) {
        Global::m_solarSystemMode = mode;
        InputManager::singleton().Start();
        MainCameraManager::singleton().Start();
        CompassManager::singleton().Start();
    }

    // One frame of the view's own updates, in the frame driver's order.
    void Frame() {
        ++Time::frameCount;
        Input::BeginFrame();
        InputManager::singleton().Update();
        MainCameraManager::singleton().Update();
        CompassManager::singleton().Update();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // One finger from a to b in n equal steps, lifted in the frame after.
    void Drag(Vector2 a, Vector2 b, int n) {
        InputFeed::TouchBegin(0, a);
        Frame();
        for (int i = 1; i <= n; ++i) {
            InputFeed::TouchMove(0, a + (b - a) * (float(i) / float(n)));
            Frame();
        }
        InputFeed::TouchEnd(0, b);
        Frame();
    }
    // Two fingers on a horizontal line through c, from distance d1 to d2 over n frames.
    void Pinch(Vector2 c, float d1, float d2, int n) {
        InputFeed::TouchBegin(0, c - Vector2(d1 / 2, 0));
        InputFeed::TouchBegin(1, c + Vector2(d1 / 2, 0));
        Frame();
        for (int i = 1; i <= n; ++i) {
            const float d = d1 + (d2 - d1) * (float(i) / float(n));
            InputFeed::TouchMove(0, c - Vector2(d / 2, 0));
            InputFeed::TouchMove(1, c + Vector2(d / 2, 0));
            Frame();
        }
        InputFeed::TouchEnd(0, c - Vector2(d2 / 2, 0));
        InputFeed::TouchEnd(1, c + Vector2(d2 / 2, 0));
        Frame();
    }

    float CameraOffset() const {
        return camera->transform()->localPosition.z + Global::CameraDistance;
    }

    SimulatedDevice device;
    Transform* root = nullptr;
    Camera* camera = nullptr;
};

}  // namespace skymap::testing_view
