/*
 * Feeds raw touch, key, mouse and wheel events through InputFeed and checks what Input reports
 * when polled. Fed events wait until Input::BeginFrame turns them into the state for that frame,
 * so the tests feed first, call BeginFrame, then read. Phases, deltas and down/up edges last for
 * one frame, while a held button stays held. The input state is global, which is why the fixture
 * resets it around each test.
 */
#include <gtest/gtest.h>

#include "platform/ui/input.h"

namespace skymap {
namespace {

class InputTest : public ::testing::Test {
protected:
    // A finger or key left down by one test would otherwise still be down in the next.
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

// A finger that goes down and up before any frame saw it is still seen down, then up.
TEST_F(InputTest, TapWithinOneFrameIsSeenOverTwoFrames) {
    InputFeed::TouchBegin(3, {100, 200});
    InputFeed::TouchEnd(3, {100, 200});
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // Ended is reported for one frame only, after which the finger drops out of the count.
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, TouchPhasesAndDeltas) {
    InputFeed::TouchBegin(0, {10, 10});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition.x, 0);

    // The delta is measured from the last frame's position, not the last event's: x goes 10 to 14
    // to 20, giving 10, and y gives 13 − 10 = 3.
    InputFeed::TouchMove(0, {14, 10});
    InputFeed::TouchMove(0, {20, 13});  // two moves in one frame add up
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 10);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.y, 3);

    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 0);

    // The lift carries its own position, so the final 25 − 20 = 5 px of travel still counts in the
    // Ended frame.
    InputFeed::TouchEnd(0, {25, 13});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 5);
}

TEST_F(InputTest, KeysGoDownAndUpInSeparateFrames) {
    // As with a quick tap, a press and release fed together are spread over two frames, so a
    // poller sees both edges.
    InputFeed::KeyDown(KeyCode::Escape);
    InputFeed::KeyUp(KeyCode::Escape);
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(InputTest, MouseAxesAndWheel) {
    // This frame only sets the starting point; the next one measures 130 − 100 = 30 px across and
    // 80 − 100 = −20 px in y.
    InputFeed::MouseMove({100, 100});
    Input::BeginFrame();
    InputFeed::MouseMove({130, 80});
    InputFeed::MouseButton(1, true);
    InputFeed::Wheel(2);
    Input::BeginFrame();
    EXPECT_TRUE(Input::mousePresent());
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.f);   // 30 px × 0.1
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2.f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 2.f);
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 2.f);
    EXPECT_TRUE(Input::GetButton("Fire2"));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FLOAT_EQ(Input::GetAxis("No Such Axis"), 0.f);
    // With nothing new fed, the axes and the down edge fall back to zero and false, but the
    // unreleased button still reads as held.
    Input::BeginFrame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.f);
    EXPECT_FALSE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
}

// Without a mouse the first finger is mouse button 0, as on a phone.
TEST_F(InputTest, FirstTouchDrivesTheMouseWithoutOne) {
    InputFeed::TouchBegin(7, {50, 60});
    Input::BeginFrame();
    EXPECT_FALSE(Input::mousePresent());
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FLOAT_EQ(Input::mousePosition().x, 50);
    // 70 − 50 = 20 px of finger travel gives an axis value of 2, the same 0.1 factor as a real
    // mouse.
    InputFeed::TouchMove(7, {70, 60});
    Input::BeginFrame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.f);
    InputFeed::TouchEnd(7, {70, 60});
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, KeyNames) {
    struct Case { const char* name; KeyCode key; };
    // Case does not matter in the names tried here, and an unknown name gives None.
    const Case cases[] = {{"C", KeyCode::C}, {"c", KeyCode::C}, {"escape", KeyCode::Escape}, {"Escape", KeyCode::Escape},
                          {"up", KeyCode::UpArrow}, {"7", KeyCode::Alpha7}, {"F5", KeyCode::F5},
                          {"F13", KeyCode::None}, {"nope", KeyCode::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCodeFromName(c.name), c.key);
    }
}

}  // namespace
}  // namespace skymap
