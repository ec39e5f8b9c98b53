// A screen-sized canvas with an event system, driven by synthetic input one frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/eventsystem.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace skymap::testing {

// Records every event that reaches its object, as "name:Event".
class Recorder : public Component, public IPointerEnterHandler, public IPointerExitHandler,
                 public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerEnter(PointerEventData&) override { Add("Enter"); }
    void OnPointerExit(PointerEventData&) override { Add("Exit"); }
    void OnPointerDown(PointerEventData&) override { Add("Down"); }
    void OnPointerUp(PointerEventData&) override { Add("Up"); }
    void OnPointerClick(PointerEventData& e) override { Add(e.dragging ? "Click(dragging)" : "Click"); }

protected:
    void Add(const char* what) { log_->push_back(gameObject()->name + ":" + what); }

private:
    std::vector<std::string>* log_;
};

// A recorder that also takes drags (only objects with a drag handler receive them).
class DragRecorder : public Recorder, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    using Recorder::Recorder;
    void OnBeginDrag(PointerEventData&) override { Add("BeginDrag"); }
    void OnDrag(PointerEventData&) override { Add("Drag"); }
    void OnEndDrag(PointerEventData&) override { Add("EndDrag"); }
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Get().Reset();
        Input::Reset();
        Resources::UnloadAll();
        SetScreen(1920, 1080);
        canvasObject = Scene::Current().CreateObject("Canvas", nullptr, true);
        canvas = canvasObject->AddComponent<Canvas>();
        events = Scene::Current().CreateObject("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Scene::Current().Clear();
        Input::Reset();
        Resources::UnloadAll();
        Screen::width = 1920;
        Screen::height = 1080;
    }

    void SetScreen(int w, int h) {
        Screen::width = w;
        Screen::height = h;
        Canvas::ForceUpdateCanvases();
    }

    // A rect element with an Image (a raycast target unless told otherwise).
    SceneObject* Element(const std::string& name, Transform* parent, Vector2 anchorMin, Vector2 anchorMax,
                         Vector2 pivot, Vector2 pos, Vector2 size, bool image = true) {
        SceneObject* o = Scene::Current().CreateObject(name, parent ? parent : canvasObject->transform(), true);
        RectTransform* rt = o->rectTransform();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        if (image) o->AddComponent<Image>();
        return o;
    }
    // A centred box of `size` at `pos` (canvas units from the parent's centre).
    SceneObject* Box(const std::string& name, Transform* parent, Vector2 pos, Vector2 size) {
        return Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
    }

    void Frame() {
        Input::BeginFrame();
        events->Process();
    }
    void Tap(Vector2 p) {
        InputFeed::TouchBegin(0, p);
        Frame();
        InputFeed::TouchEnd(0, p);
        Frame();
    }
    // Down at a, `steps` moves to b over as many frames, up at b.
    void Drag(Vector2 a, Vector2 b, int steps) {
        InputFeed::TouchBegin(0, a);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            InputFeed::TouchMove(0, Vector2::LerpUnclamped(a, b, static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        InputFeed::TouchEnd(0, b);
        Frame();
    }

    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;
    std::vector<std::string> log;
};

}  // namespace skymap::testing
