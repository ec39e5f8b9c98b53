/*
 * Checks where UI elements land on screen and which of them receive pointer events. The layout
 * half builds rects from anchors and compares their pixel corners at several screen sizes. The
 * event half feeds synthetic touches, mouse input and keys, lets Frame() pass them through the
 * event system, and compares what the handlers wrote to the shared log, where order matters.
 * Unless a test changes the screen, it is 1920×1080, so one canvas unit is one pixel and the
 * centre is (960, 540).
 */
#include <algorithm>

#include "ui_fixture.h"
#include "platform/ui/ui_scroll.h"

namespace skymap {
namespace {

using testing::DragRecorder;
using testing::Recorder;
using testing::UiFixture;

using UiLayout = UiFixture;
using UiEvents = UiFixture;

// Compares whole entries, so "Row:Click" does not match "Row:Click(dragging)".
bool Has(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Expected pixel corners worked out by hand: the canvas is 1080 units high whatever the screen,
// so at 1280×720 one unit is 2/3 px, and a 2400×1080 screen gives a 2400-unit-wide canvas.
struct LayoutCase {
    const char* name;
    // The size is added to the span between the anchors: with both anchors equal it is the plain
    // size, while a stretched rect with −40 ends up 20 units inside each edge.
    Vector2 anchorMin, anchorMax, pivot, pos, size;
    // The expected corners are bottom-left and top-right in pixels, with y pointing up.
    struct { int w, h; Vector2 min, max; } screens[3];
};
// For the centred box at 1280×720, the canvas is 1920×1080 units, so the left edge is 960 − 100 =
// 860 units, and 860 × 2/3 = 573.333 px.
const LayoutCase kLayouts[] = {
    {"centred 200x100", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100},
     {{1920, 1080, {860, 490}, {1060, 590}},
      {1280, 720, {573.333f, 326.667f}, {706.667f, 393.333f}},
      {2400, 1080, {1100, 490}, {1300, 590}}}},
    {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50},
     {{1920, 1080, {10, 20}, {110, 70}}, {1280, 720, {6.667f, 13.333f}, {73.333f, 46.667f}}, {2400, 1080, {10, 20}, {110, 70}}}},
    {"stretched, inset 20", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40},
     {{1920, 1080, {20, 20}, {1900, 1060}},
      {1280, 720, {13.333f, 13.333f}, {1266.667f, 706.667f}},
      {2400, 1080, {20, 20}, {2380, 1060}}}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-30, -30}, {60, 60},
     {{1920, 1080, {1830, 990}, {1890, 1050}}, {1280, 720, {1220, 660}, {1260, 700}}, {2400, 1080, {2310, 990}, {2370, 1050}}}},
    {"time panel anchor (1,0) at (-540,960)", {1, 0}, {1, 0}, {0.5f, 0.5f}, {-540, 960}, {0, 0},
     {{1920, 1080, {1380, 960}, {1380, 960}}, {1280, 720, {920, 640}, {920, 640}}, {2400, 1080, {1860, 960}, {1860, 960}}}},
};

TEST_F(UiLayout, RectsFromAnchorsAtSeveralScreens) {
    for (const auto& c : kLayouts) {
        SceneObject* o = Element(c.name, nullptr, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        for (const auto& s : c.screens) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            // The element is built once and then laid out again for each screen, so this also
            // shows that rects follow a resize and are not fixed at creation.
            SetScreen(s.w, s.h);
            EXPECT_FLOAT_EQ(canvas->scaleFactor(), static_cast<float>(s.h) / 1080.f);
            Vector3 w[4];
            // Corner 0 is the bottom-left and corner 2 the top-right, which is enough to pin down
            // an unrotated rect.
            o->rectTransform()->GetWorldCorners(w);
            EXPECT_NEAR(w[0].x, s.min.x, 0.01f);
            EXPECT_NEAR(w[0].y, s.min.y, 0.01f);
            EXPECT_NEAR(w[2].x, s.max.x, 0.01f);
            EXPECT_NEAR(w[2].y, s.max.y, 0.01f);
        }
    }
}

TEST_F(UiLayout, CanvasRectIsTheScreenInCanvasUnits) {
    SetScreen(1280, 720);
    // 1280 px divided by 2/3 is 1920 units; the height stays at 1080 and only the width follows
    // the aspect ratio.
    const Rect r = canvasObject->rectTransform()->rect();
    EXPECT_NEAR(r.width, 1920, 0.01f);
    EXPECT_NEAR(r.height, 1080, 0.01f);
    SetScreen(2400, 1080);
    EXPECT_NEAR(canvasObject->rectTransform()->rect().width, 2400, 0.01f);
}

TEST_F(UiEvents, TopmostHitFollowsDrawOrder) {
    SceneObject* a = Box("A", nullptr, {0, 0}, {400, 400});
    SceneObject* b = Box("B", nullptr, {100, 0}, {400, 400});
    // A spans x 760..1160 and B spans 860..1260, so x = 1000 lies in both.
    const Vector2 overlap(1000, 540);  // inside both

    EXPECT_EQ(events->RaycastTopmost(overlap).gameObject, b) << "the later sibling is drawn over";
    a->transform()->SetAsLastSibling();
    EXPECT_EQ(events->RaycastTopmost(overlap).gameObject, a) << "bring to front";

    // The child spans x 935..985, so the centre point hits it while the overlap point at x = 1000
    // misses it. B also covers the centre but is now drawn before A and its child.
    SceneObject* child = Box("A/child", a->transform(), {0, 0}, {50, 50});
    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, child) << "a child is drawn over its parent";
    child->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, a) << "not a raycast target";
    a->SetActive(false);
    EXPECT_EQ(events->RaycastTopmost(overlap).gameObject, b) << "inactive elements are not hit";
    EXPECT_EQ(events->RaycastTopmost({10, 10}).gameObject, nullptr);

    // RaycastAll lists the hits from front to back, and A is still the last sibling after being
    // switched off and on.
    std::vector<RaycastResult> all;
    a->SetActive(true);
    events->RaycastAll(overlap, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject, a);
    EXPECT_EQ(all[1].gameObject, b);
}

// The sky background lives on a camera canvas made after the interface; the interface still wins.
TEST_F(UiEvents, OverlayCanvasIsAboveCameraCanvas) {
    SceneObject* button = Box("Button", nullptr, {0, 0}, {200, 200});
    SceneObject* cam = Scene::Current().CreateObject("Canvas_Cam", nullptr, true);
    auto* camCanvas = cam->AddComponent<Canvas>();
    camCanvas->renderMode = RenderMode::ScreenSpaceCamera;
    SceneObject* bg = Element("BG", cam->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});

    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, button);
    // This point misses the button, which spans 860..1060 by 440..640, so the hit falls through to
    // the full-screen background.
    EXPECT_EQ(events->RaycastTopmost({100, 100}).gameObject, bg);

    SceneObject* top = Scene::Current().CreateObject("Top", nullptr, true);
    // The veil covers the whole screen, so only the sorting order decides: 5 against 10 leaves the
    // button in front, 5 against 0 puts the veil there.
    top->AddComponent<Canvas>()->sortingOrder = 5;
    SceneObject* veil = Element("Veil", top->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    canvas->sortingOrder = 10;
    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, button) << "higher sorting order on top";
    canvas->sortingOrder = 0;
    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, veil);
}

TEST_F(UiEvents, MaskClipsHitsOfItsChildren) {
    SceneObject* panel = Box("Panel", nullptr, {0, 0}, {200, 200});
    panel->AddComponent<Mask>();
    // The mask goes on clipping although its own image takes no hits.
    panel->GetComponent<Image>()->raycastTarget = false;
    // The child spans x 460..1460 and the panel 860..1060, so x = 1300 is inside the child but
    // outside the mask.
    SceneObject* wide = Box("Wide", panel->transform(), {0, 0}, {1000, 50});
    EXPECT_EQ(events->RaycastTopmost({960, 540}).gameObject, wide);
    EXPECT_EQ(events->RaycastTopmost({1300, 540}).gameObject, nullptr) << "outside the mask";
}

// The background's pointer state relies on a finger entering on touch-down and leaving on lift.
TEST_F(UiEvents, TouchEntersOnBeginAndExitsOnEnd) {
    SceneObject* panel = Box("Panel", nullptr, {0, 0}, {600, 600});
    SceneObject* item = Box("Item", panel->transform(), {0, 0}, {100, 100});
    panel->AddComponent<Recorder>(&log);
    item->AddComponent<Recorder>(&log);

    InputFeed::TouchBegin(0, {960, 540});
    Frame();
    // Enter runs from the innermost element up through its parents, while Down goes only to the
    // nearest handler: the panel has one too but is not called.
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter", "Panel:Enter", "Item:Down"}));
    EXPECT_TRUE(events->IsPointerOverGameObject(0));
    log.clear();

    InputFeed::TouchMove(0, {1200, 540});  // off the item, still on the panel
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Exit"}));
    log.clear();

    InputFeed::TouchEnd(0, {1200, 540});
    Frame();
    // Up goes to the element that was pressed, even though the finger is now over the panel.
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Up", "Panel:Exit"})) << "no click: lifted off the pressed item";
    EXPECT_FALSE(events->IsPointerOverGameObject(0));

    log.clear();
    // On a lift without movement, Up and Click come before the exits, so a click handler runs
    // while the pointer is still inside.
    Tap({960, 540});
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter", "Panel:Enter", "Item:Down", "Item:Up", "Item:Click",
                                             "Item:Exit", "Panel:Exit"}));
}

// A row inside a draggable list: short moves click the row, longer ones drag the list instead.
TEST_F(UiEvents, ClickOrDragByThreshold) {
    struct Case { float distance; bool clicks; };
    // The threshold is 10 px and counts as reached at exactly 10. The row reaches 50 px above its
    // centre, so even the 40 px move ends on it: the drag cancels the click, not leaving the row.
    const Case cases[] = {{0, true}, {6, true}, {9.9f, true}, {10, false}, {40, false}};
    SceneObject* list = Box("List", nullptr, {0, 0}, {800, 800});
    SceneObject* row = Box("Row", list->transform(), {0, 0}, {800, 100});
    // Only the list handles drags, so a drag that starts on the row goes to its parent. The press
    // and the drag then belong to different objects, which is what makes the click drop out.
    list->AddComponent<DragRecorder>(&log);
    row->AddComponent<Recorder>(&log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        log.clear();
        Drag({960, 540}, {960, 540 + c.distance}, 2);
        EXPECT_EQ(Has(log, "Row:Click"), c.clicks);
        EXPECT_EQ(Has(log, "List:BeginDrag"), !c.clicks);
        EXPECT_EQ(Has(log, "List:EndDrag"), !c.clicks);
        EXPECT_TRUE(Has(log, "Row:Up")) << "the press always ends";
    }
}

// An element that takes both drags and clicks still gets the click after a drag, flagged dragging.
TEST_F(UiEvents, DragOnTheClickHandlerStillClicks) {
    SceneObject* bg = Element("BG", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    bg->AddComponent<DragRecorder>(&log);
    // Each step is 50 px, so the first move already passes the threshold and produces both
    // BeginDrag and Drag.
    Drag({500, 500}, {700, 500}, 4);
    // Stepping back from the end needs at least four entries in the log; the enter, press and drag
    // entries before them are left out of the comparison.
    const std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"BG:Up", "BG:Click(dragging)", "BG:EndDrag", "BG:Exit"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "BG:Drag"), 4) << "every move, the first one past the threshold included";
}

TEST_F(UiEvents, ClicksBubbleToTheNearestHandler) {
    SceneObject* home = Box("Home", nullptr, {0, 0}, {300, 150});
    auto* button = home->AddComponent<Button>();
    SceneObject* icon = Box("Icon", home->transform(), {0, 0}, {100, 100});
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    Tap({960, 540});  // on the icon, which has no handler of its own
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events->currentSelectedGameObject(), home) << "pressing a button selects it";
    // No pointer is involved here: the key reaches the button only because the tap left it
    // selected.
    InputFeed::KeyDown(KeyCode::Return);
    Frame();
    EXPECT_EQ(clicks, 2) << "Return submits the selected button";
    InputFeed::KeyUp(KeyCode::Return);
    Tap({100, 100});
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr) << "a press elsewhere clears the selection";
    // Sets the count back to a known value; the remaining taps must leave it at 1.
    clicks = 1;

    button->interactable = false;
    Tap({960, 540});
    EXPECT_EQ(clicks, 1);
    // The button works again, so only the cover can be what stops the next tap.
    button->interactable = true;

    // The cover has an image but no click handler. The search for a handler climbs from the hit
    // element to its parents and never goes sideways to the button beneath.
    Box("Cover", nullptr, {0, 0}, {2000, 2000});  // a later sibling over everything
    Tap({960, 540});
    EXPECT_EQ(clicks, 1) << "whatever covers the button blocks it";
    (void)icon;
}

TEST_F(UiEvents, MouseHoverEntersWithoutPress) {
    SceneObject* item = Box("Item", nullptr, {0, 0}, {100, 100});
    item->AddComponent<Recorder>(&log);
    InputFeed::MouseMove({960, 540});
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter"}));
    // Press and release arrive together but are handed out over two frames, hence the two Frame()
    // calls.
    InputFeed::MouseButton(0, true);
    InputFeed::MouseButton(0, false);
    Frame();
    Frame();
    InputFeed::MouseMove({10, 10});
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter", "Item:Down", "Item:Up", "Item:Click", "Item:Exit"}));
}

// A destroyed element is forgotten between frames without dangling.
TEST_F(UiEvents, DestroyedPressTargetIsDropped) {
    SceneObject* item = Box("Item", nullptr, {0, 0}, {100, 100});
    item->AddComponent<Recorder>(&log);
    InputFeed::TouchBegin(0, {960, 540});
    Frame();
    // The element goes away while the finger is still down on it, so the lift has nobody to
    // notify: no Up, Click or Exit is logged.
    Scene::Current().Destroy(item);
    Scene::Current().ProcessDestroys();
    InputFeed::TouchEnd(0, {960, 540});
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter", "Item:Down"}));
    EXPECT_FALSE(events->IsPointerOverGameObject(0));
}

// A handler that switches the event system off mid-press: the press ends cleanly, nothing dangles.
TEST_F(UiEvents, HandlerMaySwitchTheEventSystemOff) {
    // Disables the event system from inside the very event it is delivering, with a second finger
    // still waiting in the same frame.
    struct Off : Component, IPointerDownHandler {
        void OnPointerDown(PointerEventData& e) override { e.eventSystem->SetEnabled(false); }
    };
    SceneObject* item = Box("Item", nullptr, {0, 0}, {100, 100});
    item->AddComponent<Recorder>(&log);
    item->AddComponent<Off>();
    InputFeed::TouchBegin(0, {960, 540});
    InputFeed::TouchBegin(1, {960, 540});
    Frame();
    // Switching off closes the hover with an Exit but sends no Up or Click, and the second finger
    // adds no entries.
    EXPECT_EQ(log, (std::vector<std::string>{"Item:Enter", "Item:Down", "Item:Exit"}));
    EXPECT_FALSE(events->IsPointerOverGameObject(0));
}

TEST_F(UiEvents, ScrollbarHandleFollowsValueAndSize) {
    SceneObject* bar = Element("Scrollbar", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 400});
    // The sliding area gets no image, so it only lays out the handle and takes no hits itself.
    SceneObject* area = Element("SlidingArea", bar->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    SceneObject* handle = Element("Handle", area->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* sb = bar->AddComponent<Scrollbar>();
    sb->handleRect = handle->rectTransform();
    sb->direction = ScrollbarDirection::BottomToTop;
    std::vector<float> seen;
    sb->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    // With size 0.25 the handle can move over the remaining 0.75, so at value 1 its anchors run
    // from 0.75 to 1. Setting the size sends no value notification.
    sb->SetSize(0.25f);
    sb->SetValue(1.f);
    EXPECT_FLOAT_EQ(handle->rectTransform()->anchorMin.y, 0.75f);
    EXPECT_FLOAT_EQ(handle->rectTransform()->anchorMax.y, 1.f);
    sb->SetValue(1.f);  // unchanged: no second notification
    sb->SetValue(7.f);  // clamped
    EXPECT_EQ(seen, (std::vector<float>{1.f}));

    // Drag the handle to the bottom of the area.
    Drag({960, 540 + 150}, {960, 540 - 250}, 4);
    // The handle spans y 640..740 and is gripped at 690. Its free travel is 300 px, so dragging it
    // 400 px down overshoots and the value stops at 0.
    EXPECT_FLOAT_EQ(sb->value(), 0.f);
}

}  // namespace
}  // namespace skymap
